#include "RandomStream.h"

#include <atomic>

void RandomStream::seed (uint32_t s) noexcept
{
    // The state is filled by the minimal standard generator (16807 mod
    // 2^31 - 1, in Schrage's form), then the first 310 outputs are thrown
    // away. Seed 0 is taken as 1, as srand() takes it.
    seeded_ = s;
    int32_t word = (int32_t) (s == 0 ? 1u : s);
    words[0] = (uint32_t) word;
    for (int i = 1; i < degree; ++i)
    {
        const long hi = word / 127773, lo = word % 127773;
        long w = 16807 * lo - 2836 * hi;
        if (w < 0)
            w += 2147483647;
        word = (int32_t) w;
        words[i] = (uint32_t) word;
    }
    front = separation;
    rear = 0;
    for (int i = 0; i < degree * 10; ++i)
        next();
}

int32_t RandomStream::next() noexcept
{
    words[front] += words[rear];
    const auto result = (int32_t) (words[front] >> 1);
    if (++front == degree)
        front = 0;
    if (++rear == degree)
        rear = 0;
    return result;
}

uint32_t RandomStream::nextInstanceSeed() noexcept
{
    static std::atomic<uint32_t> made { 0 };
    return made.fetch_add (1, std::memory_order_relaxed) + 1;
}

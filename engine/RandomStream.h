#pragma once

#include <cstdint>

// The drift's random numbers: the additive feedback generator the GNU C
// library puts behind rand() (a lagged sum over 31 words, the lags 3 and 31),
// seeded exactly as srand() seeds it. An unseeded rand() is seed 1. Each
// engine owns one, so a draw takes no lock, makes no system call and does not
// depend on what else in the process draws numbers; the numbers are the same
// on every platform.
class RandomStream
{
public:
    explicit RandomStream (uint32_t s = 1) noexcept { seed (s); }

    void seed (uint32_t s) noexcept;
    // The seed the stream started from.
    uint32_t seeded() const noexcept { return seeded_; }

    // 0 to 2^31 - 1, as rand() returns.
    int32_t next() noexcept;

    // Seeds for engines in the order they are made in this process: 1 for
    // the first (the numbers rand() gives a fresh process), then 2, 3, ...
    // so that no two engines in a process draw the same drifts.
    static uint32_t nextInstanceSeed() noexcept;

private:
    static constexpr int degree = 31, separation = 3;
    uint32_t words[degree] = {};
    int front = separation, rear = 0;
    uint32_t seeded_ = 1;
};

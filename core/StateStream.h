#pragma once

// A state from a host's stream, read whole: chunk by chunk through the
// binding's own call, up to a size no state of Vantor's comes near, so that
// a stream that goes on is refused rather than held.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace StateStream
{
constexpr size_t maxBytes = 1 << 20;
constexpr size_t chunkBytes = 4096;

// `read (buffer, capacity)` puts up to `capacity` bytes into `buffer` and
// gives their count: 0 at the end, less than 0 for a failure. False for a
// failure, a count beyond the capacity, or more than maxBytes in all.
template <typename Read>
bool readAll (Read&& read, std::vector<char>& bytes)
{
    char chunk[chunkBytes];
    for (;;)
    {
        const int64_t n = read (chunk, (int64_t) sizeof chunk);
        if (n == 0)
            return true;
        if (n < 0 || (uint64_t) n > sizeof chunk || bytes.size() + (size_t) n > maxBytes)
            return false;
        bytes.insert (bytes.end(), chunk, chunk + n);
    }
}
} // namespace StateStream

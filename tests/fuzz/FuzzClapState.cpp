// libFuzzer target: a host's state stream as the CLAP's load reads it. The
// first bytes choose how the stream hands out the rest (chunk sizes, a
// count beyond the chunk asked for, a failure); the rest is the state. The
// read never takes more than was asked for or than the cap, and a state it
// takes gives values on 0..1.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "StateBlock.h"
#include "StateStream.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t shape = data[0], step = data[1];
    data += 2;
    size -= 2;
    size_t at = 0, calls = 0;
    std::vector<char> bytes;
    const bool whole = StateStream::readAll (
        [&] (char* to, int64_t capacity) -> int64_t {
            ++calls;
            if ((shape & 1) != 0 && calls == (size_t) (step % 7) + 1)
                return -1;
            // A host that claims more than it was asked for.
            if ((shape & 2) != 0 && calls == 2)
                return capacity + 1;
            const auto n = std::min<size_t> ({ (size_t) capacity, size - at, (size_t) step + 1 });
            std::copy (data + at, data + at + n, to);
            at += n;
            return (int64_t) n;
        },
        bytes);
    if (bytes.size() > StateStream::maxBytes || (whole && bytes.size() != size))
        __builtin_trap();
    if (! whole)
        return 0;
    StateBlock::Values values;
    values.fill (0.5f);
    if (StateBlock::read (bytes.data(), bytes.size(), values))
        for (const float v : values)
            if (! (v >= 0.0f && v <= 1.0f))
                __builtin_trap();
    return 0;
}

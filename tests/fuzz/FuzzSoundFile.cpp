// libFuzzer target: any bytes as an audio file given to the renderer. Opening
// and reading must end in audio or in an error, never in a crash or a read
// past the end, and a file that opens with a firm length must hand over
// exactly the frames it declares.

#include <cstdint>
#include <vector>

#include "SoundFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        soundfile::Reader reader (std::vector<char> (data, data + size));
        const auto declared = reader.frames();
        if (reader.channels() < 1 || reader.sampleRate() < 1 || (declared && *declared < 0))
            __builtin_trap();
        std::vector<float> block ((size_t) reader.channels() * 256);
        int64_t held = 0;
        for (int64_t n; (n = reader.read (block.data(), 256)) > 0;)
        {
            if (n > 256)
                __builtin_trap();
            held += n;
        }
        if (declared && held != *declared)
            __builtin_trap();
    }
    catch (const soundfile::Error&)
    {
    }
    return 0;
}

// libFuzzer target: any bytes as a VST3 component state (the state block and
// the framework's tail with Bypass). A state read is refused or gives values
// on 0..1, and written back it reads as the same values and bypass.

#include <cstdint>
#include <cstring>

#include "State.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    StateBlock::Values values;
    values.fill (0.5f);
    bool bypassed = false;
    if (! Vst3State::read (data, size, values, bypassed))
        return 0;
    for (const float v : values)
        if (! (v >= 0.0f && v <= 1.0f))
            __builtin_trap();
    const auto written = Vst3State::write (values, bypassed);
    StateBlock::Values again;
    again.fill (0.25f);
    bool bypassedAgain = ! bypassed;
    if (! Vst3State::read (written.data(), written.size(), again, bypassedAgain) || again != values || bypassedAgain != bypassed)
        __builtin_trap();
    return 0;
}

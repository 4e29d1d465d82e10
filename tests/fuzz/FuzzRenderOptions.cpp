// libFuzzer target: any words as vantor-render's command line (the bytes
// split at zero bytes). Reading it ends in options or in a refusal with a
// message and a code, never in a crash; options it accepts are in range.

#include <cstdint>
#include <string>
#include <vector>

#include "Failure.h"
#include "Options.h"
#include "ParameterModel.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<std::string> args (1);
    for (size_t i = 0; i < size; ++i)
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += (char) data[i];
    try
    {
        const auto o = render::parse (args);
        if (o.block < 1 || o.channel < 0 || o.jobs < 0)
            __builtin_trap();
        // Only the plug-in chosen's parameters: Vantor's, or with --stereo
        // Vantor Stereo's.
        const int parameters = o.stereo ? ParameterModel::stereoCount : ParameterModel::count;
        for (const auto& [index, value] : o.values)
            if (index < 0 || index >= parameters || ! (value >= 0.0f && value <= 1.0f))
                __builtin_trap();
    }
    catch (const render::Failure& f)
    {
        if (f.message.empty() && f.code != 0)
            __builtin_trap();
    }
    return 0;
}

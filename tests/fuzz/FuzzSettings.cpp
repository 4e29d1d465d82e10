// libFuzzer target: any bytes as the text of Settings.json. The reader must
// never read outside the bytes, recurse without bound or reach undefined
// behaviour, and the record must stay one the writer can write.

#include <cstdint>

#include "PluginSettings.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // libFuzzer hands the bytes over in a block of exactly their size, so
    // reading one past them is a finding.
    static const PluginSettings initial; // its documents path is a file-system look-up
    PluginSettings s = initial;
    PluginSettings::applyText (s, data, size);
    if (PluginSettings::toText (s).isEmpty())
        __builtin_trap();
    return 0;
}

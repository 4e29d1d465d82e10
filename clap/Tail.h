#pragma once

// CLAP 1.1's tail extension ("clap.tail"), which the CLAP headers Debian
// ships leave out; the same ABI: one call, the tail in samples.

#include <clap/plugin.h>

static const char CLAP_EXT_TAIL[] = "clap.tail";

extern "C"
{
    typedef struct clap_plugin_tail
    {
        // [main-thread, audio-thread]
        uint32_t (*get) (const clap_plugin_t* plugin);
    } clap_plugin_tail_t;
}

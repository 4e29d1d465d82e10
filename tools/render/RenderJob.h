#pragma once

// One file through the plug-in's own instance, the code every binding runs
// in a DAW, in the host's block size.

#include <cstdint>
#include <optional>
#include <string>

#include "Plan.h"

namespace render
{
// Where a render reports how far it got and what the user should know.
struct Report
{
    virtual ~Report() = default;
    // The input's length in seconds, when it is known ahead.
    virtual void begin (std::optional<double> /*seconds*/) {}
    virtual void progress (int64_t done, std::optional<int64_t> total) = 0;
    virtual void warning (const std::string& text) = 0;
};

// Renders one job, with the drift log and the state block when asked for.
// Every output replaces its old file only when the render is whole. Throws
// Failure.
void render (const Options& o, const Job& job, Report& report);
} // namespace render

#pragma once

// Which file is rendered to which, decided before anything is read or
// written, so that a render never writes over what it reads.

#include <string>
#include <vector>

#include "Options.h"

namespace render
{
struct Job
{
    std::string in, out;
    const soundfile::Format* format;
};

// One job for IN OUT, one per IN with --out-dir (which it creates). Throws
// Failure: an output that is an input or another output, a format that
// cannot be told or does not fit, a folder in the way.
std::vector<Job> plan (const Options& o);
} // namespace render

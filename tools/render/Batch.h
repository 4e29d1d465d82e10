#pragma once

#include <vector>

#include "Plan.h"

namespace render
{
// Renders the jobs on --jobs threads; a file that fails stops only itself.
// Returns the exit code: 0 when every file rendered, 1 otherwise.
int renderMany (const Options& o, const std::vector<Job>& jobs);
} // namespace render

#pragma once

// The VST3 component's state: the state block, then the tail the framework's
// VST3 wrapper appended to it in every release so far, which holds the
// host's bypass. A project saved by any release opens here, and one saved
// here opens in any release.

#include <string>
#include <vector>

#include "StateBlock.h"

namespace Vst3State
{
std::vector<char> write (const StateBlock::Values& values, bool bypassed);

// The values and bypass a state sets, starting from the current ones; a
// state without the tail leaves the bypass as it is. False, with the reason,
// for a state that is not Vantor's; nothing is changed then.
bool read (const void* data, size_t size, StateBlock::Values& values, bool& bypassed, std::string* why = nullptr);
} // namespace Vst3State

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
// The format's count of values, and the bypass.
std::vector<char> write (const float* values, const StateBlock::Format& format, bool bypassed);
inline std::vector<char> write (const StateBlock::Values& values, bool bypassed) { return write (values.data(), StateBlock::vantor, bypassed); }

// The values and bypass a state sets, starting from the current ones (the
// format's count of values), as StateBlock::read takes a block; a state
// without the tail leaves the bypass as it is. False, with the reason, for a
// state the plug-in does not take; nothing is changed then.
bool read (const void* data, size_t size, float* values, const StateBlock::Format& format, bool& bypassed, std::string* why = nullptr);
inline bool read (const void* data, size_t size, StateBlock::Values& values, bool& bypassed, std::string* why = nullptr)
{
    return read (data, size, values.data(), StateBlock::vantor, bypassed, why);
}
} // namespace Vst3State

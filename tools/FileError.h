#pragma once

#include <stdexcept>

namespace soundfile
{
// One line a person can act on; the file's name is added by the caller.
struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// "-" names standard input or output, as sox spells it.
constexpr const char* standardStream = "-";
} // namespace soundfile

#pragma once

#include <string>

namespace NumberText
{
// The framework reads a number text's exponent into an int without a bound,
// so an exponent of more than nine digits overflows it (undefined
// behaviour). Such a number is zero or infinite whatever its digits: this
// gives the short text for that ("0", "-0", "1e999" or "-1e999") and every
// other text as it is. For any text from outside that the framework is to
// read as a number.
std::string bounded (const std::string& text);
} // namespace NumberText

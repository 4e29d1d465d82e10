#pragma once

// UTF-8 for the readers of text from outside. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>

namespace Utf8
{
// Whether bytes are well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF.
bool isValid (std::string_view bytes);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void append (std::string& out, uint32_t codePoint);
} // namespace Utf8

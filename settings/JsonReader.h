#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// The reader for Settings.json, which any program or person may have written.
// It builds the same values the framework's JSON parser builds from the same
// text (objects keeping key order with the last duplicate winning, whole
// numbers as int below 2^31 and int64 above, the framework's escapes such as
// \a and single-quoted strings, text after the top-level value ignored), but
// reads through a bounded view: no byte sequence makes it read outside the
// text or recurse without limit. Where the framework's parser is lax it is
// strict: a minus sign must be followed by a digit. A pair of \u escapes
// that encodes one character outside the basic plane reads back as that
// character, as the framework's writer meant it.
namespace JsonReader
{
constexpr int maxDepth = 64;

// An object or an array, or a void value for text that is empty, white space
// only or not JSON.
juce::var parse (std::string_view text);

// The text of a settings file's bytes, decoded as the framework's whole-file
// read decodes them (UTF-16 after its byte-order mark; otherwise UTF-8 after
// an optional mark, or Windows-1252 when the bytes are not UTF-8), up to the
// first zero character, but within the bytes given: the framework's own
// decoder read past a file that was nothing but the UTF-8 mark. A surrogate
// pair in UTF-16 reads as the one character it encodes.
std::string decodeFileText (const void* data, size_t size);
} // namespace JsonReader

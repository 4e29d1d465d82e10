#pragma once

// The reader for the XML text of a state block, which comes from the host's
// project and so may hold any bytes at all. Plain C++ over a bounded view:
// every read is checked against the view's end, nesting is limited, and
// anything outside a plain, well-formed document is refused rather than
// guessed at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct XmlNode
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes; // in document order, references resolved
    std::vector<XmlNode> children;                               // elements only: text carries no state
};

namespace StateXml
{
// Larger documents are refused; Vantor's own text is two levels deep and has
// two attributes an element.
constexpr int maxDepth = 64;
constexpr size_t maxAttributes = 64;

// A state block's frame: this number ("VC2!"), then the length, each in four
// bytes, little-endian; then the text and a zero byte.
constexpr uint32_t blockMagic = 0x21324356;

// The tree held by a state block: blockMagic, a
// little-endian length L that must be above 0 read as a signed number, then
// the text. The text is the first min(L, size - 8) bytes after the frame and
// ends early at a zero byte. Nothing comes back for a block that is too
// short, framed wrongly or whose text does not parse; `why` then says which.
std::optional<XmlNode> readBlock (const void* data, size_t size, std::string* why = nullptr);

// The text of a state block: valid UTF-8, an optional declaration, comments
// and white space around one root element. Text after the root element is
// ignored, as it always was. Accepted inside elements: child elements, text,
// comments, CDATA sections, the five named references (letter case ignored)
// and numeric character references. Refused: processing instructions other
// than the declaration, document type declarations, mismatched or unclosed
// tags, repeated attributes, references to nothing or to characters XML does
// not allow.
std::optional<XmlNode> parse (std::string_view text);

// An element as the framework's XML writer puts it on one line: names as
// they are, attribute values with every character outside its plain set
// escaped (the four markup characters by name, the rest, non-ASCII included,
// as decimal references), "/>" for an element without children. The node's
// texts must be valid UTF-8, as parse() gives them.
std::string write (const XmlNode& element);
} // namespace StateXml

/*
 * Turns a state block's bytes into an XmlNode tree, and a tree back into one line of text.
 * readBlock checks the eight-byte frame and cuts the text at the length field or the first zero
 * byte. It then hands the text to parse, which checks the UTF-8 before a Reader walks it. The
 * Reader is one forward cursor: document skips a declaration and comments, then element and
 * content call each other recursively, carrying the depth so nesting stops at StateXml::maxDepth.
 * Writing goes the other way through appendElement, which escapes each attribute value one code
 * point at a time.
 */
#include "StateXml.h"

#include "Utf8.h"
#include "Whitespace.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Bytes are judged one at a time, so any byte of 0x80 or more counts as a name byte; parse has
// already checked that the whole text is valid UTF-8, so every multi-byte character passes into a
// name without being decoded.
bool isNameStart (char c)
{
    const auto u = (unsigned char) c;
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar (char c)
{
    const auto u = (unsigned char) c;
    return isNameStart (c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

// The characters XML allows in a document; reference() refuses a numeric reference to anything
// else, such as &#0; or &#xD800;.
bool isXmlChar (uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Folds ASCII letters only; it is used for the named references, so &AMP; reads as &amp; does.
bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        if (lower (a[i]) != lower (b[i]))
            return false;
    }
    return true;
}

// A cursor over the text. Every look at a byte goes through peek or
// startsWith, which know where the text ends; nothing else indexes it.
class Reader
{
public:
    explicit Reader (std::string_view t) : text (t) {}

    std::optional<XmlNode> document()
    {
        // skip leaves pos where it was when the mark is absent, so its result needs no check.
        skip ("\xEF\xBB\xBF"); // a byte-order mark
        skipSpace();
        // A declaration needs white space or '?>' right after '<?xml', so a processing instruction
        // such as '<?xml-stylesheet' is not taken for one; it is then refused in element(), where
        // '?' cannot start a name.
        if (startsWith ("<?xml") && (isXmlOrJsonSpace (peek (5)) || startsWith ("<?xml?>")))
            if (! skipPast ("?>"))
                return std::nullopt;
        if (! skipMisc())
            return std::nullopt;

        // The root is read at depth 1, and nothing after its end tag is looked at.
        XmlNode root;
        if (! element (root, 1))
            return std::nullopt;
        return root;
    }

private:
    std::string_view text;
    size_t pos = 0;

    // '\0' stands for a position past the end; it never passes a name or quote test, so those
    // loops stop there.
    char peek (size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
    bool atEnd() const { return pos >= text.size(); }
    // pos only advances past bytes already seen or to a found terminator, so it never passes
    // text.size() and substr (pos) does not throw; near the end the second substr is shorter than
    // s and the compare is false.
    bool startsWith (std::string_view s) const { return text.substr (pos).substr (0, s.size()) == s; }

    bool skip (std::string_view s)
    {
        if (! startsWith (s))
            return false;
        pos += s.size();
        return true;
    }

    // Moves to just past the first terminator at or after pos; it gives false, with pos unchanged,
    // when there is none, as for an unclosed comment or CDATA section.
    bool skipPast (std::string_view terminator)
    {
        const auto end = text.find (terminator, pos);
        if (end == std::string_view::npos)
            return false;
        pos = end + terminator.size();
        return true;
    }

    void skipSpace()
    {
        while (! atEnd() && isXmlOrJsonSpace (peek()))
            ++pos;
    }

    // White space and comments, before the root element.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            if (! comment())
                return false;
        }
    }

    bool comment()
    {
        // Jumps the four bytes of '<!--' that the caller has already matched.
        pos += 4;
        return skipPast ("-->");
    }

    // Takes the longest run of name characters; it gives false without moving when the first byte
    // cannot start a name, such as a digit or '/'.
    bool name (std::string& out)
    {
        const size_t start = pos;
        if (! isNameStart (peek()))
            return false;
        while (! atEnd() && isNameChar (peek()))
            ++pos;
        out.assign (text.substr (start, pos - start));
        return true;
    }

    // After the '&'.
    bool reference (std::string& out)
    {
        // Numeric form: decimal, or hexadecimal after 'x' or 'X'. Each digit is folded in at once
        // and the code is checked against 0x10FFFF after every step, so a long run of digits fails
        // before uint32_t can wrap; &#x41; gives 0x41 and appends 'A'.
        if (skip ("#"))
        {
            const bool hex = skip ("x") || skip ("X");
            uint32_t code = 0;
            int digits = 0;
            for (; ! atEnd() && peek() != ';'; ++pos, ++digits)
            {
                const char c = peek();
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                if (d < 0)
                    return false;
                code = code * (hex ? 16u : 10u) + (uint32_t) d;
                if (code > 0x10FFFF)
                    return false;
            }
            // Refuses '&#;' with no digits, a reference the text ends inside, and a code XML does
            // not allow.
            if (digits == 0 || ! skip (";") || ! isXmlChar (code))
                return false;
            Utf8::append (out, code);
            return true;
        }

        // Named form: the name runs to the next ';' anywhere ahead, so a '&' with no later ';'
        // fails here. Only these five names are known, in any letter case.
        static constexpr std::pair<std::string_view, char> named[] = { { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' } };
        const auto semicolon = text.find (';', pos);
        if (semicolon == std::string_view::npos)
            return false;
        const auto entity = text.substr (pos, semicolon - pos);
        for (const auto& [n, c] : named)
            if (equalsIgnoringCase (entity, n))
            {
                out += c;
                pos = semicolon + 1;
                return true;
            }
        return false;
    }

    // Read up to the closing quote as JSON strings are in the settings
    // reader, but by XML's rules: references, no '<', no escapes.
    bool attributeValue (std::string& out)
    {
        // The value ends only at the quote that opened it, so the other quote may appear inside:
        // 'say "hi"' gives say "hi".
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        for (;;)
        {
            if (atEnd())
                return false;
            const char c = peek();
            ++pos;
            if (c == quote)
                return true;
            // A raw '<' is refused inside a value, while '>' is kept as it is.
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (! reference (out))
                    return false;
            }
            else
            {
                out += c;
            }
        }
    }

    // At a '<' that opens an element.
    bool element (XmlNode& node, int depth)
    {
        // The depth check comes first, so a document nested deeper than maxDepth fails before any
        // further recursion.
        if (depth > StateXml::maxDepth || ! skip ("<") || ! name (node.tag))
            return false;

        for (;;)
        {
            // An attribute must follow white space: in <a x='1'y='2'> the peek at 'y' finds no
            // space, so spaced is false and the element fails.
            const bool spaced = isXmlOrJsonSpace (peek());
            skipSpace();
            if (skip ("/>"))
                return true;
            if (skip (">"))
                break;
            std::string key, value;
            if (! spaced || ! name (key))
                return false;
            skipSpace();
            if (! skip ("="))
                return false;
            skipSpace();
            if (! attributeValue (value))
                return false;
            // Too many attributes, or a repeated name, refuses the whole document rather than
            // keeping one of the values; the cap also keeps the linear duplicate search short.
            if (node.attributes.size() == StateXml::maxAttributes)
                return false;
            for (const auto& existing : node.attributes)
                if (existing.first == key)
                    return false;
            node.attributes.emplace_back (std::move (key), std::move (value));
        }

        return content (node, depth);
    }

    // After the '>' of a start tag, up to and including the end tag.
    bool content (XmlNode& node, int depth)
    {
        // Text, comments, CDATA and references between children are checked and then dropped, so
        // only child elements are kept. References are still decoded so that an unknown or
        // disallowed one fails the parse.
        std::string ignored;
        for (;;)
        {
            if (atEnd())
                return false;
            if (skip ("</"))
            {
                std::string closing;
                // The end tag must repeat the start tag's name exactly, letter case included;
                // white space is allowed before its '>'.
                if (! name (closing) || closing != node.tag)
                    return false;
                skipSpace();
                return skip (">");
            }
            if (startsWith ("<!--"))
            {
                if (! comment())
                    return false;
            }
            else if (skip ("<![CDATA["))
            {
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith ("<"))
            {
                // The child is added before it is read; if the read fails, the whole parse returns
                // nothing, so the partly read child is never seen.
                node.children.emplace_back();
                if (! element (node.children.back(), depth + 1))
                    return false;
            }
            else if (skip ("&"))
            {
                ignored.clear();
                if (! reference (ignored))
                    return false;
            }
            else
            {
                // Any other byte is text and is passed over one at a time, a lone '>' included.
                ++pos;
            }
        }
    }
};
} // namespace

std::optional<XmlNode> StateXml::readBlock (const void* data, size_t size, std::string* why)
{
    const auto refuse = [why] (const char* reason) {
        if (why != nullptr)
            *why = reason;
        return std::nullopt;
    };
    // Nine bytes is the eight-byte frame plus at least one byte of text; a null pointer is refused
    // like an empty block.
    if (data == nullptr || size < 9)
        return refuse ("it is too short to be a state block");

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto littleEndian = [bytes] (size_t at) {
        // Puts four bytes together low byte first, so 01 00 00 00 reads as 1 on any machine.
        return (uint32_t) bytes[at] | (uint32_t) bytes[at + 1] << 8 | (uint32_t) bytes[at + 2] << 16 | (uint32_t) bytes[at + 3] << 24;
    };
    // The length is read as signed, so a field of 0x80000000 or more is negative and is refused
    // below.
    const auto length = (int32_t) littleEndian (4);
    if (littleEndian (0) != blockMagic)
        return refuse ("it is not a state block");
    if (length <= 0)
        return refuse ("its length field is not above 0");

    // The text is capped both by the length field and by the bytes given: with size 20 and length
    // 100 it is the 12 bytes present, and a failed parse is then reported as cut short.
    std::string_view text (reinterpret_cast<const char*> (bytes) + 8, std::min (size - 8, (size_t) length));
    // find gives npos when there is no zero byte, and substr (0, npos) then keeps the whole view.
    text = text.substr (0, text.find ('\0'));
    auto tree = parse (text);
    if (! tree)
        return refuse (size - 8 < (size_t) length ? "it is cut short" : "its settings text is not well-formed");
    return tree;
}

std::optional<XmlNode> StateXml::parse (std::string_view text)
{
    // Invalid UTF-8 anywhere refuses the text here, which lets the Reader pass high bytes into
    // names undecoded.
    if (text.empty() || ! Utf8::isValid (text))
        return std::nullopt;
    return Reader (text).document();
}

namespace
{
// The characters the framework's writer leaves as they are.
bool isPlain (uint32_t c)
{
    // Letters, digits and this punctuation go out as themselves. The four markup characters,
    // control characters and all non-ASCII are escaped. The apostrophe can stay as it is because
    // values are written in double quotes.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (const char p : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
        if (c == (uint32_t) (unsigned char) p)
            return true;
    return false;
}

// The code point at `at` of valid UTF-8, and `at` past it.
uint32_t nextCodePoint (const std::string& s, size_t& at)
{
    // The lead byte's value gives the sequence length: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four. The mask keeps the lead's payload bits; 0xC3 0xA9 gives ((0xC3 &
    // 0x1F) << 6) | (0xA9 & 0x3F) = 0xE9.
    const auto lead = (unsigned char) s[at++];
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int k = 0; k < extra && at < s.size(); ++k)
        c = (c << 6) | ((unsigned char) s[at++] & 0x3Fu);
    return c;
}

// The value a<é becomes a&lt;&#233;, since é is the code point 233.
void appendEscaped (std::string& out, const std::string& text)
{
    for (size_t at = 0; at < text.size();)
    {
        const auto c = nextCodePoint (text, at);
        if (isPlain (c))
            out += (char) c;
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '<')
            out += "&lt;";
        else
            out += "&#" + std::to_string (c) + ";";
    }
}

// Attributes go out in their stored order, one space before each. An element without children
// closes with '/>', and text is never written because the tree holds none.
void appendElement (std::string& out, const XmlNode& e)
{
    out += "<" + e.tag;
    for (const auto& [name, value] : e.attributes)
    {
        out += " " + name + "=\"";
        appendEscaped (out, value);
        out += "\"";
    }
    if (e.children.empty())
    {
        out += "/>";
        return;
    }
    out += ">";
    for (const auto& child : e.children)
        appendElement (out, child);
    out += "</" + e.tag + ">";
}
} // namespace

std::string StateXml::write (const XmlNode& element)
{
    std::string out;
    appendElement (out, element);
    return out;
}

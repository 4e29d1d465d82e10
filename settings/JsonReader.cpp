/*
 * Parses settings text into framework var values, and separately decodes a settings file's raw
 * bytes into UTF-8 text for that parser. parse hands the text to a Reader, a cursor over a
 * string_view. topLevel accepts only an object or array. value dispatches on the first byte to
 * object, array, string or number, and the containers call value again one level deeper. Any
 * failure returns an empty optional, which travels straight up so that parse yields a void var
 * instead of a partial value.
 */
#include "JsonReader.h"

#include "NumberText.h"
#include "Utf8.h"
#include "Whitespace.h"

#include <climits>
#include <cstring>
#include <optional>

namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hex digit in either case, or -1 for anything else, including the '\0'
// that peek returns past the end.
int hexValue (char c)
{
    if (isDigit (c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Passes the byte count explicitly, so the collected UTF-8 bytes are converted in full.
juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

// A cursor over the text. Every look at a byte goes through peek, which knows
// where the text ends.
class Reader
{
public:
    explicit Reader (std::string_view t) : text (t) {}

    // Empty or white-space-only text gives a void value, and text starting with anything but '{'
    // or '[' fails. Whatever follows the first complete value is left unread. The outermost
    // container is depth 1, so 64 levels of nesting parse and a 65th fails.
    std::optional<juce::var> topLevel()
    {
        skipSpace();
        if (atEnd())
            return juce::var();
        if (peek() != '{' && peek() != '[')
            return std::nullopt;
        return value (1);
    }

private:
    std::string_view text;
    size_t pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    // Past the end it returns '\0', which matches no quote, digit, sign or bracket, so most
    // lookahead can compare without testing atEnd first.
    char peek (size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }

    bool skip (char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++pos;
        return true;
    }

    // Compares at most word.size() bytes from pos; near the end the shorter slice simply fails to
    // match.
    bool skipWord (std::string_view word)
    {
        if (text.substr (pos).substr (0, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    void skipSpace()
    {
        while (! atEnd() && isXmlOrJsonSpace (peek()))
            ++pos;
    }

    std::optional<juce::var> value (int depth)
    {
        if (depth > JsonReader::maxDepth)
            return std::nullopt;

        skipSpace();
        if (atEnd())
            return std::nullopt;

        const char c = peek();
        if (c == '{')
            return object (depth);
        if (c == '[')
            return array (depth);
        if (c == '"' || c == '\'')
        {
            std::string s;
            if (! string (s))
                return std::nullopt;
            return juce::var (fromUtf8 (s));
        }
        if (c == '-' || isDigit (c))
            return number();
        if (skipWord ("true"))
            return juce::var (true);
        if (skipWord ("false"))
            return juce::var (false);
        if (skipWord ("null"))
            return juce::var();
        return std::nullopt;
    }

    std::optional<juce::var> object (int depth)
    {
        ++pos; // '{'
        auto* properties = new juce::DynamicObject();
        // The var takes the reference-counted object at once, so an early failure return releases
        // it along with result.
        juce::var result (properties);

        for (;;)
        {
            skipSpace();
            if (skip ('}'))
                return result;
            // Keys must be double-quoted, though values may use single quotes.
            if (peek() != '"')
                return std::nullopt;

            std::string key;
            // An empty key fails the whole parse.
            if (! string (key) || key.empty())
                return std::nullopt;

            skipSpace();
            if (! skip (':'))
                return std::nullopt;

            auto v = value (depth + 1);
            if (! v)
                return std::nullopt;
            // A repeated key replaces the earlier value.
            properties->setProperty (juce::Identifier (fromUtf8 (key)), std::move (*v));

            skipSpace();
            if (skip (','))
                continue;
            if (skip ('}'))
                return result;
            return std::nullopt;
        }
    }

    std::optional<juce::var> array (int depth)
    {
        ++pos; // '['
        juce::var result (juce::Array<juce::var> {});
        // The pointer stays valid while result holds the array, and items are appended to it in
        // place.
        auto* items = result.getArray();

        for (;;)
        {
            skipSpace();
            if (skip (']'))
                return result;

            auto v = value (depth + 1);
            if (! v)
                return std::nullopt;
            items->add (std::move (*v));

            skipSpace();
            if (skip (','))
                continue;
            if (skip (']'))
                return result;
            return std::nullopt;
        }
    }

    // Four hex digits after "\u".
    std::optional<uint32_t> hexUnit()
    {
        uint32_t unit = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int d = hexValue (peek());
            if (atEnd() || d < 0)
                return std::nullopt;
            // Shifts in one hex digit at a time: "00e9" gives 0xE9.
            unit = unit << 4 | (uint32_t) d;
            ++pos;
        }
        return unit;
    }

    // At the opening quote. Control characters pass as they are, as the
    // framework lets them; a zero character (escaped) ends the file for it.
    bool string (std::string& out)
    {
        // Only the quote that opened the string closes it; the other kind is kept as a plain
        // character.
        const char quote = peek();
        ++pos;
        for (;;)
        {
            if (atEnd())
                return false;
            const char c = peek();
            ++pos;
            if (c == quote)
                return true;
            if (c != '\\')
            {
                out += c;
                continue;
            }

            if (atEnd())
                return false;
            const char e = peek();
            ++pos;
            switch (e)
            {
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                {
                    auto unit = hexUnit();
                    if (! unit || *unit == 0)
                        return false;
                    uint32_t c32 = *unit;
                    if (c32 >= 0xD800 && c32 <= 0xDBFF && peek() == '\\' && peek (1) == 'u')
                    {
                        const size_t mark = pos;
                        pos += 2;
                        const auto low = hexUnit();
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                            c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
                        else
                            pos = mark; // read on its own next time round
                    }
                    if (c32 >= 0xD800 && c32 <= 0xDFFF)
                        c32 = 0xFFFD; // half a pair is no character
                    Utf8::append (out, c32);
                    break;
                }
                default:
                    // Any other escaped character stands for itself; the
                    // bytes of a multi-byte one follow on their own.
                    out += e;
                    break;
            }
        }
    }

    // Reads an optional minus, then digits. A fraction or exponent makes a double; otherwise the
    // whole number is built exactly.
    std::optional<juce::var> number()
    {
        const bool negative = skip ('-');
        skipSpace(); // the framework allows "- 5"
        if (! isDigit (peek()))
            return std::nullopt;
        const size_t digitsStart = pos;
        while (isDigit (peek()))
            ++pos;

        // "1." is accepted with no fraction digits, while an exponent needs at least one digit.
        // The byte after a double is not checked here; the enclosing object or array rejects
        // anything that is not a separator or closer.
        if (peek() == '.' || peek() == 'e' || peek() == 'E')
        {
            if (skip ('.'))
                while (isDigit (peek()))
                    ++pos;
            if (peek() == 'e' || peek() == 'E')
            {
                ++pos;
                if (peek() == '+' || peek() == '-')
                    ++pos;
                if (! isDigit (peek()))
                    return std::nullopt;
                while (isDigit (peek()))
                    ++pos;
            }
            const std::string digits (text.substr (digitsStart, pos - digitsStart));
            // The sign is applied after conversion, so "-0.0" gives a negative-zero double.
            const double magnitude = juce::String (NumberText::bounded (digits)).getDoubleValue();
            return juce::var (negative ? -magnitude : magnitude);
        }

        const char next = peek();
        // A whole number must end at the text's end, white space or a separator, so "12x" fails
        // here.
        if (! (atEnd() || isXmlOrJsonSpace (next) || next == ',' || next == '}' || next == ']'))
            return std::nullopt;

        const auto digits = text.substr (digitsStart, pos - digitsStart);
        // Eighteen nines is below 2^63, so the loop below cannot overflow; 19 or more digits
        // become a double.
        if (digits.size() > 18) // beyond what int64 holds for certain
        {
            const double magnitude = juce::String (std::string (digits)).getDoubleValue();
            return juce::var (negative ? -magnitude : magnitude);
        }
        juce::int64 magnitude = 0;
        for (const char d : digits)
            magnitude = magnitude * 10 + (d - '0');
        const juce::int64 signedValue = negative ? -magnitude : magnitude;
        // The shift is nonzero from 2^31 up: 2147483647 stays int and 2147483648 becomes int64.
        // -2147483648 also becomes int64, because the test looks at the magnitude.
        return (magnitude >> 31) != 0 ? juce::var ((juce::int64) signedValue) : juce::var ((int) signedValue);
    }
};
} // namespace

juce::var JsonReader::parse (std::string_view text)
{
    // A failure anywhere in the reader arrives here as an empty optional.
    if (auto v = Reader (text).topLevel())
        return *v;
    return {};
}

std::string JsonReader::decodeFileText (const void* data, size_t size)
{
    // A null pointer or zero size gives empty text. A single byte cannot hold a two-byte mark, so
    // it is taken as one code point as it stands.
    if (data == nullptr || size == 0)
        return {};
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string text;
    if (size == 1)
    {
        Utf8::append (text, bytes[0]);
        return text;
    }

    // UTF-16 after its mark, pairs of surrogates joined, a lone one replaced,
    // up to a zero unit; an odd last byte is no unit.
    const bool bigEndian = bytes[0] == 0xFE && bytes[1] == 0xFF, littleEndian = bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (bigEndian || littleEndian)
    {
        // Counts the units after the two-byte mark and drops an odd trailing byte: size 7 gives 7
        // / 2 - 1 = 2 units, bytes 2 to 5.
        const size_t units = size / 2 - 1;
        auto unit = [&] (size_t i) -> uint32_t {
            const unsigned char a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
            return bigEndian ? (uint32_t) (a << 8 | b) : (uint32_t) (b << 8 | a);
        };
        for (size_t i = 0; i < units; ++i)
        {
            uint32_t point = unit (i);
            if (point == 0)
                break;
            // A high half joins only with a low half that follows inside the data: 0xD83D then
            // 0xDE00 gives U+1F600. Either half alone becomes U+FFFD.
            if (point >= 0xD800 && point < 0xDC00 && i + 1 < units && unit (i + 1) >= 0xDC00 && unit (i + 1) < 0xE000)
                point = 0x10000 + ((point - 0xD800) << 10) + (unit (++i) - 0xDC00);
            else if (point >= 0xD800 && point < 0xE000)
                point = 0xFFFD;
            Utf8::append (text, point);
        }
        return text;
    }

    // Otherwise the bytes up to a zero byte, after an optional UTF-8 mark:
    // UTF-8 as they stand, or Windows-1252 when they are not UTF-8.
    size_t start = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    const auto* first = reinterpret_cast<const char*> (bytes + start);
    // strnlen stops at the first zero byte but never reads past size, so a file holding only the
    // UTF-8 mark gives empty text.
    const std::string_view rest (first, ::strnlen (first, size - start));
    // Valid UTF-8 is returned unchanged. Otherwise every byte is mapped by itself, so one stray
    // byte makes the whole file read as Windows-1252.
    if (Utf8::isValid (rest))
        return std::string (rest);
    // The code points of 0x80..0x9F in Windows-1252; the five bytes it
    // leaves undefined read as U+0007, as the framework read them.
    static constexpr uint16_t high[32] = { 0x20AC, 0x0007, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                           0x2039, 0x0152, 0x0007, 0x017D, 0x0007, 0x0007, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0007, 0x017E, 0x0178 };
    for (const char c : rest)
    {
        const auto b = (unsigned char) c;
        // Outside 0x80..0x9F a byte's value is its code point, where Latin-1 and Windows-1252
        // agree.
        Utf8::append (text, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
    }
    return text;
}

/*
 * Checks and builds UTF-8. isValid walks the bytes once and accepts only well-formed sequences;
 * append encodes one code point.
 */
#include "Utf8.h"

bool Utf8::isValid (std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size())
    {
        const auto lead = (unsigned char) bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra;
        uint32_t code, minimum;
        // The lead byte's high bits give the number of continuation bytes; a stray continuation
        // byte (10xxxxxx) or a lead of 0xF8 or more fails.
        if ((lead & 0xE0) == 0xC0)
            extra = 1, code = lead & 0x1Fu, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, code = lead & 0x0Fu, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, code = lead & 0x07u, minimum = 0x10000;
        else
            return false;

        // Fails when fewer than extra bytes follow the lead.
        if (bytes.size() - i <= (size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = (unsigned char) bytes[i + (size_t) k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms are refused (C0 80 decodes to 0, which is below 0x80), and so are values
        // past 0x10FFFF and surrogates.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

// The caller passes a code point no larger than 0x10FFFF; 0xE9 gives 0xC3 0xA9.
void Utf8::append (std::string& out, uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}

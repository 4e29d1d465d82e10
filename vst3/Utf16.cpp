// Texts between UTF-8 and the UTF-16 of VST3's fields.

#include "Utf8.h"
#include "Vst3.h"

// The lead byte picks the length: under 0x80 one byte, under 0xE0 two, under 0xF0 three, otherwise
// four. The condition n + 1 < capacity keeps room for the terminator, so capacity must be at least
// 1.
void Vst3::toUtf16 (char16* out, size_t capacity, const std::string& utf8)
{
    size_t n = 0;
    for (size_t i = 0; i < utf8.size() && n + 1 < capacity;)
    {
        const auto c = (unsigned char) utf8[i];
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. For "é" (C3 A9), 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9.
        uint32_t point = length == 1 ? c : c & (0x3F >> (length - 1));
        // A sequence cut off at the end of the text uses only the bytes that are there.
        for (int k = 1; k < length && i + (size_t) k < utf8.size(); ++k)
            point = (point << 6) | ((unsigned char) utf8[i + (size_t) k] & 0x3F);
        i += (size_t) length;
        // Points beyond 0xFFFF become surrogate pairs. For U+1F600, 0xF600 remains after
        // subtracting 0x10000, giving 0xD83D and 0xDE00. A pair needs two slots plus the
        // terminator, so with less room the text ends instead of carrying half a pair.
        if (point >= 0x10000)
        {
            if (n + 2 >= capacity)
                break;
            point -= 0x10000;
            out[n++] = (char16) (0xD800 + (point >> 10));
            out[n++] = (char16) (0xDC00 + (point & 0x3FF));
        }
        else
            out[n++] = (char16) point;
    }
    out[n] = 0;
}

std::string Vst3::fromUtf16 (const char16* text)
{
    std::string out;
    // The text is read up to its terminator, but never more than 4096 units.
    for (size_t i = 0; text[i] != 0 && i < 4096; ++i)
    {
        uint32_t point = (uint16_t) text[i];
        // A high surrogate followed by a low one forms one point. text[i + 1] is at worst the
        // terminator, which fails the low-range test. A lone surrogate becomes U+FFFD.
        if (point >= 0xD800 && point < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            point = 0x10000 + ((point - 0xD800) << 10) + ((uint32_t) (uint16_t) text[++i] - 0xDC00);
        else if (point >= 0xD800 && point < 0xE000)
            point = 0xFFFD;
        Utf8::append (out, point);
    }
    return out;
}

#include "State.h"

#include <cstdint>
#include <cstring>

namespace
{
// The tail: eight zero bytes, the private data (a value tree named after the
// mark with one property, "Bypass"), its size as eight bytes, the mark.
constexpr char mark[] = "JUCEPrivateData";
constexpr size_t markSize = sizeof mark - 1;

void putInt64 (std::vector<char>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back ((char) (v >> (8 * i)));
}

uint64_t int64At (const char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | (unsigned char) p[i];
    return v;
}

// The value tree's var markers for a bool.
constexpr char varTrue = 2, varFalse = 3;

// The bypass a private-data tree holds, if it holds one as a bool.
bool bypassIn (const char* p, size_t n, bool& bypassed)
{
    const std::string_view tree (p, n);
    const std::string_view property ("Bypass\0", 7);
    const auto at = tree.find (property);
    // The property's value: its size as a one-byte count of one, then the
    // marker.
    if (at == std::string_view::npos || at + property.size() + 3 > tree.size())
        return false;
    const auto* v = p + at + property.size();
    if (v[0] != 1 || v[1] != 1 || (v[2] != varTrue && v[2] != varFalse))
        return false;
    bypassed = v[2] == varTrue;
    return true;
}
} // namespace

std::vector<char> Vst3State::write (const float* values, const StateBlock::Format& format, bool bypassed)
{
    auto out = StateBlock::write (values, format);
    putInt64 (out, 0);
    const auto start = out.size();
    out.insert (out.end(), mark, mark + markSize + 1);
    // One property; its name; its value of one byte, the bool's marker; no
    // children. Counts are the tree's compressed ints: a byte count, then
    // the bytes.
    const char tree[] = { 1, 1, 'B', 'y', 'p', 'a', 's', 's', 0, 1, 1, bypassed ? varTrue : varFalse, 0 };
    out.insert (out.end(), tree, tree + sizeof tree);
    putInt64 (out, out.size() - start);
    out.insert (out.end(), mark, mark + markSize);
    return out;
}

bool Vst3State::read (const void* data, size_t size, float* values, const StateBlock::Format& format, bool& bypassed, std::string* why)
{
    const auto* bytes = static_cast<const char*> (data);
    bool bypass = bypassed;
    if (size >= markSize + 16 && std::memcmp (bytes + size - markSize, mark, markSize) == 0)
    {
        const auto privateSize = int64At (bytes + size - markSize - 8);
        if (privateSize > size - markSize - 16)
        {
            if (why != nullptr)
                *why = "its private data is cut short";
            return false;
        }
        const size_t privateStart = size - markSize - 8 - (size_t) privateSize;
        (void) bypassIn (bytes + privateStart, (size_t) privateSize, bypass);
        size = privateStart - 8;
    }
    if (! StateBlock::read (data, size, values, format, why))
        return false;
    bypassed = bypass;
    return true;
}

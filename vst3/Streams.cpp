// A host's streams, read and written whole.

#include "Parts.h"

bool Vst3::readAll (IBStream* stream, std::vector<char>& bytes)
{
    // Far beyond any state of Vantor's: a stream that goes on is not one.
    constexpr size_t limit = 1 << 20;
    if (stream == nullptr)
        return false;
    char chunk[4096];
    for (;;)
    {
        int32 got = 0;
        if (stream->read (chunk, (int32) sizeof chunk, &got) != kResultOk || got <= 0)
            return true;
        if (bytes.size() + (size_t) got > limit)
            return false;
        bytes.insert (bytes.end(), chunk, chunk + got);
    }
}

bool Vst3::writeAll (IBStream* stream, const std::vector<char>& bytes)
{
    if (stream == nullptr)
        return false;
    for (size_t done = 0; done < bytes.size();)
    {
        int32 wrote = 0;
        if (stream->write (const_cast<char*> (bytes.data() + done), (int32) (bytes.size() - done), &wrote) != kResultOk || wrote <= 0)
            return false;
        done += (size_t) wrote;
    }
    return true;
}

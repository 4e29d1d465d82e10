// A host's streams, read and written whole.

#include "Parts.h"
#include "StateStream.h"

// Reading is delegated to StateStream::readAll, which is given a chunk reader. A result of 0 from
// that reader marks the end.
bool Vst3::readAll (IBStream* stream, std::vector<char>& bytes)
{
    if (stream == nullptr)
        return false;
    // A stream that fails to read has ended.
    return StateStream::readAll (
        [stream] (char* to, int64_t capacity) -> int64_t {
            int32 got = 0;
            // A read error and a read of zero bytes both return 0, so either one ends the stream.
            return stream->read (to, (int32) capacity, &got) == kResultOk && got > 0 ? got : 0;
        },
        bytes);
}

bool Vst3::writeAll (IBStream* stream, const std::vector<char>& bytes)
{
    if (stream == nullptr)
        return false;
    // The loop repeats because a stream may take fewer bytes than offered. An error, or a write of
    // zero bytes, ends it with false, so a stuck stream cannot spin forever.
    for (size_t done = 0; done < bytes.size();)
    {
        int32 wrote = 0;
        // IBStream::write takes a non-const pointer, hence the const_cast.
        if (stream->write (const_cast<char*> (bytes.data() + done), (int32) (bytes.size() - done), &wrote) != kResultOk || wrote <= 0)
            return false;
        done += (size_t) wrote;
    }
    return true;
}

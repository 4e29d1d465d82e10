#pragma once

// Small helpers over libsndfile that the reader and the writer share.

#include <sndfile.h>

#include <string>

namespace soundfile::detail
{
inline SNDFILE* handle (void* p) { return static_cast<SNDFILE*> (p); }

// libsndfile's words without its "Error : " or "System error : " prefix.
inline std::string reason (const char* text)
{
    const std::string s = text;
    const auto colon = s.find (" : ");
    auto r = colon != std::string::npos && colon < 13 ? s.substr (colon + 3) : s;
    while (! r.empty() && (r.back() == '.' || r.back() == '\n'))
        r.pop_back();
    return r;
}

// The bytes a frame takes in a PCM or float encoding; 0 for compressed ones.
inline int bytesPerFrameOf (int format, int channels)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return channels;
        case SF_FORMAT_PCM_16:
            return 2 * channels;
        case SF_FORMAT_PCM_24:
            return 3 * channels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4 * channels;
        case SF_FORMAT_DOUBLE:
            return 8 * channels;
        default:
            return 0;
    }
}
} // namespace soundfile::detail

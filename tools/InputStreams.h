#pragma once

// Two ways to let libsndfile read a stream that cannot seek, in bounded
// memory and as the bytes arrive. Private to the sound-file reader.
//
// libsndfile reads WAV, AIFF, AU, W64, Ogg and MP3 from a pipe by itself,
// forward only; a PipeFeed gives it one, starting with bytes already taken
// to tell the format. Its FLAC, CAF and RF64 readers fail on a pipe but look
// back into the header: a HeadWindow serves them through virtual I/O,
// keeping the stream's recent bytes for that look back.

#include <sndfile.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soundfile
{
// Where a seek from `base` by `offset` lands: -1 before the start, and for
// a sum beyond what a position can hold (a header may declare any size).
inline sf_count_t seekTarget (sf_count_t base, sf_count_t offset)
{
    sf_count_t to = 0;
    return __builtin_add_overflow (base, offset, &to) || to < 0 ? -1 : to;
}

// A position moved on by `count`, held at the largest one there is.
inline sf_count_t advanced (sf_count_t position, sf_count_t count)
{
    sf_count_t to = 0;
    return __builtin_add_overflow (position, count, &to) ? SF_COUNT_MAX : to;
}

class PipeFeed
{
public:
    // Copies `prefix`, then everything `source` gives, into a socket whose
    // other end descriptor() reads. `source` stays the caller's.
    PipeFeed (std::string prefix, int source);
    ~PipeFeed();
    PipeFeed (const PipeFeed&) = delete;
    PipeFeed& operator= (const PipeFeed&) = delete;

    int descriptor() const { return readEnd_; }
    // Why the source stopped before its end; empty when it ended.
    std::string error() const;

private:
    void run (std::string prefix);
    int source_, readEnd_ = -1, writeEnd_ = -1, stop_[2] = { -1, -1 };
    mutable std::mutex mutex_;
    std::string error_;
    std::thread thread_;
};

class HeadWindow
{
public:
    // `prefix` holds the stream's first bytes, already read from `source`.
    HeadWindow (std::string prefix, int source);

    SF_VIRTUAL_IO io;
    const std::string& error() const { return error_; }

private:
    // Reads until the window reaches `end` or the stream ends.
    void fill (sf_count_t end);
    int source_;
    std::vector<char> bytes_; // the stream from `base_` on
    sf_count_t base_ = 0, position_ = 0;
    bool ended_ = false;
    std::string error_;
};
} // namespace soundfile

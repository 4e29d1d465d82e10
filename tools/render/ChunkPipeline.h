#pragma once

// Decoding the next chunk of a file and encoding the last one overlap the
// engine's work on this one: with a core to spare, a render takes little
// longer than the engine alone. The engine still sees every chunk in order,
// on the caller's thread, so the output is the same bytes as without it.

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SoundFile.h"

class ChunkPipeline
{
public:
    struct Chunk
    {
        std::vector<float> samples; // interleaved; room for any channel count used
        int64_t frames = 0;
    };

    // `room` floats per chunk, at most `frames` frames read at a time.
    ChunkPipeline (soundfile::Reader& reader, soundfile::Writer& writer, int64_t frames, size_t room) : reader_ (reader), writer_ (writer), frames_ (frames)
    {
        for (int i = 0; i < 4; ++i)
            free_.push_back (std::make_unique<Chunk> (Chunk { std::vector<float> (room), 0 }));
        readThread_ = std::thread ([this] { readAll(); });
        writeThread_ = std::thread ([this] { writeAll(); });
    }

    ~ChunkPipeline()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        readThread_.join();
        writeThread_.join();
    }

    // What stopped the reading or the writing, and which of the two it was.
    struct Failure : std::runtime_error
    {
        Failure (const std::string& what, bool readingIn) : std::runtime_error (what), reading (readingIn) {}
        bool reading;
    };

    ChunkPipeline (const ChunkPipeline&) = delete;
    ChunkPipeline& operator= (const ChunkPipeline&) = delete;

    // The next chunk in file order, or nullptr at the end of the file.
    // Throws Failure once the reading or the writing has stopped.
    std::unique_ptr<Chunk> next()
    {
        std::unique_lock<std::mutex> lock (mutex_);
        changed_.wait (lock, [this] { return ! read_.empty() || readDone_ || failure_; });
        if (failure_)
            std::rethrow_exception (failure_);
        if (read_.empty())
            return nullptr;
        auto chunk = std::move (read_.front());
        read_.pop_front();
        return chunk;
    }

    // Hands a processed chunk, `frames` frames of the writer's channels, on.
    void write (std::unique_ptr<Chunk> chunk)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex_);
            toWrite_.push_back (std::move (chunk));
        }
        changed_.notify_all();
    }

    // Waits until every chunk handed on is written; throws Failure.
    void finish()
    {
        std::unique_lock<std::mutex> lock (mutex_);
        writeDone_ = true;
        changed_.notify_all();
        changed_.wait (lock, [this] { return (toWrite_.empty() && ! writing_) || failure_; });
        if (failure_)
            std::rethrow_exception (failure_);
    }

private:
    void readAll()
    {
        for (;;)
        {
            std::unique_ptr<Chunk> chunk;
            {
                std::unique_lock<std::mutex> lock (mutex_);
                changed_.wait (lock, [this] { return ! free_.empty() || stopping_ || failure_; });
                if (stopping_ || failure_)
                    return;
                chunk = std::move (free_.front());
                free_.pop_front();
            }
            bool end = false;
            try
            {
                chunk->frames = reader_.read (chunk->samples.data(), frames_);
                end = chunk->frames == 0;
            }
            catch (const std::exception& e)
            {
                fail (e.what(), true);
                return;
            }
            {
                const std::lock_guard<std::mutex> lock (mutex_);
                if (end)
                    readDone_ = true;
                else
                    read_.push_back (std::move (chunk));
            }
            changed_.notify_all();
            if (end)
                return;
        }
    }

    void writeAll()
    {
        for (;;)
        {
            std::unique_ptr<Chunk> chunk;
            {
                std::unique_lock<std::mutex> lock (mutex_);
                changed_.wait (lock, [this] { return ! toWrite_.empty() || writeDone_ || stopping_ || failure_; });
                // finish() finds the queue empty and this thread idle.
                if (stopping_ || failure_ || toWrite_.empty())
                    return;
                chunk = std::move (toWrite_.front());
                toWrite_.pop_front();
                writing_ = true;
            }
            try
            {
                writer_.write (chunk->samples.data(), chunk->frames);
            }
            catch (const std::exception& e)
            {
                fail (e.what(), false);
                return;
            }
            {
                const std::lock_guard<std::mutex> lock (mutex_);
                writing_ = false;
                free_.push_back (std::move (chunk));
            }
            changed_.notify_all();
        }
    }

    void fail (const std::string& what, bool reading)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex_);
            if (! failure_)
                failure_ = std::make_exception_ptr (Failure (what, reading));
        }
        changed_.notify_all();
    }

    soundfile::Reader& reader_;
    soundfile::Writer& writer_;
    const int64_t frames_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Chunk>> free_, read_, toWrite_;
    bool readDone_ = false, writeDone_ = false, writing_ = false, stopping_ = false;
    std::exception_ptr failure_;
    std::thread readThread_, writeThread_;
};

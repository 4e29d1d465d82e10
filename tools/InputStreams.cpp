/*
 * Feeds libsndfile from a stream that cannot seek, in one of two ways. A PipeFeed runs a thread
 * that sends the already-read prefix and then everything from the source into one end of a socket
 * pair; the reader takes the other end. Its destructor wakes that thread through a stop pipe,
 * joins it, and only then closes the descriptors. A HeadWindow answers libsndfile's virtual I/O
 * calls from a growing byte buffer. It reads more from the source on demand and drops bytes far
 * behind the read position.
 */
#include "InputStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FileError.h"

namespace soundfile
{
PipeFeed::PipeFeed (std::string prefix, int source) : source_ (source)
{
    int ends[2];
    // Uses a socket pair rather than a pipe, so the sender can pass MSG_NOSIGNAL and the
    // destructor can shut the reader's end down.
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || ::pipe2 (stop_, O_CLOEXEC) != 0)
        throw Error (std::strerror (errno));
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // The thread is started last, once every descriptor it uses exists.
    thread_ = std::thread ([this, p = std::move (prefix)]() mutable { run (std::move (p)); });
}

PipeFeed::~PipeFeed()
{
    // The reader is done: a feed blocked on either side wakes and stops.
    const char stop = 1;
    [[maybe_unused]] const auto told = ::write (stop_[1], &stop, 1);
    ::shutdown (readEnd_, SHUT_RDWR);
    // Joined before the descriptors are closed, so the thread never touches a closed or reused
    // descriptor.
    thread_.join();
    for (int fd : { readEnd_, writeEnd_, stop_[0], stop_[1] })
        ::close (fd);
}

std::string PipeFeed::error() const
{
    const std::lock_guard<std::mutex> lock (mutex_);
    return error_;
}

void PipeFeed::run (std::string prefix)
{
    // Sized at 64 KiB, or the prefix's size if that is larger, so the prefix fits whole.
    std::vector<char> buffer (std::max<size_t> (1 << 16, prefix.size()));
    std::copy (prefix.begin(), prefix.end(), buffer.begin());
    size_t held = prefix.size();
    for (bool ended = false; ! ended || held > 0;)
    {
        if (held == 0)
        {
            pollfd wait[2] = { { source_, POLLIN, 0 }, { stop_[0], POLLIN, 0 } };
            if (::poll (wait, 2, -1) < 0 && errno != EINTR)
                break;
            // A stop request wins over pending data.
            if (wait[1].revents != 0)
                break;
            if (wait[0].revents == 0)
                continue;
            const auto n = ::read (source_, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                const std::lock_guard<std::mutex> lock (mutex_);
                error_ = std::strerror (errno);
            }
            // End of file and a read error both end the feed; only the error is recorded.
            ended = n <= 0;
            held = n > 0 ? (size_t) n : 0;
            continue;
        }
        // MSG_NOSIGNAL: a reader that stopped early is no broken pipe.
        const auto sent = ::send (writeEnd_, buffer.data(), held, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // The reader has shut down or gone away, so nothing more can be sent.
        if (sent <= 0)
            break;
        // A partial send leaves the rest at the front of the buffer for the next try.
        std::memmove (buffer.data(), buffer.data() + sent, held - (size_t) sent);
        held -= (size_t) sent;
    }
    ::shutdown (writeEnd_, SHUT_WR);
}

HeadWindow::HeadWindow (std::string prefix, int source) : source_ (source), bytes_ (prefix.begin(), prefix.end())
{
    io.get_filelen = [] (void*) -> sf_count_t { return SF_COUNT_MAX; }; // unknown until the end
    io.seek = [] (sf_count_t offset, int whence, void* u) -> sf_count_t {
        auto& w = *static_cast<HeadWindow*> (u);
        if (whence == SEEK_END)
            return -1;
        const auto to = seekTarget (whence == SEEK_CUR ? w.position_ : 0, offset);
        // Bytes before base_ have been dropped, so seeks there fail. Seeks ahead succeed, and the
        // bytes are read through later by fill.
        if (to < w.base_)
            return -1;
        w.position_ = to;
        return to;
    };
    io.read = [] (void* to, sf_count_t count, void* u) -> sf_count_t {
        auto& w = *static_cast<HeadWindow*> (u);
        w.fill (advanced (w.position_, count));
        // Zero when the position is past the buffered end, as at the end of the stream.
        const auto available = std::max<sf_count_t> (0, w.base_ + (sf_count_t) w.bytes_.size() - w.position_);
        const auto n = std::min (count, available);
        if (n > 0)
            std::memcpy (to, w.bytes_.data() + (w.position_ - w.base_), (size_t) n);
        w.position_ += n;
        return n;
    };
    io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [] (void* u) -> sf_count_t { return static_cast<HeadWindow*> (u)->position_; };
}

void HeadWindow::fill (sf_count_t end)
{
    // A megabyte behind the reader is kept for its look back; the rest goes,
    // also while a seek far ahead is read through.
    constexpr sf_count_t keep = 1 << 20;
    while (! ended_ && base_ + (sf_count_t) bytes_.size() < end)
    {
        // Counts the bytes already passed, only up to what is buffered. Past 2 MiB, all but the
        // last 1 MiB are dropped. With the position at base_ + 3 MiB, 2 MiB are erased and base_
        // moves on by 2 MiB, so trimming happens about once per megabyte passed.
        const auto behind = std::min (position_, base_ + (sf_count_t) bytes_.size()) - base_;
        if (behind > 2 * keep)
        {
            bytes_.erase (bytes_.begin(), bytes_.begin() + (behind - keep));
            base_ += behind - keep;
        }
        char chunk[1 << 16];
        const auto n = ::read (source_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error_ = std::strerror (errno);
        if (n <= 0)
            ended_ = true;
        else
            bytes_.insert (bytes_.end(), chunk, chunk + n);
    }
}
} // namespace soundfile

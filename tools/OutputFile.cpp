#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace soundfile
{
namespace
{
std::string systemError() { return std::strerror (errno); }

// The files a signal must not leave behind, one slot per output being
// written (a batch writes one per render at once). Fixed buffers, because the
// handler may only read them and call unlink; a slot's flag says its name is
// whole.
constexpr int pendingSlots = 1024;
char pendingFiles[pendingSlots][PATH_MAX];
std::atomic<bool> pendingSet[pendingSlots];
std::atomic<bool> pendingTaken[pendingSlots];

void removePendingFilesAndDie (int sig)
{
    for (int i = 0; i < pendingSlots; ++i)
        if (pendingSet[i].load())
            ::unlink (pendingFiles[i]);
    ::signal (sig, SIG_DFL);
    ::raise (sig);
}

// The slot that now holds `path`, or -1 when all are in use (the file is then
// still removed on every other way out).
int addPendingFile (const std::string& path)
{
    for (int i = 0; i < pendingSlots; ++i)
        if (! pendingTaken[i].exchange (true))
        {
            std::snprintf (pendingFiles[i], sizeof pendingFiles[i], "%s", path.c_str());
            pendingSet[i].store (true);
            return i;
        }
    return -1;
}

void removePendingFile (int& slot)
{
    if (slot < 0)
        return;
    pendingSet[slot].store (false);
    pendingTaken[slot].store (false);
    slot = -1;
}

// The permissions a new file gets; reading the mask means setting it, so
// it is read once, before any render runs on another thread.
mode_t newFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask (0);
        ::umask (mask);
        return (mode_t) (0666 & ~mask);
    }();
    return mode;
}
} // namespace

bool fileIdOf (const std::string& path, bool forOutput, FileId& id)
{
    struct stat s
    {
    };
    const int found = path == standardStream ? ::fstat (forOutput ? STDOUT_FILENO : STDIN_FILENO, &s) : ::stat (path.c_str(), &s);
    if (found != 0)
        return false;
    id = { s.st_dev, s.st_ino };
    return true;
}

OutputFile::OutputFile (const std::string& path) : path_ (path)
{
    if (path == standardStream)
    {
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat old
    {
    };
    const bool exists = ::stat (path.c_str(), &old) == 0;
    if (exists && S_ISDIR (old.st_mode))
        throw Error ("it is a folder");
    if (exists && ! S_ISREG (old.st_mode))
    {
        // A FIFO waits here for its reader, as every writer to one does.
        fd_ = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw Error (systemError());
        ownsDescriptor_ = true;
        return;
    }

    // Beside the final name, so the rename cannot cross file systems.
    const std::filesystem::path final (path);
    const auto folder = final.parent_path().empty() ? std::filesystem::path (".") : final.parent_path();
    auto pattern = (folder / ("." + final.filename().string() + ".partXXXXXX")).string();
    const mode_t mode = exists ? (old.st_mode & 07777) : newFileMode();
    fd_ = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw Error (systemError());
    temp_ = pattern;
    ownsDescriptor_ = seekable_ = true;
    pendingSlot_ = addPendingFile (temp_);
    // The owner is kept where the system allows (root); the permissions always.
    const bool owned = ! exists || ::fchown (fd_, old.st_uid, old.st_gid) == 0 || errno == EPERM;
    if (! owned || ::fchmod (fd_, mode) != 0)
    {
        const auto why = systemError();
        ::close (fd_);
        ::unlink (temp_.c_str());
        removePendingFile (pendingSlot_);
        throw Error (why);
    }
}

OutputFile::~OutputFile()
{
    if (ownsDescriptor_ && fd_ >= 0)
        ::close (fd_);
    if (! temp_.empty())
    {
        ::unlink (temp_.c_str());
        removePendingFile (pendingSlot_);
    }
}

void OutputFile::write (const void* data, size_t size)
{
    const auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error (n < 0 ? systemError() : "the output takes no more");
        p += n;
        size -= (size_t) n;
    }
}

void OutputFile::commit()
{
    if (temp_.empty())
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close (fd) != 0)
        throw Error (systemError());
    if (std::rename (temp_.c_str(), path_.c_str()) != 0)
        throw Error (systemError());
    temp_.clear();
    removePendingFile (pendingSlot_);
}

int temporaryFile()
{
    const char* folder = std::getenv ("TMPDIR");
    std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int fd = ::open (dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        auto pattern = dir + "/vantor-render.XXXXXX";
        fd = ::mkostemp (pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink (pattern.c_str());
    }
    if (fd < 0)
        throw Error ("cannot make a temporary file in " + dir + ": " + std::strerror (errno));
    return fd;
}

void removeOutputsOnSignals()
{
    newFileMode();
    // SIGPIPE: a reader that went away; SIGXFSZ: the file size limit.
    for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ })
    {
        struct sigaction current
        {
        };
        if (::sigaction (sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler
        {
        };
        handler.sa_handler = removePendingFilesAndDie;
        sigemptyset (&handler.sa_mask);
        ::sigaction (sig, &handler, nullptr);
    }
}
} // namespace soundfile

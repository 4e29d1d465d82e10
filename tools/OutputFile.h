#pragma once

// Where a tool's output goes, so that nothing a user had is lost. A regular
// file (or a name not yet taken) is written beside its final name and renamed
// over it only when the output is whole, with the old file's permissions; a
// failure, an interrupting signal or a limit leaves the old file as it was
// and nothing else. A FIFO, a device or standard output cannot be renamed
// over: it is written in place, as it comes. Plain C++.

#include <string>
#include <sys/types.h>

#include "FileError.h"

namespace soundfile
{
// One file, as the system knows it: the same device and inode is the same
// file whatever names lead to it.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator== (const FileId& o) const { return device == o.device && inode == o.inode; }
};

// The file a name (or "-", for standard input or output) stands for now;
// false when there is none yet. `forOutput` picks standard output for "-".
bool fileIdOf (const std::string& path, bool forOutput, FileId& id);

class OutputFile
{
public:
    // Throws Error when the output cannot be opened or a folder is in the way.
    explicit OutputFile (const std::string& path);
    // An output not committed is removed; an output written in place stays
    // as far as it got.
    ~OutputFile();
    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    int descriptor() const { return fd_; }
    // Whether the output can seek: false for pipes, terminals and devices.
    bool seekable() const { return seekable_; }
    const std::string& path() const { return path_; }

    // All of `size` bytes at the current position; throws Error.
    void write (const void* data, size_t size);
    // Makes the output the file under its name; throws Error.
    void commit();

private:
    std::string path_, temp_;
    int fd_ = -1, pendingSlot_ = -1;
    bool seekable_ = false, ownsDescriptor_ = false;
};

// A file without a name in $TMPDIR (or /tmp), gone when closed, for what
// must be whole before it can go on. Throws Error.
int temporaryFile();

// Terminating signals remove every output not committed before the process
// dies of them, as it would have. A signal the caller ignores stays ignored
// (nohup); a write then fails with the system's reason instead.
void removeOutputsOnSignals();
} // namespace soundfile

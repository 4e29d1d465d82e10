#pragma once

// Audio files in and out through libsndfile, for the renderer: every
// container Linux audio tools exchange, with the checks a batch tool owes
// its user. Plain C++: the renderer, its tests and its fuzzer share it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace soundfile
{
// One line a person can act on; the file's name is added by the caller.
struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// "-" names standard input or output, as sox spells it.
constexpr const char* standardStream = "-";

// ---- Output formats --------------------------------------------------------
struct Format
{
    const char* extension;
    int container;   // SF_FORMAT_* major type
    int defaultBits; // 32 is float; 0 for the lossy codecs, which take no depth
    bool floatAllowed;
};

// The format a file extension (without the dot, any letter case) names, or
// nullptr. "aif" is AIFF.
const Format* formatOf (const std::string& extension);
// The extensions the renderer writes, for messages and --help.
std::string writableExtensions();
// Whether --bits may be given for a format; 0 is the format's default.
bool takesBits (const Format& format, int bits);
// The bit depths a format takes, in words ("16, 24 or 32"), empty for none.
std::string depthsOf (const Format& format);
// Why a format does not take `bits`, in one line.
std::string bitsMismatch (const Format& format, int bits);

// A whole file held in memory, for standard input and output.
struct MemoryFile;

// ---- Reading ---------------------------------------------------------------
// A file opened for reading from its start to its end. Throws Error when the
// file cannot be read, is not audio, or its header declares more audio than
// the file holds.
class Reader
{
public:
    explicit Reader (const std::string& path);
    // The whole input in memory, as given on standard input or to a fuzzer.
    explicit Reader (std::vector<char> bytes);
    ~Reader();
    Reader (const Reader&) = delete;
    Reader& operator= (const Reader&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return rate_; }
    // The frames the file declares.
    int64_t frames() const { return frames_; }

    // Up to `count` interleaved frames; fewer only at the end. Throws Error
    // when the file ends before the frames it declared.
    int64_t read (float* interleaved, int64_t count);

private:
    void open();
    void openOrClose();
    void close();
    std::unique_ptr<MemoryFile> memory_;
    void* file_ = nullptr;
    int fd_ = -1;
    int channels_ = 0, rate_ = 0;
    int64_t frames_ = 0, position_ = 0;
};

// ---- Writing ---------------------------------------------------------------
// A file written beside its final name and renamed into place by commit(), so
// a failed or interrupted render leaves nothing; to standard output the whole
// file is sent at commit(), so a failure sends nothing.
class Writer
{
public:
    // bits 0 takes the format's default.
    Writer (const std::string& path, const Format& format, int bits, int sampleRate, int channels);
    ~Writer();
    Writer (const Writer&) = delete;
    Writer& operator= (const Writer&) = delete;

    void write (const float* interleaved, int64_t count);
    void commit();
    // Samples outside -1..1 written to an integer format, which holds them at
    // full scale.
    int64_t clipped() const { return clipped_; }

private:
    std::unique_ptr<MemoryFile> memory_;
    void* file_ = nullptr;
    std::string path_, temp_;
    int channels_ = 0, pendingSlot_ = -1;
    bool integer_ = false, floatWav_ = false;
    int64_t clipped_ = 0;
};

// The number as a person writes it: whole numbers with thousands separated
// by commas, others with up to six significant digits, never an exponent.
std::string human (double value);

// Held while a reader silences standard error, which is the whole process's:
// whoever writes to it from another thread takes it too, so that no message
// is lost in the silence.
std::mutex& standardErrorLock();
} // namespace soundfile

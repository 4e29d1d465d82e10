#pragma once

// Audio files in and out through libsndfile, for the renderer: every
// container Linux audio tools exchange, with the checks a batch tool owes
// its user. Plain C++: the renderer, its tests and its fuzzer share it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FileError.h"
#include "OutputFile.h"

namespace soundfile
{

// The text in lower case, letter by letter in ASCII, as extensions and
// option values are compared.
std::string lower (std::string s);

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

// ---- Reading ---------------------------------------------------------------
// What a take carries besides its audio that an importer lines the double up
// by: the broadcast extension (with its time reference) and the iXML chunk,
// each as the chunk's bytes, empty when absent.
struct Metadata
{
    std::vector<char> bext, ixml;
};

struct Stream;

// The most of an MP3 from a pipe held while it arrives: 2 GiB, some twelve
// hours at 320 kbit/s.
constexpr int64_t maxHeldStreamBytes = (int64_t) 2 << 30;

// A file read from its start to its end. The length is what decodes: a
// container's firm promise (a PCM chunk's size, RF64's ds64, CAF's data
// size, a FLAC STREAMINFO count, an MP3 Xing/Info frame count) must be kept,
// while a streaming writer's placeholder (0x7FFFF000, 0xFFFFFFFF, a zero
// count) or an MP3 without a frame count reads until the decoder ends.
// Throws Error when the file cannot be read, is not audio, or holds less
// than it promised.
class Reader
{
public:
    // A file, or "-" for standard input, read as it arrives when it is a
    // pipe: WAV, AIFF, AU, W64, FLAC, CAF, RF64, Ogg and MP3 stream. A
    // stream is told by its first bytes, and one that begins as none of them
    // is refused there. Nothing read from a pipe grows without bound: the
    // others are read as they arrive in bounded memory, and an MP3, which
    // the decoder must have whole, is held in a temporary file of at most
    // maxHeldStreamBytes.
    explicit Reader (const std::string& path);
    // The whole input in memory, as a fuzzer gives it.
    explicit Reader (std::vector<char> bytes);
    ~Reader();
    Reader (const Reader&) = delete;
    Reader& operator= (const Reader&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return rate_; }
    // The frames the file holds, when it promised them.
    std::optional<int64_t> frames() const;
    const Metadata& metadata() const { return metadata_; }

    // Up to `count` interleaved frames; fewer only at the end. Throws Error
    // when the file ends before the frames it promised, or the decoder
    // fails.
    int64_t read (float* interleaved, int64_t count);

private:
    void openFile (int fd);
    void openStream (int fd);
    void openPipe (int fd);
    void openVirtual();
    void takeInfo (bool placeholdersMeanUnknown);
    void checkDeclaredLength();
    void readMetadata();
    void close();
    std::unique_ptr<Stream> stream_;
    void* file_ = nullptr;
    int fd_ = -1;
    int channels_ = 0, rate_ = 0;
    int64_t frames_ = 0, position_ = 0;
    bool firm_ = true;
    Metadata metadata_;
};

// ---- Writing ---------------------------------------------------------------
// How integer output reaches its word length.
enum class Rounding
{
    dither, // triangular dither of one step either side, then to the nearest step
    nearest // to the nearest step
};

struct WriteSettings
{
    const Format* format = nullptr;
    int bits = 0; // 0 takes the format's default
    int sampleRate = 0, channels = 1;
    // The frames to come, when known ahead: a WAV that would pass 4 GiB is
    // then written as RF64, and a stream's header states its length.
    std::optional<int64_t> frames;
    Rounding rounding = Rounding::dither;
    uint32_t ditherSeed = 1; // the same seed, the same dither
    Metadata metadata;       // kept in WAV and RF64
};

// The largest audio payload of a container with 32-bit sizes (WAV, AIFF),
// leaving room for any header.
constexpr int64_t maxPayloadOf32BitContainer = 0xFFFFFFFFLL - (1 << 20);

struct Sink;

// An output written through an OutputFile: renamed into place by commit(),
// or, to a pipe or device, sent as it is written. WAV, FLAC, Ogg and Opus
// stream; W64, AIFF and CAF write their header last, so to a pipe they are
// written to a temporary file first and sent at commit().
class Writer
{
public:
    Writer (const std::string& path, const WriteSettings& settings);
    ~Writer();
    Writer (const Writer&) = delete;
    Writer& operator= (const Writer&) = delete;

    void write (const float* interleaved, int64_t count);
    void commit();
    // Samples outside -1..1 written to an integer format, which holds them at
    // full scale.
    int64_t clipped() const { return clipped_; }
    // Whether the output became RF64 to hold more than 4 GiB.
    bool rf64() const { return rf64_; }

private:
    void writeIntegers (const float* interleaved, int64_t count);
    OutputFile out_;
    std::unique_ptr<Sink> sink_;
    void* file_ = nullptr;
    WriteSettings settings_;
    int bits_ = 0;
    bool integer_ = false, floatWav_ = false, rf64_ = false;
    int64_t clipped_ = 0, payloadLimit_ = 0, payload_ = 0;
    int bytesPerFrame_ = 0;
    uint64_t dither_ = 0;
    std::vector<int32_t> words_;
};

// The number as a person writes it: whole numbers with thousands separated
// by commas, others with up to six significant digits, never an exponent.
std::string human (double value);

// Held while a reader silences standard error, which is the whole process's:
// whoever writes to it from another thread takes it too, so that no message
// is lost in the silence.
std::mutex& standardErrorLock();
} // namespace soundfile

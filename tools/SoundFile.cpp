#include "SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace soundfile
{
namespace
{
constexpr Format formats[] = {
    { "wav", SF_FORMAT_WAV, 32, true },    { "w64", SF_FORMAT_W64, 32, true }, { "aiff", SF_FORMAT_AIFF, 32, true }, { "caf", SF_FORMAT_CAF, 32, true },
    { "flac", SF_FORMAT_FLAC, 24, false }, { "ogg", SF_FORMAT_OGG, 0, false }, { "opus", SF_FORMAT_OGG, 0, false },
};

std::string lower (std::string s)
{
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return s;
}

SNDFILE* handle (void* p) { return static_cast<SNDFILE*> (p); }

// libsndfile's words without its "Error : " or "System error : " prefix.
std::string reason (const char* text)
{
    const std::string s = text;
    const auto colon = s.find (" : ");
    auto r = colon != std::string::npos && colon < 13 ? s.substr (colon + 3) : s;
    while (! r.empty() && (r.back() == '.' || r.back() == '\n'))
        r.pop_back();
    return r;
}

// A growable byte array behind libsndfile's virtual I/O, for standard input
// and output, which cannot seek.
struct Bytes
{
    std::vector<char> data;
    sf_count_t position = 0;

    static SF_VIRTUAL_IO io()
    {
        SF_VIRTUAL_IO v {};
        v.get_filelen = [] (void* u) -> sf_count_t { return (sf_count_t) self (u).data.size(); };
        v.seek = [] (sf_count_t offset, int whence, void* u) -> sf_count_t {
            auto& b = self (u);
            const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? b.position : (sf_count_t) b.data.size();
            if (offset < -base)
                return -1;
            b.position = base + offset;
            return b.position;
        };
        v.read = [] (void* to, sf_count_t count, void* u) -> sf_count_t {
            auto& b = self (u);
            const auto available = std::max<sf_count_t> (0, (sf_count_t) b.data.size() - b.position);
            const auto n = std::min (count, available);
            if (n > 0)
                std::memcpy (to, b.data.data() + b.position, (size_t) n);
            b.position += n;
            return n;
        };
        v.write = [] (const void* from, sf_count_t count, void* u) -> sf_count_t {
            auto& b = self (u);
            if ((sf_count_t) b.data.size() < b.position + count)
                b.data.resize ((size_t) (b.position + count));
            std::memcpy (b.data.data() + b.position, from, (size_t) count);
            b.position += count;
            return count;
        };
        v.tell = [] (void* u) -> sf_count_t { return self (u).position; };
        return v;
    }

    static Bytes& self (void* u) { return *static_cast<Bytes*> (u); }
};

int bytesPerFrameOf (int format, int channels)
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
            return 0; // compressed: no fixed size
    }
}

// libsndfile reads a header whose audio chunk runs past the end of the file
// as far as the file goes, and says so only in its log, as in
// "data : 529200 (should be 10)". The bytes the header declares beyond the
// file; 0 when it declares none, or a streaming writer's placeholder length.
int64_t bytesDeclaredBeyondEnd (SNDFILE* file)
{
    std::vector<char> log (1 << 15);
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size());
    std::istringstream lines (log.data());
    for (std::string line; std::getline (lines, line);)
    {
        // The chunk that holds the audio: WAV's "data", AIFF's "SSND", and the
        // whole file in W64's "riff".
        const auto start = line.find_first_not_of (' ');
        if (start == std::string::npos)
            continue;
        const auto name = line.substr (start, line.find (' ', start) - start);
        if (name != "data" && name != "SSND" && name != "riff")
            continue;
        long long declared = 0, actual = 0;
        if (std::sscanf (line.c_str() + start + name.size(), " : %lld (should be %lld)", &declared, &actual) != 2)
            continue;
        if (declared > actual && declared != 0xFFFFFFFFLL && declared != 0x7FFFFFFFLL)
            return declared - actual;
    }
    return 0;
}

std::string damaged (int64_t declared, int64_t held)
{
    return "damaged: it declares " + human ((double) declared) + " frames but holds " + human ((double) held);
}

// libsndfile writes a float WAV's format chunk in 16 bytes, without the
// extension size every format but integer PCM carries, and readers such as
// sox warn about it. Its header pads the audio to an aligned offset with a
// "PAD " chunk after "fact", so the format chunk can take the two bytes from
// the padding and the audio stays where it is. A header laid out otherwise
// is left alone.
void addFloatWavExtensionSize (unsigned char* h, size_t size)
{
    auto u32 = [&] (size_t at) { return (uint32_t) (h[at] | h[at + 1] << 8 | h[at + 2] << 16 | (uint32_t) h[at + 3] << 24); };
    auto is = [&] (size_t at, const char* id) { return std::memcmp (h + at, id, 4) == 0; };
    if (size < 56 || ! is (0, "RIFF") || ! is (8, "WAVE") || ! is (12, "fmt ") || u32 (16) != 16 || h[20] != 3 || h[21] != 0 || ! is (36, "fact") ||
        u32 (40) != 4 || ! is (48, "PAD ") || u32 (52) < 2 || u32 (52) % 2 != 0)
        return;
    const uint32_t padding = u32 (52) - 2;
    unsigned char fact[12];
    std::memcpy (fact, h + 36, sizeof fact);
    h[16] = 18;
    h[36] = h[37] = 0; // the extension size: no extension
    std::memcpy (h + 38, fact, sizeof fact);
    std::memcpy (h + 50, "PAD ", 4);
    for (int i = 0; i < 4; ++i)
        h[54 + i] = (unsigned char) (padding >> (8 * i));
    if (size > 58)
        std::memset (h + 58, 0, std::min<size_t> (padding, size - 58));
}

// The MP3 decoder under libsndfile writes its own remarks to standard error
// while it opens a file ("Xing stream size off by more than 1%"); the
// renderer's messages are its own, one line each, and the frames are
// checked anyway.
class QuietStandardError
{
public:
    QuietStandardError() : lock_ (standardErrorLock()), saved_ (::dup (STDERR_FILENO))
    {
        const int null = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2 (null, STDERR_FILENO);
        if (null >= 0)
            ::close (null);
    }
    ~QuietStandardError()
    {
        if (saved_ >= 0)
        {
            ::dup2 (saved_, STDERR_FILENO);
            ::close (saved_);
        }
    }
    QuietStandardError (const QuietStandardError&) = delete;
    QuietStandardError& operator= (const QuietStandardError&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    int saved_;
};

// The files a signal must not leave behind, one slot per file being written
// (a batch writes one per render at once). Fixed buffers, because the handler
// may only read them and call unlink; a slot's flag says its name is whole.
constexpr int pendingSlots = 1024;
char pendingFiles[pendingSlots][PATH_MAX];
std::atomic<bool> pendingSet[pendingSlots];
std::atomic<bool> pendingTaken[pendingSlots];

void removePendingFilesAndDie (int sig)
{
    for (int i = 0; i < pendingSlots; ++i)
        if (pendingSet[i].load())
            ::unlink (pendingFiles[i]);
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}

// The slot that now holds `path`, or -1 when all are in use (the file is then
// still removed on every other way out).
int addPendingFile (const std::string& path)
{
    static const bool installed = [] {
        for (int sig : { SIGINT, SIGTERM, SIGHUP })
            std::signal (sig, removePendingFilesAndDie);
        return true;
    }();
    (void) installed;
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
} // namespace

std::mutex& standardErrorLock()
{
    static std::mutex lock;
    return lock;
}

const Format* formatOf (const std::string& extension)
{
    const auto e = lower (extension) == "aif" ? std::string ("aiff") : lower (extension);
    for (const auto& f : formats)
        if (e == f.extension)
            return &f;
    return nullptr;
}

std::string writableExtensions()
{
    std::string s;
    for (const auto& f : formats)
        s += (s.empty() ? "" : ", ") + std::string (f.extension);
    return s;
}

bool takesBits (const Format& format, int bits)
{
    if (format.defaultBits == 0)
        return bits == 0;
    return bits == 0 || bits == 16 || bits == 24 || (bits == 32 && format.floatAllowed);
}

std::string depthsOf (const Format& format)
{
    if (format.defaultBits == 0)
        return {};
    return format.floatAllowed ? "16, 24 or 32" : "16 or 24";
}

std::string bitsMismatch (const Format& format, int bits)
{
    const auto depths = depthsOf (format);
    return "." + std::string (format.extension) + " files take " + (depths.empty() ? "no bit depth" : depths + " bits") + ", not " + human (bits);
}

struct MemoryFile
{
    Bytes bytes;
    SF_VIRTUAL_IO io = Bytes::io();
};

// ---- Reader ----------------------------------------------------------------

Reader::Reader (const std::string& path)
{
    if (path == standardStream)
    {
        std::vector<char> bytes;
        char chunk[1 << 16];
        for (size_t n; (n = std::fread (chunk, 1, sizeof chunk, stdin)) > 0;)
            bytes.insert (bytes.end(), chunk, chunk + n);
        if (std::ferror (stdin))
            throw Error (std::string ("cannot read standard input: ") + std::strerror (errno));
        memory_ = std::make_unique<MemoryFile>();
        memory_->bytes.data = std::move (bytes);
        openOrClose();
        return;
    }

    // Opened here, so the system's own reason reaches the user.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error (errno == ENOENT ? "no such file" : std::strerror (errno));
    struct stat status
    {
    };
    if (::fstat (fd, &status) != 0 || S_ISDIR (status.st_mode))
    {
        ::close (fd);
        throw Error ("it is a folder");
    }
    if (S_ISREG (status.st_mode) && status.st_size == 0)
    {
        ::close (fd);
        throw Error ("it is empty");
    }
    SF_INFO info {};
    {
        const QuietStandardError quiet;
        // The descriptor stays ours, whether libsndfile opens the file or not.
        file_ = sf_open_fd (fd, SFM_READ, &info, SF_FALSE);
    }
    if (file_ == nullptr)
    {
        const std::string why = sf_strerror (nullptr);
        ::close (fd);
        // "System error : ..." for what the system refused; libsndfile's
        // own words for what it could not make sense of.
        throw Error (why.rfind ("System error", 0) == 0 ? reason (why.c_str()) : "unknown or unreadable audio format");
    }
    fd_ = fd;
    channels_ = info.channels;
    rate_ = info.samplerate;
    frames_ = info.frames;
    openOrClose();
}

Reader::Reader (std::vector<char> bytes)
{
    memory_ = std::make_unique<MemoryFile>();
    memory_->bytes.data = std::move (bytes);
    openOrClose();
}

void Reader::open()
{
    if (memory_ != nullptr)
    {
        if (memory_->bytes.data.empty())
            throw Error ("it is empty");
        SF_INFO info {};
        {
            const QuietStandardError quiet;
            file_ = sf_open_virtual (&memory_->io, SFM_READ, &info, &memory_->bytes);
        }
        if (file_ == nullptr)
            throw Error ("unknown or unreadable audio format");
        channels_ = info.channels;
        rate_ = info.samplerate;
        frames_ = info.frames;
    }
    if (channels_ < 1 || rate_ < 1 || frames_ < 0)
        throw Error ("unknown or unreadable audio format");

    if (const auto beyond = bytesDeclaredBeyondEnd (handle (file_)); beyond > 0)
    {
        SF_INFO info {};
        sf_command (handle (file_), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
        const int frameBytes = bytesPerFrameOf (info.format, channels_);
        if (frameBytes == 0)
            throw Error ("damaged: its header declares more audio than the file holds");
        throw Error (damaged (frames_ + (beyond + frameBytes - 1) / frameBytes, frames_));
    }
}

Reader::~Reader() { close(); }

void Reader::close()
{
    if (file_ != nullptr)
        sf_close (handle (file_));
    if (fd_ >= 0)
        ::close (fd_);
    file_ = nullptr;
    fd_ = -1;
}

void Reader::openOrClose()
{
    // A constructor that throws runs no destructor.
    try
    {
        open();
    }
    catch (...)
    {
        close();
        throw;
    }
}

int64_t Reader::read (float* interleaved, int64_t count)
{
    const auto wanted = std::min (count, frames_ - position_);
    if (wanted <= 0)
        return 0;
    const auto n = sf_readf_float (handle (file_), interleaved, wanted);
    position_ += std::max<int64_t> (0, n);
    if (n < wanted)
    {
        const auto why = sf_error (handle (file_)) != SF_ERR_NO_ERROR ? " (" + reason (sf_strerror (handle (file_))) + ")" : std::string();
        throw Error (damaged (frames_, position_) + why);
    }
    return n;
}

// ---- Writer ----------------------------------------------------------------

Writer::Writer (const std::string& path, const Format& format, int bits, int sampleRate, int channels) : path_ (path), channels_ (channels)
{
    if (bits == 0)
        bits = format.defaultBits;
    if (! takesBits (format, bits))
        throw Error (bitsMismatch (format, bits));
    int subtype = std::string (format.extension) == "opus" ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS;
    if (format.defaultBits != 0)
    {
        subtype = bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
        integer_ = bits != 32;
    }

    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format.container | subtype;
    if (! sf_format_check (&info))
        throw Error ("." + std::string (format.extension) + " cannot hold " + human (channels) + " channel(s) at " + human (sampleRate) + " Hz");

    if (path == standardStream)
    {
        memory_ = std::make_unique<MemoryFile>();
        file_ = sf_open_virtual (&memory_->io, SFM_WRITE, &info, &memory_->bytes);
    }
    else
    {
        // Beside the final name, so the rename cannot cross file systems.
        const std::filesystem::path final (path);
        std::random_device random;
        temp_ = (final.parent_path() / ("." + final.filename().string() + ".part" + std::to_string (random()))).string();
        pendingSlot_ = addPendingFile (temp_);
        file_ = sf_open (temp_.c_str(), SFM_WRITE, &info);
    }
    if (file_ == nullptr)
    {
        const auto why = reason (sf_strerror (nullptr));
        // libsndfile may have created the file before refusing the format.
        if (! temp_.empty())
            ::unlink (temp_.c_str());
        removePendingFile (pendingSlot_);
        throw Error (why);
    }
    floatWav_ = format.container == SF_FORMAT_WAV && subtype == SF_FORMAT_FLOAT;
    // The same render makes the same bytes: the PEAK chunk holds the time.
    sf_command (handle (file_), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command (handle (file_), SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

Writer::~Writer()
{
    if (file_ != nullptr)
        sf_close (handle (file_));
    if (! temp_.empty())
    {
        ::unlink (temp_.c_str());
        removePendingFile (pendingSlot_);
    }
}

void Writer::write (const float* interleaved, int64_t count)
{
    if (integer_)
        for (int64_t i = 0; i < count * channels_; ++i)
            clipped_ += std::abs (interleaved[i]) > 1.0f;
    if (sf_writef_float (handle (file_), interleaved, count) != count)
        throw Error (reason (sf_strerror (handle (file_))));
}

void Writer::commit()
{
    const int closed = sf_close (handle (file_));
    file_ = nullptr;
    if (closed != 0)
        throw Error (reason (sf_error_number (closed)));

    if (floatWav_)
    {
        if (memory_ != nullptr)
            addFloatWavExtensionSize (reinterpret_cast<unsigned char*> (memory_->bytes.data.data()), memory_->bytes.data.size());
        else if (auto* f = std::fopen (temp_.c_str(), "r+b"))
        {
            unsigned char header[64];
            const auto n = std::fread (header, 1, sizeof header, f);
            addFloatWavExtensionSize (header, n);
            const bool written = std::fseek (f, 0, SEEK_SET) == 0 && std::fwrite (header, 1, n, f) == n;
            if (std::fclose (f) != 0 || ! written)
                throw Error (std::strerror (errno));
        }
    }

    if (memory_ != nullptr)
    {
        const auto& d = memory_->bytes.data;
        if (std::fwrite (d.data(), 1, d.size(), stdout) != d.size() || std::fflush (stdout) != 0)
            throw Error (std::strerror (errno));
        return;
    }
    if (std::rename (temp_.c_str(), path_.c_str()) != 0)
        throw Error (std::strerror (errno));
    temp_.clear();
    removePendingFile (pendingSlot_);
}

std::string human (double value)
{
    if (! std::isfinite (value))
        return value != value ? "NaN" : value > 0 ? "infinity" : "minus infinity";
    if (value == std::floor (value) && std::abs (value) < 1e15)
    {
        auto digits = std::to_string ((long long) std::abs (value));
        for (auto i = (long) digits.size() - 3; i > 0; i -= 3)
            digits.insert ((size_t) i, ",");
        return (value < 0 ? "-" : "") + digits;
    }
    char text[64];
    std::snprintf (text, sizeof text, "%.6f", value);
    std::string s (text);
    // Six significant digits, then no trailing zeros.
    const auto firstDigit = s.find_first_not_of ("-0.");
    if (firstDigit != std::string::npos)
    {
        const auto point = s.find ('.');
        auto keep = firstDigit;
        for (int significant = 0; keep < s.size() && significant < 6; ++keep)
            significant += s[keep] != '.';
        if (keep > point)
            s.resize (std::max (keep, point + 1));
    }
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}
} // namespace soundfile

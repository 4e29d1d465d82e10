#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InputStreams.h"
#include "LibSndfile.h"
#include "SoundFile.h"

// Where the sanitizers' runtime writes its reports; present only in a build
// with a sanitizer.
extern "C" void __sanitizer_set_report_fd (void* fd) __attribute__ ((weak));

namespace soundfile
{
using detail::handle;
using detail::reason;

namespace
{
// A length field a streaming writer fills in before it knows the length,
// which promises nothing.
bool placeholder (long long declared) { return declared == 0x7FFFF000LL || declared == 0x7FFFFFFFLL || declared == 0xFFFFFFFFLL || declared < 0; }

// libsndfile's account of the header it read; it reads a header that
// promises more than the file holds as far as the file goes, and says so
// only here.
std::vector<std::string> logOf (SNDFILE* file)
{
    std::vector<char> log (1 << 15);
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size());
    std::istringstream text (log.data());
    std::vector<std::string> lines;
    for (std::string line; std::getline (text, line);)
        lines.push_back (line.substr (std::min (line.size(), line.find_first_not_of (' '))));
    return lines;
}

// The frames a header firmly declares beyond the `held` frames libsndfile
// found: 0 when it declares none, -1 when it declares more in an encoding
// whose frames have no fixed size.
int64_t framesDeclaredBeyond (SNDFILE* file, int64_t held)
{
    SF_INFO info {};
    sf_command (file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    const int frameBytes = detail::bytesPerFrameOf (info.format, info.channels);
    const bool caf = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_CAF;
    auto fromBytes = [&] (long long bytes) -> int64_t { return frameBytes == 0 ? -1 : (bytes + frameBytes - 1) / frameBytes; };

    for (const auto& line : logOf (file))
    {
        long long declared = 0, actual = 0;
        const auto name = line.substr (0, line.find (' '));
        // The chunk that holds the audio: WAV's "data", AIFF's "SSND", the
        // whole file in W64's "riff".
        if ((name == "data" || name == "SSND" || name == "riff") &&
            std::sscanf (line.c_str() + name.size(), " : %lld (should be %lld)", &declared, &actual) == 2 && declared > actual && ! placeholder (declared))
            return fromBytes (declared - actual);
        // RF64's ds64 chunk, which holds the 64-bit lengths.
        if (std::sscanf (line.c_str(), "*** Calculated frame count %lld does not match value from 'ds64' chunk of %lld", &actual, &declared) == 2 &&
            declared > actual)
            return declared - held;
        // CAF's data chunk: four bytes of edit count, then the audio.
        if (caf && name == "data" && std::sscanf (line.c_str() + 4, " : %lld", &declared) == 1 && ! placeholder (declared) && declared >= 4 && frameBytes > 0 &&
            (declared - 4) / frameBytes > held)
            return (declared - 4) / frameBytes - held;
    }
    return 0;
}

// Whether a header read from a stream carries a streaming writer's
// placeholder as its audio's length.
bool declaresPlaceholder (SNDFILE* file)
{
    // RF64's data chunk always says 0xFFFFFFFF; its ds64 chunk holds the length.
    SF_INFO info {};
    sf_command (file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
        return false;
    for (const auto& line : logOf (file))
    {
        long long declared = 0;
        const auto name = line.substr (0, line.find (' '));
        if ((name == "data" || name == "SSND") && std::sscanf (line.c_str() + name.size(), " : %lli", &declared) == 1 &&
            (placeholder (declared) || declared == 0))
            return true;
    }
    return false;
}

std::string damaged (int64_t declared, int64_t held)
{
    return "damaged: it declares " + human ((double) declared) + " frames but holds " + human ((double) held);
}

// The MP3 decoder under libsndfile writes its own remarks to standard error
// while it opens a file ("Xing stream size off by more than 1%"); the
// renderer's messages are its own, one line each, and the frames are
// checked anyway. A sanitizer's report made meanwhile (a fault inside the
// open) goes to the real standard error all the same.
class QuietStandardError
{
public:
    QuietStandardError() : lock_ (standardErrorLock()), saved_ (::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int null = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
        {
            reportTo (saved_);
            ::dup2 (null, STDERR_FILENO);
        }
        if (null >= 0)
            ::close (null);
    }
    ~QuietStandardError()
    {
        if (saved_ >= 0)
        {
            ::dup2 (saved_, STDERR_FILENO);
            reportTo (STDERR_FILENO);
            ::close (saved_);
        }
    }
    QuietStandardError (const QuietStandardError&) = delete;
    QuietStandardError& operator= (const QuietStandardError&) = delete;

private:
    static void reportTo (int fd);
    std::lock_guard<std::mutex> lock_;
    int saved_;
};

void QuietStandardError::reportTo (int fd)
{
    if (__sanitizer_set_report_fd != nullptr)
        __sanitizer_set_report_fd (reinterpret_cast<void*> ((intptr_t) fd));
}

SNDFILE* openQuietly (int fd, SF_INFO& info)
{
    const QuietStandardError quiet;
    // The descriptor stays ours, whether libsndfile opens the file or not.
    return sf_open_fd (fd, SFM_READ, &info, SF_FALSE);
}

SNDFILE* openQuietly (SF_VIRTUAL_IO& io, void* user)
{
    const QuietStandardError quiet;
    SF_INFO info {};
    return sf_open_virtual (&io, SFM_READ, &info, user);
}

// "System error : ..." for what the system refused; libsndfile's own words
// for what it could not make sense of.
[[noreturn]] void refuse()
{
    const std::string why = sf_strerror (nullptr);
    throw Error (why.rfind ("System error", 0) == 0 ? reason (why.c_str()) : "unknown or unreadable audio format");
}

// A byte array behind libsndfile's virtual I/O, for a fuzzer's input.
struct Bytes
{
    std::vector<char> data;
    sf_count_t position = 0;
    SF_VIRTUAL_IO io {};

    Bytes()
    {
        io.get_filelen = [] (void* u) -> sf_count_t { return (sf_count_t) self (u).data.size(); };
        io.seek = [] (sf_count_t offset, int whence, void* u) -> sf_count_t {
            auto& b = self (u);
            const sf_count_t to = seekTarget (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? b.position : (sf_count_t) b.data.size(), offset);
            return to < 0 ? -1 : b.position = to;
        };
        io.read = [] (void* to, sf_count_t count, void* u) -> sf_count_t {
            auto& b = self (u);
            const auto n = std::min (count, std::max<sf_count_t> (0, (sf_count_t) b.data.size() - b.position));
            if (n > 0)
                std::memcpy (to, b.data.data() + b.position, (size_t) n);
            b.position += n;
            return n;
        };
        io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [] (void* u) -> sf_count_t { return self (u).position; };
    }
    static Bytes& self (void* u) { return *static_cast<Bytes*> (u); }
};

// An MP3 file as libsndfile's decoder is to see it: with a length too large
// to estimate a duration from. The decoder then takes its length only from a
// Xing or Info frame, and otherwise decodes to the end. (Its own pipe mode,
// which does the same, reads outside its buffer.)
struct LengthlessFile
{
    explicit LengthlessFile (int descriptor) : fd (descriptor)
    {
        io.get_filelen = [] (void*) -> sf_count_t { return length; };
        io.seek = [] (sf_count_t offset, int whence, void* u) -> sf_count_t {
            auto& f = *static_cast<LengthlessFile*> (u);
            const sf_count_t to = seekTarget (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : length, offset);
            return to < 0 ? -1 : f.position = to;
        };
        io.read = [] (void* to, sf_count_t count, void* u) -> sf_count_t {
            auto& f = *static_cast<LengthlessFile*> (u);
            // The decoder looks for tags in the last bytes: it finds none.
            if (f.position >= length - tail)
            {
                const sf_count_t n = std::max<sf_count_t> (0, std::min (count, SF_COUNT_MAX - f.position));
                std::memset (to, 0, (size_t) n);
                f.position += n;
                return n;
            }
            const auto n = ::pread (f.fd, to, (size_t) count, (off_t) f.position);
            f.position += std::max<sf_count_t> (0, n);
            return std::max<sf_count_t> (0, n);
        };
        io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [] (void* u) -> sf_count_t { return static_cast<LengthlessFile*> (u)->position; };
    }
    static constexpr sf_count_t length = (sf_count_t) 1 << 60, tail = 1 << 16;
    int fd;
    sf_count_t position = 0;
    SF_VIRTUAL_IO io {};
};

// The length of the MPEG audio frame whose header the four bytes are, or 0
// when they are no such header.
size_t mpegFrameLength (const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3; // version 3 is MPEG-1; layer 3 is Layer I
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static constexpr int kbps[5][14] = {
        { 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG-1 Layer I
        { 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG-1 Layer II
        { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG-1 Layer III
        { 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },    // MPEG-2 and 2.5 Layer I
        { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },         // MPEG-2 and 2.5 Layers II, III
    };
    static constexpr int rates[3] = { 44100, 48000, 32000 };
    const bool mpeg1 = version == 3, layerOne = layer == 3;
    const int bitrate = 1000 * kbps[mpeg1 ? 3 - layer : (layerOne ? 3 : 4)][bitrateIndex - 1];
    const int rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layerOne)
        return (size_t) ((12 * bitrate / rate + padding) * 4);
    return (size_t) ((layer == 1 && ! mpeg1 ? 72 : 144) * bitrate / rate + padding);
}

// Whether a stream's first bytes begin an MP3: an ID3 tag, or two MPEG
// audio frames in a row.
bool beginsMp3 (const std::string& head)
{
    const auto* b = reinterpret_cast<const unsigned char*> (head.data());
    if (head.size() >= 10 && head.compare (0, 3, "ID3") == 0)
        return b[3] != 0xFF && b[4] != 0xFF && (b[6] | b[7] | b[8] | b[9]) < 0x80;
    const size_t first = head.size() >= 4 ? mpegFrameLength (b) : 0;
    return first > 0 && first + 4 <= head.size() && mpegFrameLength (b + first) > 0;
}

// Copies `prefix` and the rest of `source` into a temporary file, for a
// stream libsndfile can only read as a whole file; no more than
// maxHeldStreamBytes.
int spill (const std::string& prefix, int source)
{
    const int fd = temporaryFile();
    try
    {
        std::vector<char> buffer (std::max<size_t> (1 << 16, prefix.size()));
        size_t held = prefix.copy (buffer.data(), buffer.size());
        for (int64_t kept = (int64_t) held;; kept += (int64_t) held)
        {
            if (kept > maxHeldStreamBytes)
                throw Error ("an MP3 from a pipe may be " + human ((double) maxHeldStreamBytes) + " bytes at most; give it as a file");
            for (size_t done = 0; done < held;)
            {
                const auto n = ::write (fd, buffer.data() + done, held - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw Error ("cannot hold the stream in a temporary file: " + std::string (std::strerror (errno)));
                done += (size_t) n;
            }
            const auto n = ::read (source, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                held = 0;
            else if (n < 0)
                throw Error (std::strerror (errno));
            else if (n == 0)
            {
                // libsndfile reads a descriptor from where it stands.
                if (::lseek (fd, 0, SEEK_SET) != 0)
                    throw Error (std::strerror (errno));
                return fd;
            }
            else
                held = (size_t) n;
        }
    }
    catch (...)
    {
        ::close (fd);
        throw;
    }
}
} // namespace

// What a reader reads through besides a plain descriptor.
struct Stream
{
    std::unique_ptr<PipeFeed> feed;
    std::unique_ptr<HeadWindow> window;
    std::unique_ptr<LengthlessFile> mp3;
    std::unique_ptr<Bytes> memory;

    std::string error() const { return feed ? feed->error() : window ? window->error() : std::string(); }
};

Reader::Reader (const std::string& path) : stream_ (std::make_unique<Stream>())
{
    try
    {
        struct stat status
        {
        };
        if (path == standardStream)
        {
            if (::fstat (STDIN_FILENO, &status) == 0 && S_ISREG (status.st_mode) && status.st_size > 0)
                openFile (::fcntl (STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
            else
                openStream (STDIN_FILENO);
            return;
        }
        // Opened here, so the system's own reason reaches the user.
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw Error (errno == ENOENT ? "no such file" : std::strerror (errno));
        fd_ = fd;
        if (::fstat (fd, &status) != 0 || S_ISDIR (status.st_mode))
            throw Error ("it is a folder");
        if (S_ISREG (status.st_mode) && status.st_size == 0)
            throw Error ("it is empty");
        if (S_ISREG (status.st_mode))
            openFile (fd);
        else
            openStream (fd);
    }
    catch (...)
    {
        // A constructor that throws runs no destructor.
        close();
        throw;
    }
}

Reader::Reader (std::vector<char> bytes) : stream_ (std::make_unique<Stream>())
{
    if (bytes.empty())
        throw Error ("it is empty");
    stream_->memory = std::make_unique<Bytes>();
    stream_->memory->data = std::move (bytes);
    try
    {
        openVirtual();
    }
    catch (...)
    {
        close();
        throw;
    }
}

Reader::~Reader() { close(); }

void Reader::close()
{
    if (file_ != nullptr)
        sf_close (handle (file_));
    file_ = nullptr;
    // The feed stops before the descriptor it reads from closes.
    stream_.reset();
    if (fd_ >= 0)
        ::close (fd_);
    fd_ = -1;
}

void Reader::openFile (int fd)
{
    if (fd < 0)
        throw Error (std::strerror (errno));
    fd_ = fd;
    SF_INFO info {};
    file_ = openQuietly (fd, info);
    if (file_ == nullptr)
        refuse();
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
    {
        // Opened as a file, the MP3 decoder estimates a length from the
        // file's size and first frame, and reads no further than that.
        sf_close (handle (file_));
        stream_->mp3 = std::make_unique<LengthlessFile> (fd);
        file_ = openQuietly (stream_->mp3->io, stream_->mp3.get());
        if (file_ == nullptr)
            refuse();
        takeInfo (false);
        return;
    }
    takeInfo (false);
    checkDeclaredLength();
    readMetadata();
}

void Reader::openStream (int fd)
{
    // The first bytes tell which of libsndfile's ways reads the stream, or
    // that it is none of the formats it reads.
    std::string prefix;
    auto readUpTo = [&] (size_t size) {
        char head[4096];
        while (prefix.size() < size)
        {
            const auto n = ::read (fd, head, std::min (sizeof head, size - prefix.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error (std::strerror (errno));
            if (n == 0)
                break;
            prefix.append (head, (size_t) n);
        }
    };
    readUpTo (12);
    if (prefix.empty())
        throw Error ("it is empty");
    if (prefix.rfind ("fLaC", 0) == 0 || prefix.rfind ("caff", 0) == 0 || prefix.rfind ("RF64", 0) == 0)
    {
        stream_->window = std::make_unique<HeadWindow> (std::move (prefix), fd);
        file_ = openQuietly (stream_->window->io, stream_->window.get());
        if (file_ == nullptr)
            refuse();
        takeInfo (true);
        return;
    }
    // libsndfile reads these forward from a pipe; anything else (MP3 among
    // them, whose pipe reading is unsafe) is read whole first.
    if (prefix.size() >= 4 && std::string ("RIFF FORM .snd OggS riff").find (prefix.substr (0, 4)) != std::string::npos)
    {
        stream_->feed = std::make_unique<PipeFeed> (std::move (prefix), fd);
        openPipe (stream_->feed->descriptor());
        return;
    }
    // An MP3's second frame header lies within the longest frame there is.
    if (prefix.size() >= 2 && (unsigned char) prefix[0] == 0xFF)
        readUpTo (2881 + 4);
    if (! beginsMp3 (prefix))
        throw Error ("not a format it reads (from a pipe it takes WAV, AIFF, AU, W64, RF64, CAF, FLAC, Ogg and MP3)");
    const int whole = spill (prefix, fd);
    if (fd_ >= 0)
        ::close (fd_);
    fd_ = -1;
    openFile (whole);
}

void Reader::openPipe (int fd)
{
    SF_INFO info {};
    file_ = openQuietly (fd, info);
    if (file_ == nullptr)
    {
        if (const auto error = stream_->error(); ! error.empty())
            throw Error (error);
        refuse();
    }
    takeInfo (true);
}

void Reader::openVirtual()
{
    file_ = openQuietly (stream_->memory->io, stream_->memory.get());
    if (file_ == nullptr)
        throw Error ("unknown or unreadable audio format");
    takeInfo (false);
    // Held in memory, an MP3 gets an estimated length: it reads to its end.
    SF_INFO info {};
    sf_command (handle (file_), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        firm_ = false;
    checkDeclaredLength();
}

void Reader::takeInfo (bool placeholdersMeanUnknown)
{
    SF_INFO info {};
    sf_command (handle (file_), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    channels_ = info.channels;
    rate_ = info.samplerate;
    frames_ = info.frames;
    if (channels_ < 1 || rate_ < 1 || frames_ < 0)
        throw Error ("unknown or unreadable audio format");
    // libsndfile's "unknown" is SF_COUNT_MAX, or near it for W64 in a pipe.
    firm_ = frames_ < (int64_t) 1 << 50 && ! (placeholdersMeanUnknown && declaresPlaceholder (handle (file_)));
}

void Reader::checkDeclaredLength()
{
    if (! firm_)
        return;
    const auto beyond = framesDeclaredBeyond (handle (file_), frames_);
    if (beyond < 0)
        throw Error ("damaged: its header declares more audio than the file holds");
    if (beyond > 0)
        throw Error (damaged (frames_ + beyond, frames_));
}

void Reader::readMetadata()
{
    for (auto [id, to] : { std::pair { "bext", &metadata_.bext }, std::pair { "iXML", &metadata_.ixml } })
    {
        SF_CHUNK_INFO wanted {};
        std::snprintf (wanted.id, sizeof wanted.id, "%s", id);
        wanted.id_size = 4;
        auto* found = sf_get_chunk_iterator (handle (file_), &wanted);
        SF_CHUNK_INFO chunk {};
        if (found == nullptr || sf_get_chunk_size (found, &chunk) != SF_ERR_NO_ERROR || chunk.datalen == 0)
            continue;
        to->resize (chunk.datalen);
        chunk.data = to->data();
        if (sf_get_chunk_data (found, &chunk) != SF_ERR_NO_ERROR)
            to->clear();
    }
}

std::optional<int64_t> Reader::frames() const
{
    if (! firm_)
        return std::nullopt;
    return frames_;
}

int64_t Reader::read (float* interleaved, int64_t count)
{
    const auto wanted = firm_ ? std::min (count, frames_ - position_) : count;
    if (wanted <= 0)
        return 0;
    const auto n = std::max<sf_count_t> (0, sf_readf_float (handle (file_), interleaved, wanted));
    position_ += n;
    if (n == wanted)
        return n;
    if (const auto error = stream_->error(); ! error.empty())
        throw Error ("cannot read further: " + error);
    const auto why = sf_error (handle (file_)) != SF_ERR_NO_ERROR ? reason (sf_strerror (handle (file_))) : std::string();
    if (firm_)
        throw Error (damaged (frames_, position_));
    if (! why.empty())
        throw Error ("damaged: the decoder stopped after " + human ((double) position_) + " frames (" + why + ")");
    return n;
}
} // namespace soundfile

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "LibSndfile.h"
#include "SoundFile.h"

namespace soundfile
{
using detail::handle;
using detail::reason;

namespace
{
uint32_t u32At (const std::vector<char>& h, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | (unsigned char) h[at + (size_t) i];
    return v;
}

void putLittle (std::vector<char>& h, size_t at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        h[at + (size_t) i] = (char) (value >> (8 * i));
}

bool idAt (const std::vector<char>& h, size_t at, const char* id) { return at + 4 <= h.size() && std::memcmp (h.data() + at, id, 4) == 0; }

// libsndfile writes a float WAV's format chunk in 16 bytes, without the
// extension size every format but integer PCM carries, and readers such as
// sox warn about it. Its header pads the audio to an aligned offset with a
// "PAD " chunk after "fact", so the format chunk can take the two bytes from
// the padding and the audio stays where it is. A header laid out otherwise
// is left alone.
void addFloatWavExtensionSize (std::vector<char>& h)
{
    if (h.size() < 58 || ! idAt (h, 0, "RIFF") || ! idAt (h, 8, "WAVE") || ! idAt (h, 12, "fmt ") || u32At (h, 16) != 16 || h[20] != 3 || h[21] != 0 ||
        ! idAt (h, 36, "fact") || u32At (h, 40) != 4 || ! idAt (h, 48, "PAD ") || u32At (h, 52) < 2 || u32At (h, 52) % 2 != 0)
        return;
    const uint32_t padding = u32At (h, 52) - 2;
    char fact[12];
    std::memcpy (fact, h.data() + 36, sizeof fact);
    h[16] = 18;
    h[36] = h[37] = 0; // the extension size: no extension
    std::memcpy (h.data() + 38, fact, sizeof fact);
    std::memcpy (h.data() + 50, "PAD ", 4);
    putLittle (h, 54, padding, 4);
    std::fill (h.begin() + 58, h.begin() + (ptrdiff_t) std::min<size_t> (h.size(), 58 + padding), 0);
}

// libsndfile writes a PEAK chunk into RF64 float files whatever it is told,
// and the chunk holds the time of writing; without it the same render makes
// the same bytes.
void clearPeakTime (std::vector<char>& h)
{
    if (! idAt (h, 0, "RF64"))
        return;
    for (size_t at = 12; at + 16 <= h.size() && ! idAt (h, at, "data"); at += 8 + ((u32At (h, at + 4) + 1) & ~1u))
        if (idAt (h, at, "PEAK"))
            putLittle (h, at + 12, 0, 4);
}

// A header sent down a stream before its end is known, given the lengths a
// reader needs: the frames to come when they are known, or the streaming
// writers' "unknown" (0xFFFFFFFF in WAV; no count in FLAC).
void setStreamLengths (std::vector<char>& h, std::optional<int64_t> frames, int bytesPerFrame)
{
    const uint64_t unknown = 0xFFFFFFFF;
    if (idAt (h, 0, "RIFF") || idAt (h, 0, "RF64"))
    {
        const bool rf64 = idAt (h, 0, "RF64");
        for (size_t at = 12; at + 8 <= h.size(); at += 8 + ((u32At (h, at + 4) + 1) & ~1u))
        {
            const uint64_t data = frames ? (uint64_t) *frames * (uint64_t) bytesPerFrame : unknown;
            if (idAt (h, at, "ds64") && at + 36 <= h.size() && frames)
            {
                // The audio chunk is the last: the file ends with it.
                size_t dataAt = at;
                while (dataAt + 8 <= h.size() && ! idAt (h, dataAt, "data"))
                    dataAt += 8 + ((u32At (h, dataAt + 4) + 1) & ~1u);
                putLittle (h, at + 8, dataAt + 8 + data - 8, 8);
                putLittle (h, at + 16, data, 8);
                putLittle (h, at + 24, (uint64_t) *frames, 8);
            }
            if (idAt (h, at, "fact") && ! rf64)
                putLittle (h, at + 8, frames ? (uint64_t) *frames : unknown, 4);
            if (idAt (h, at, "data"))
            {
                if (! rf64)
                {
                    putLittle (h, at + 4, data, 4);
                    putLittle (h, 4, frames ? at + 8 + data - 8 : unknown, 4);
                }
                return;
            }
        }
        return;
    }
    // FLAC's STREAMINFO: 36 bits of total samples after rate, channels and
    // depth; libFLAC fills in the rest when it can seek, and readers take
    // zeros as "unknown".
    if (idAt (h, 0, "fLaC") && h.size() >= 8 + 18 && frames)
    {
        const auto total = (uint64_t) *frames;
        h[8 + 13] = (char) (((unsigned char) h[8 + 13] & 0xF0) | ((total >> 32) & 0x0F));
        for (int i = 0; i < 4; ++i)
            h[8 + 14 + (size_t) i] = (char) (total >> (24 - 8 * i));
    }
}

bool streams (int container) { return container == SF_FORMAT_WAV || container == SF_FORMAT_RF64 || container == SF_FORMAT_FLAC || container == SF_FORMAT_OGG; }

// splitmix64: the dither's numbers, the same for the same seed.
uint64_t nextRandom (uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double uniform (uint64_t& state) { return (double) (nextRandom (state) >> 11) * 0x1.0p-53; }
} // namespace

// Where libsndfile's bytes go when the output is not a seekable file.
struct Sink
{
    explicit Sink (OutputFile& o) : out (o)
    {
        io.get_filelen = [] (void* u) -> sf_count_t { return self (u).length; };
        io.seek = [] (sf_count_t offset, int whence, void* u) -> sf_count_t {
            auto& s = self (u);
            const auto to = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.position : s.length) + offset;
            if (to < 0)
                return -1;
            s.position = to;
            return to;
        };
        io.read = [] (void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.write = [] (const void* from, sf_count_t count, void* u) -> sf_count_t { return self (u).take (static_cast<const char*> (from), count); };
        io.tell = [] (void* u) -> sf_count_t { return self (u).position; };
    }
    static Sink& self (void* u) { return *static_cast<Sink*> (u); }

    // The header stays here until the audio is well under way, so that its
    // lengths can be set before it leaves; what libsndfile rewrites of it
    // afterwards, at its close, has nowhere to go and is dropped.
    sf_count_t take (const char* from, sf_count_t count)
    {
        try
        {
            if (sent < 0)
            {
                if ((sf_count_t) held.size() < position + count)
                    held.resize ((size_t) (position + count));
                std::memcpy (held.data() + position, from, (size_t) count);
                if ((sf_count_t) held.size() >= window)
                    flush (false);
            }
            else
            {
                const auto skip = std::clamp<sf_count_t> (sent - position, 0, count);
                if (position + skip > sent)
                    throw Error ("the stream cannot go back");
                out.write (from + skip, (size_t) (count - skip));
                sent += count - skip;
            }
        }
        catch (const Error& e)
        {
            error = e.what();
            return 0;
        }
        position += count;
        length = std::max (length, position);
        return count;
    }

    // `whole`: libsndfile has closed the file, so the header it holds is
    // final.
    void flush (bool whole)
    {
        if (sent >= 0)
            return;
        if (! whole)
            setStreamLengths (held, frames, bytesPerFrame);
        if (floatWav)
            addFloatWavExtensionSize (held);
        clearPeakTime (held);
        out.write (held.data(), held.size());
        sent = (sf_count_t) held.size();
        held = {};
    }

    static constexpr sf_count_t window = 1 << 20;
    OutputFile& out;
    SF_VIRTUAL_IO io {};
    std::vector<char> held;
    sf_count_t position = 0, length = 0, sent = -1;
    std::optional<int64_t> frames;
    int bytesPerFrame = 0;
    bool floatWav = false;
    std::string error;
    int spill = -1; // a temporary file instead, for containers that cannot stream
};

Writer::Writer (const std::string& path, const WriteSettings& settings) : out_ (path), settings_ (settings)
{
    const auto& format = *settings.format;
    bits_ = settings.bits == 0 ? format.defaultBits : settings.bits;
    if (! takesBits (format, bits_))
        throw Error (bitsMismatch (format, bits_));
    int subtype = std::string (format.extension) == "opus" ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS;
    if (format.defaultBits != 0)
    {
        subtype = bits_ == 16 ? SF_FORMAT_PCM_16 : bits_ == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
        integer_ = bits_ != 32;
    }
    bytesPerFrame_ = detail::bytesPerFrameOf (subtype, settings.channels);

    int container = format.container;
    const bool large = settings.frames && *settings.frames * bytesPerFrame_ > maxPayloadOf32BitContainer;
    if (container == SF_FORMAT_WAV && large)
    {
        container = SF_FORMAT_RF64;
        rf64_ = true;
    }
    if (container == SF_FORMAT_AIFF && large)
        throw Error ("an AIFF file holds at most 4 GiB: write .wav (RF64), .w64 or .caf");
    payloadLimit_ = container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF ? maxPayloadOf32BitContainer : 0;

    SF_INFO info {};
    info.samplerate = settings.sampleRate;
    info.channels = settings.channels;
    info.format = container | subtype;
    if (! sf_format_check (&info))
        throw Error ("." + std::string (format.extension) + " cannot hold " + human (settings.channels) + " channel(s) at " + human (settings.sampleRate) +
                     " Hz");

    floatWav_ = container == SF_FORMAT_WAV && subtype == SF_FORMAT_FLOAT;
    if (out_.seekable())
        file_ = sf_open_fd (out_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    else
    {
        sink_ = std::make_unique<Sink> (out_);
        sink_->frames = settings.frames;
        sink_->bytesPerFrame = bytesPerFrame_;
        sink_->floatWav = floatWav_;
        if (streams (container))
            file_ = sf_open_virtual (&sink_->io, SFM_WRITE, &info, sink_.get());
        else
        {
            sink_->spill = temporaryFile();
            file_ = sf_open_fd (sink_->spill, SFM_WRITE, &info, SF_FALSE);
        }
    }
    if (file_ == nullptr)
        throw Error (reason (sf_strerror (nullptr)));
    // The same render makes the same bytes: the PEAK chunk holds the time.
    sf_command (handle (file_), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command (handle (file_), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (container == SF_FORMAT_WAV || container == SF_FORMAT_RF64)
        for (auto [id, bytes] : { std::pair { "bext", &settings.metadata.bext }, std::pair { "iXML", &settings.metadata.ixml } })
        {
            if (bytes->empty())
                continue;
            SF_CHUNK_INFO chunk {};
            std::snprintf (chunk.id, sizeof chunk.id, "%s", id);
            chunk.id_size = 4;
            chunk.datalen = (unsigned) bytes->size();
            chunk.data = const_cast<char*> (bytes->data());
            sf_set_chunk (handle (file_), &chunk);
        }
    dither_ = 0x5DEECE66DULL * (settings.ditherSeed + 1ULL);
}

Writer::~Writer()
{
    if (file_ != nullptr)
        sf_close (handle (file_));
    if (sink_ != nullptr && sink_->spill >= 0)
        ::close (sink_->spill);
}

void Writer::writeIntegers (const float* interleaved, int64_t count)
{
    const double scale = std::ldexp (1.0, bits_ - 1);
    const bool dither = settings_.rounding == Rounding::dither;
    words_.resize ((size_t) (count * settings_.channels));
    for (size_t i = 0; i < words_.size(); ++i)
    {
        const float x = interleaved[i];
        clipped_ += std::abs (x) > 1.0f;
        double v = (double) x * scale;
        if (dither)
            v += uniform (dither_) - uniform (dither_);
        const double step = v == v ? std::clamp (std::floor (v + 0.5), -scale, scale - 1) : 0.0;
        // Left-aligned in 32 bits, which libsndfile shortens exactly.
        words_[i] = (int32_t) ((int64_t) step * ((int64_t) 1 << (32 - bits_)));
    }
    if (sf_writef_int (handle (file_), words_.data(), count) != count)
        throw Error (sink_ != nullptr && ! sink_->error.empty() ? sink_->error : reason (sf_strerror (handle (file_))));
}

void Writer::write (const float* interleaved, int64_t count)
{
    payload_ += count * bytesPerFrame_;
    if (payloadLimit_ > 0 && payload_ > payloadLimit_)
        throw Error ("it would pass 4 GiB, which " + std::string (settings_.format->extension) +
                     " cannot hold, and the input's length was not known ahead: write .w64 or .caf");
    if (integer_)
        return writeIntegers (interleaved, count);
    if (sf_writef_float (handle (file_), interleaved, count) != count)
        throw Error (sink_ != nullptr && ! sink_->error.empty() ? sink_->error : reason (sf_strerror (handle (file_))));
}

void Writer::commit()
{
    const int closed = sf_close (handle (file_));
    file_ = nullptr;
    if (sink_ != nullptr && ! sink_->error.empty())
        throw Error (sink_->error);
    if (closed != 0)
        throw Error (reason (sf_error_number (closed)));

    if (sink_ != nullptr && sink_->spill >= 0)
    {
        if (::lseek (sink_->spill, 0, SEEK_SET) != 0)
            throw Error (std::strerror (errno));
        std::vector<char> buffer (1 << 16);
        for (ssize_t n; (n = ::read (sink_->spill, buffer.data(), buffer.size())) != 0;)
        {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error (std::strerror (errno));
            out_.write (buffer.data(), (size_t) n);
        }
    }
    else if (sink_ != nullptr)
        sink_->flush (true);
    else if (floatWav_ || rf64_)
    {
        std::vector<char> header (256);
        const auto n = ::pread (out_.descriptor(), header.data(), header.size(), 0);
        header.resize (n > 0 ? (size_t) n : 0);
        if (floatWav_)
            addFloatWavExtensionSize (header);
        clearPeakTime (header);
        if (::pwrite (out_.descriptor(), header.data(), header.size(), 0) != (ssize_t) header.size())
            throw Error (std::strerror (errno));
    }
    out_.commit();
}
} // namespace soundfile

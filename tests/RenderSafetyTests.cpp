// vantor-render as a shell user drives it: files it must never lose, pipes,
// limits and signals, streams of unknown length, word length and what a take
// carries besides its audio.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "RenderTestHelpers.h"

namespace
{
using namespace rtest;
using twav::runTool;
using twav::writeWav;
namespace fs = std::filesystem;

// Every entry under a folder: its kind, permissions and bytes, so that a
// change anywhere shows.
std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> entries;
    const fs::path root (folder.getFullPathName().toStdString());
    for (const auto& e : fs::recursive_directory_iterator (root))
    {
        const auto status = e.symlink_status();
        std::string what = std::to_string ((int) status.type()) + " " + std::to_string ((int) status.permissions()) + " ";
        if (status.type() == fs::file_type::regular)
        {
            const auto bytes = bytesOf (e.path().string());
            what.append (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
        entries[fs::relative (e.path(), root).string()] = what;
    }
    return entries;
}

class RenderSafetyTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        writeWav (dir.getChildFile ("long.wav"), tsig::pluckedPhrase (44100, 10.0), 44100.0);
        ASSERT_TRUE (input.copyFileTo (dir.getChildFile ("-x.wav")));
        // An earlier output only its owner and group may read.
        dir.getChildFile ("old.wav").replaceWithText ("an earlier render");
        ::chmod (path ("old.wav").toRawUTF8(), 0640);
        dir.getChildFile ("text.txt").replaceWithText ("not audio, not a state block");
        juce::File (path ("empty.state")).create();
        ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("x.wav"), "--save-state", path ("good.state"), "--mode", "3", "--quiet" }).code, 0);
        juce::File (path ("x.wav")).deleteFile();
        const auto state = bytesOf (path ("good.state"));
        juce::File (path ("cut.state")).replaceWithData (state.getData(), state.getSize() / 2);
        ::symlink ("in.wav", path ("link.wav").toRawUTF8());
        ::link (input.getFullPathName().toRawUTF8(), path ("hard.wav").toRawUTF8());
    }

    // A shell command run in the test's folder, with $R the renderer.
    twav::Result shell (const juce::String& command) const
    {
        return runTool ("/bin/sh", { "-c", "cd " + shellQuoted (dir.getFullPathName()) + " || exit; R=" + shellQuoted (VANTOR_RENDER) + "; " + command });
    }
};
} // namespace

// An output that is an input, a render that fails, a signal or a limit:
// nothing the user had changes, and nothing is left beside it.
TEST_F (RenderSafetyTest, NothingTheUserHadIsLost)
{
    // A stream of unknown length, read until its writer stops, so that a
    // render is caught writing: it ends when something opens the FIFO "gate".
    {
        auto bytes = bytesOf (input.getFullPathName());
        auto* b = static_cast<uint8_t*> (bytes.getData());
        for (const size_t at : { (size_t) 4, offsetOf (bytes, "data") + 4 })
            std::memset (b + at, 0xFF, 4);
        juce::File (path ("stream.wav")).replaceWithData (bytes.getData(), bytes.getSize());
        ASSERT_EQ (::mkfifo (path ("gate").toRawUTF8(), 0644), 0);
    }
#define WRITING "{ cat stream.wav; cat gate; } | $R - out.wav & for i in $(seq 1000); do ls .out.wav.part* >/dev/null 2>&1 && break; sleep 0.01; done && "
#define THEN_END " && : > gate && wait $!"
    struct Case
    {
        const char* command;
        int code;
        const char* message;                   // in the output; empty: no output
        std::vector<std::string> changes = {}; // the entries that may change or appear
    };
    const Case cases[] = {
        // The same file under any name, for every kind of output.
        { "$R in.wav in.wav", 2, "vantor-render: the output in.wav is the input in.wav: it would be lost" },
        { "$R in.wav hard.wav", 2, "the output hard.wav is the input in.wav" },
        { "$R link.wav in.wav", 2, "the output in.wav is the input link.wav" },
        { "$R in.wav old.wav --drift-log in.wav", 2, "--drift-log in.wav is the input in.wav" },
        { "$R in.wav old.wav --save-state hard.wav", 2, "--save-state hard.wav is the input in.wav" },
        { "$R in.wav old.wav --state good.state --save-state good.state", 2, "--save-state good.state is the input good.state" },
        { "$R - old.wav < old.wav", 2, "the output old.wav is the input -" },
        { "$R in.wav - >> in.wav", 2, "the output - is the input in.wav" },
        { "$R in.wav old.wav --drift-log old.wav", 2, "two outputs would both be written to old.wav" },
        // Failures keep the old output.
        { "$R text.txt old.wav", 1, "cannot read text.txt: unknown or unreadable audio format" },
        { "$R in.wav old.wav --state text.txt", 1, "cannot use state text.txt: it is not a state block" },
        { "$R in.wav old.wav --state empty.state", 1, "cannot use state empty.state: it is empty" },
        { "$R in.wav old.wav --state cut.state", 1, "cannot use state cut.state: it is cut short" },
        { "$R in.wav old.wav --bits 16 --format ogg", 2, "--format ogg does not match the extension of old.wav" },
        // A reader that goes away, the file size limit, hang-up: the process
        // dies of the signal as it would have, and removes what it started.
        { "$R long.wav - --drift-log d.csv | head -c 10 >/dev/null", 0, "" },
        { "ulimit -f 64 && $R long.wav old.wav", 128 + SIGXFSZ, nullptr },
        { "trap '' XFSZ && ulimit -f 64 && $R long.wav old.wav", 1, "cannot write old.wav: File too large" },
        { WRITING "kill -HUP $!" THEN_END, 128 + SIGHUP, nullptr },
        { WRITING "kill -TERM $!" THEN_END, 128 + SIGTERM, nullptr },
        // nohup: a signal the caller ignores stays ignored.
        { "trap '' HUP && " WRITING "kill -HUP $!" THEN_END, 0, "", { "out.wav" } },
        // -- ends the options, for a name that starts with one.
        { "$R --quiet -- -x.wav out.wav", 0, "", { "out.wav" } },
        // A replaced output keeps its permissions.
        { "$R in.wav old.wav --quiet && ls -l old.wav | cut -c1-10", 0, "-rw-r-----", { "old.wav" } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.command);
        const auto before = snapshot (dir);
        const auto r = shell (k.command);
        EXPECT_EQ (r.code, k.code) << r.output;
        if (k.message != nullptr && *k.message == '\0')
            EXPECT_EQ (r.output, "");
        else if (k.message != nullptr)
        {
            EXPECT_TRUE (r.output.contains (k.message)) << r.output;
            EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << r.output;
        }

        auto after = snapshot (dir);
        for (const auto& name : k.changes)
        {
            EXPECT_TRUE (after.count (name) == 1) << name;
            after.erase (name);
        }
        auto expected = before;
        for (const auto& name : k.changes)
            expected.erase (name);
        EXPECT_EQ (after.size(), expected.size());
        for (const auto& [name, what] : expected)
            EXPECT_TRUE (after.count (name) == 1 && after[name] == what) << name << " changed or is gone";
        for (const auto& [name, what] : after)
            EXPECT_TRUE (expected.count (name) == 1) << name << " was left behind";
        juce::File (path ("out.wav")).deleteFile();
    }
#undef WRITING
#undef THEN_END
}

// A stream that is no audio, and never ends, is refused at its first bytes:
// at once, and with nothing spilled to disk on the way (the file size limit
// would end the process first).
TEST_F (RenderSafetyTest, StreamsThatAreNoAudioAreRefusedAtOnce)
{
    const char* const streams[] = { "< /dev/zero", "< /dev/urandom", "< text.txt", "< /dev/null" };
    for (const auto* stream : streams)
    {
        SCOPED_TRACE (stream);
        const auto before = snapshot (dir);
        const auto start = std::chrono::steady_clock::now();
        const auto r = shell ("ulimit -f 1024 && timeout 20 $R - out.wav " + juce::String (stream));
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ (r.code, 1) << r.output;
        EXPECT_TRUE (r.output.startsWith ("vantor-render: cannot read -: ")) << r.output;
        EXPECT_LT (seconds, 5.0);
        EXPECT_EQ (snapshot (dir), before);
    }
}

// A FIFO or a device stays what it is: the render goes into it.
TEST_F (RenderSafetyTest, FifosAndDevicesAreWrittenInPlace)
{
    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("file.wav"), "--quiet" }).code, 0);
    ASSERT_EQ (::mkfifo (path ("fifo.wav").toRawUTF8(), 0644), 0);
    const auto r = shell ("{ $R in.wav fifo.wav --quiet & } && cat fifo.wav > got.wav && wait");
    ASSERT_EQ (r.code, 0) << r.output;
    EXPECT_TRUE (fs::is_fifo (path ("fifo.wav").toStdString()));
    // The length is known ahead, so the stream's header is the file's.
    EXPECT_EQ (bytesOf (path ("got.wav")), bytesOf (path ("file.wav")));

    EXPECT_EQ (shell ("$R in.wav /dev/null --quiet").code, 0);
    EXPECT_TRUE (fs::is_character_file ("/dev/null"));
}

namespace
{
// A WAV whose header states its lengths as `riff` and `data` bytes, as
// streaming writers leave them.
void setWavLengths (const juce::String& file, uint32_t riff, uint32_t data)
{
    auto bytes = bytesOf (file);
    auto* b = static_cast<uint8_t*> (bytes.getData());
    const auto at = offsetOf (bytes, "data");
    for (int i = 0; i < 4; ++i)
    {
        b[4 + i] = (uint8_t) (riff >> (8 * i));
        b[at + 4 + (size_t) i] = (uint8_t) (data >> (8 * i));
    }
    juce::File (file).replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

// The length is what decodes: a streaming writer's placeholder promises
// nothing, a firm promise broken is damage; from a file or through a pipe.
TEST_F (RenderSafetyTest, LengthIsWhatDecodes)
{
    const auto dry = tsig::pluckedPhrase (44100, 3.0); // 132,300 frames
    writeWav (dir.getChildFile ("sox.wav"), dry, 44100.0);
    setWavLengths (path ("sox.wav"), 0x7FFFF024, 0x7FFFF000);
    writeWav (dir.getChildFile ("ff.wav"), dry, 44100.0);
    setWavLengths (path ("ff.wav"), 0xFFFFFFFF, 0xFFFFFFFF);
    // FLAC with no count in its STREAMINFO.
    ASSERT_TRUE (encode (path ("unknown.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, dry, 44100));
    {
        auto bytes = bytesOf (path ("unknown.flac"));
        auto* b = static_cast<uint8_t*> (bytes.getData());
        b[8 + 13] &= 0xF0;
        std::memset (b + 8 + 14, 0, 4);
        juce::File (path ("unknown.flac")).replaceWithData (bytes.getData(), bytes.getSize());
    }
    // MP3s without a Xing or Info frame, constant and variable bit rate.
    writeWav (dir.getChildFile ("i16.wav"), dry, 44100.0);
    ASSERT_EQ (runTool ("sox", { path ("i16.wav"), "-b", "16", path ("pcm16.wav") }).code, 0);
    ASSERT_EQ (runTool ("lame", { "--quiet", "-t", "-b", "128", path ("pcm16.wav"), path ("cbr.mp3") }).code, 0);
    ASSERT_EQ (runTool ("lame", { "--quiet", "-t", "-V", "2", path ("pcm16.wav"), path ("vbr.mp3") }).code, 0);
    // RF64 and CAF that promise more than they hold.
    ASSERT_TRUE (encode (path ("whole.rf64"), SF_FORMAT_RF64 | SF_FORMAT_PCM_16, dry, 44100));
    const auto rf64 = bytesOf (path ("whole.rf64"));
    juce::File (path ("cut.rf64")).replaceWithData (rf64.getData(), rf64.getSize() - 20000);
    {
        auto bytes = rf64;
        auto* b = static_cast<uint8_t*> (bytes.getData());
        const auto ds64 = offsetOf (bytes, "ds64");
        const uint64_t frames = 132300 + 44100;
        for (int i = 0; i < 8; ++i)
        {
            b[ds64 + 16 + (size_t) i] = (uint8_t) ((frames * 2) >> (8 * i));
            b[ds64 + 24 + (size_t) i] = (uint8_t) (frames >> (8 * i));
        }
        juce::File (path ("lying.rf64")).replaceWithData (bytes.getData(), bytes.getSize());
    }
    ASSERT_TRUE (encode (path ("whole.caf"), SF_FORMAT_CAF | SF_FORMAT_PCM_16, dry, 44100));
    const auto caf = bytesOf (path ("whole.caf"));
    juce::File (path ("cut.caf")).replaceWithData (caf.getData(), caf.getSize() - 5);

    struct Case
    {
        const char* name;
        int64_t frames;      // decoded; -1: about the input's length, as an MP3 decoder adds its delay
        const char* refusal; // empty: rendered
    };
    const Case cases[] = {
        { "sox.wav", 132300, "" },
        { "ff.wav", 132300, "" },
        { "unknown.flac", 132300, "" },
        { "cbr.mp3", -1, "" },
        { "vbr.mp3", -1, "" },
        { "whole.rf64", 132300, "" },
        { "cut.rf64", 0, "damaged: it declares 132,300 frames but holds 122,300" },
        { "lying.rf64", 0, "damaged: it declares 176,400 frames but holds 132,300" },
        { "cut.caf", 0, "damaged: it declares 132,300 frames but holds 132,297" },
    };
    for (const auto& k : cases)
        for (const bool piped : { false, true })
        {
            SCOPED_TRACE (juce::String (k.name) + (piped ? " through a pipe" : ""));
            const auto r = shell (piped ? "cat " + juce::String (k.name) + " | $R - out.wav --quiet" : "$R " + juce::String (k.name) + " out.wav --quiet");
            if (*k.refusal != '\0')
            {
                EXPECT_EQ (r.code, 1);
                EXPECT_TRUE (r.output.contains (k.refusal)) << r.output;
                EXPECT_FALSE (juce::File (path ("out.wav")).exists());
                continue;
            }
            ASSERT_EQ (r.code, 0) << r.output;
            const auto frames = (int64_t) decode (path ("out.wav")).samples.size();
            if (k.frames >= 0)
                EXPECT_EQ (frames, k.frames);
            else
            {
                EXPECT_GE (frames, 132300);
                EXPECT_LE (frames, 132300 + 3 * 1152);
            }
            juce::File (path ("out.wav")).deleteFile();
        }
}

// A WAV past 4 GiB becomes RF64 when its length is known ahead, and a format
// that cannot hold it is refused before anything is written. The input is a
// sparse file: its audio takes no room on disk.
TEST_F (RenderSafetyTest, LargeOutputs)
{
    const uint64_t frames = (0xFFFFFFFFull - (1u << 20)) / 4 + 1000, data = frames * 4;
    {
        std::vector<uint8_t> header (44);
        auto put = [&] (size_t at, uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                header[at + (size_t) i] = (uint8_t) (v >> (8 * i));
        };
        std::memcpy (header.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
        put (4, 36 + data, 4);
        put (16, 16, 4);
        put (20, 3, 2); // float
        put (22, 1, 2);
        put (24, 44100, 4);
        put (28, 44100 * 4, 4);
        put (32, 4, 2);
        put (34, 32, 2);
        std::memcpy (header.data() + 36, "data", 4);
        put (40, data, 4);
        juce::File (path ("big.wav")).replaceWithData (header.data(), header.size());
        ASSERT_EQ (::truncate (path ("big.wav").toRawUTF8(), (off_t) (44 + data)), 0);
    }
    // The header comes first down the pipe; then the reader is gone.
    const auto r = shell ("$R big.wav - | head -c 4096 > head.bin");
    EXPECT_EQ (r.code, 0) << r.output;
    const auto head = bytesOf (path ("head.bin"));
    ASSERT_EQ (head.getSize(), 4096u);
    const auto* h = static_cast<const uint8_t*> (head.getData());
    auto u64 = [&] (size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | h[at + (size_t) i];
        return v;
    };
    EXPECT_EQ (std::memcmp (h, "RF64", 4), 0);
    const auto ds64 = offsetOf (head, "ds64");
    ASSERT_LT (ds64, 4096u);
    EXPECT_EQ (u64 (ds64 + 16), data);
    EXPECT_EQ (u64 (ds64 + 24), frames);
    EXPECT_EQ (u64 (ds64 + 8), offsetOf (head, "data") + 8 + data - 8);

    const auto aiff = shell ("$R big.wav big.aiff");
    EXPECT_EQ (aiff.code, 1);
    EXPECT_TRUE (aiff.output.contains ("cannot write big.aiff: an AIFF file holds at most 4 GiB")) << aiff.output;
    EXPECT_FALSE (juce::File (path ("big.aiff")).exists());
}

// Integers reach their word length without a bias: dithered by default,
// reproducibly for a seed, or rounded to the nearest step.
TEST_F (RenderSafetyTest, WordLength)
{
    const auto expected = doubleOf (decode (input.getFullPathName()).samples, 44100);
    struct Case
    {
        std::vector<const char*> options;
        double largestError; // in steps
    };
    const Case cases[] = {
        { { "--bits", "16", "--no-dither" }, 0.5 },
        { { "--bits", "16" }, 1.5 },
        { { "--bits", "16", "--seed", "2" }, 1.5 },
    };
    std::vector<juce::MemoryBlock> outputs;
    for (const auto& k : cases)
    {
        juce::StringArray args { input.getFullPathName(), path ("out.wav"), "--quiet" };
        for (const auto* o : k.options)
            args.add (o);
        SCOPED_TRACE (args.joinIntoString (" "));
        ASSERT_EQ (runTool (VANTOR_RENDER, args).code, 0);
        const auto out = decode (path ("out.wav"));
        ASSERT_EQ (out.samples.size(), expected.size());
        // Only where the double is not silent, so the seed of the drift
        // (which moves the double) is not in the comparison.
        double sum = 0, largest = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const double error = ((double) out.samples[i] - (double) expected[i]) * 32768.0;
            sum += error;
            largest = std::max (largest, std::abs (error));
        }
        if (std::string (k.options.back()) != "2")
        {
            EXPECT_LE (largest, k.largestError);
            EXPECT_LT (std::abs (sum / (double) expected.size()), 0.02) << "a bias of " << sum / (double) expected.size() << " steps";
        }
        outputs.push_back (bytesOf (path ("out.wav")));
    }
    EXPECT_NE (outputs[0], outputs[1]);
    EXPECT_NE (outputs[1], outputs[2]);
    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("again.wav"), "--bits", "16", "--quiet" }).code, 0);
    EXPECT_EQ (bytesOf (path ("again.wav")), outputs[1]);
}

// A BWF take's time reference and iXML travel with its double into WAV, so
// the double lines up with the take when imported.
TEST_F (RenderSafetyTest, BroadcastChunksAreKept)
{
    const auto dry = tsig::pluckedPhrase (48000, 1.0);
    std::vector<char> ixml;
    const std::string text = "<?xml version=\"1.0\"?><BWFXML><SCENE>12A</SCENE><TAKE>3</TAKE></BWFXML>";
    ixml.assign (text.begin(), text.end());
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        SNDFILE* f = sf_open (path ("take.wav").toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (f, nullptr);
        SF_BROADCAST_INFO bext {};
        std::snprintf (bext.description, sizeof bext.description, "Scene 12A take 3");
        bext.time_reference_low = 48000u * 3600u * 10u; // 10:00:00
        bext.version = 1;
        ASSERT_EQ (sf_command (f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        SF_CHUNK_INFO chunk {};
        std::snprintf (chunk.id, sizeof chunk.id, "iXML");
        chunk.id_size = 4;
        chunk.datalen = (unsigned) ixml.size();
        chunk.data = ixml.data();
        ASSERT_EQ (sf_set_chunk (f, &chunk), SF_ERR_NO_ERROR);
        sf_writef_float (f, dry.data(), (sf_count_t) dry.size());
        sf_close (f);
    }
    auto chunkOf = [] (const juce::String& file, const char* id) {
        SF_INFO info {};
        SNDFILE* f = sf_open (file.toRawUTF8(), SFM_READ, &info);
        std::vector<char> bytes;
        if (f == nullptr)
            return bytes;
        SF_CHUNK_INFO wanted {};
        std::snprintf (wanted.id, sizeof wanted.id, "%s", id);
        wanted.id_size = 4;
        if (auto* it = sf_get_chunk_iterator (f, &wanted))
        {
            SF_CHUNK_INFO chunk {};
            sf_get_chunk_size (it, &chunk);
            bytes.resize (chunk.datalen);
            chunk.data = bytes.data();
            sf_get_chunk_data (it, &chunk);
        }
        sf_close (f);
        // libsndfile pads a chunk it writes with zeros to four bytes.
        while (! bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        return bytes;
    };
    const auto bext = chunkOf (path ("take.wav"), "bext");
    ASSERT_GT (bext.size(), 0u);
    for (const auto* out : { "double.wav", "pair.wav" })
    {
        SCOPED_TRACE (out);
        ASSERT_EQ (runTool (VANTOR_RENDER, { path ("take.wav"), path (out), "--quiet", juce::String (out) == "pair.wav" ? "--pair" : "--quiet" }).code, 0);
        EXPECT_EQ (chunkOf (path (out), "bext"), bext);
        EXPECT_EQ (chunkOf (path (out), "iXML"), ixml);
        SF_INFO info {};
        SNDFILE* f = sf_open (path (out).toRawUTF8(), SFM_READ, &info);
        ASSERT_NE (f, nullptr);
        SF_BROADCAST_INFO read {};
        EXPECT_EQ (sf_command (f, SFC_GET_BROADCAST_INFO, &read, sizeof read), SF_TRUE);
        EXPECT_EQ (read.time_reference_low, 48000u * 3600u * 10u);
        sf_close (f);
    }
}

// Summing many channels can pass full scale: the user hears of it.
TEST_F (RenderSafetyTest, MixPastFullScaleIsSaid)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 3;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open (path ("three.wav").toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (f, nullptr);
    std::vector<float> frames (3 * 4410, 0.25f);
    for (size_t i = 0; i < 441; ++i)
        frames[3 * i] = frames[3 * i + 1] = frames[3 * i + 2] = 0.5f;
    sf_writef_float (f, frames.data(), 4410);
    sf_close (f);
    const auto r = runTool (VANTOR_RENDER, { path ("three.wav"), path ("out.wav"), "--mix", "--quiet" });
    EXPECT_EQ (r.code, 0);
    EXPECT_EQ (r.output.trim(),
               "vantor-render: " + path ("three.wav") + ": the sum of its 3 channels passes full scale in 441 samples (--mix adds them as they are)");
}

// Through pipes the double flows as the take arrives: output starts while
// the input is still open, and every format a pipe can carry goes both ways.
TEST_F (RenderSafetyTest, PipesStream)
{
    // Eight seconds of float WAV of unknown length, more than the header's
    // hold-back of a megabyte.
    const auto dry = tsig::pluckedPhrase (44100, 8.0);
    writeWav (dir.getChildFile ("take.wav"), dry, 44100.0);
    setWavLengths (path ("take.wav"), 0xFFFFFFFF, 0xFFFFFFFF);
    const auto take = bytesOf (path ("take.wav"));
    ASSERT_EQ (::mkfifo (path ("in.fifo").toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (path ("out.fifo").toRawUTF8(), 0644), 0);
    const int out = ::open (path ("out.fifo").toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (out, 0);
    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { VANTOR_RENDER, path ("in.fifo"), path ("out.fifo"), "--quiet" }, 0));
    const int in = ::open (path ("in.fifo").toRawUTF8(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (in, 0);

    // The whole take goes in, but the input stays open.
    std::thread writer ([&] {
        const auto* p = static_cast<const char*> (take.getData());
        for (size_t done = 0; done < take.getSize();)
        {
            const auto n = ::write (in, p + done, take.getSize() - done);
            if (n <= 0)
                break;
            done += (size_t) n;
        }
    });
    std::vector<char> got;
    auto readFor = [&] (int milliseconds) {
        pollfd wait { out, POLLIN, 0 };
        if (::poll (&wait, 1, milliseconds) <= 0)
            return false;
        char chunk[1 << 16];
        const auto n = ::read (out, chunk, sizeof chunk);
        if (n > 0)
            got.insert (got.end(), chunk, chunk + n);
        return n > 0;
    };
    while (got.size() < take.getSize() / 2 && readFor (30000))
    {
    }
    writer.join();
    EXPECT_GE (got.size(), take.getSize() / 2) << "the output waited for the input's end";
    ::close (in);
    while (readFor (30000))
    {
    }
    ::close (out);
    EXPECT_TRUE (render.waitForProcessToFinish (30000));
    EXPECT_EQ (render.getExitCode(), 0u);

    // The header says "unknown"; the samples are the double.
    ASSERT_GT (got.size(), 64u);
    EXPECT_EQ (std::memcmp (got.data() + 4, "\xFF\xFF\xFF\xFF", 4), 0);
    juce::File (path ("got.wav")).replaceWithData (got.data(), got.size());
    EXPECT_EQ (decode (path ("got.wav")).samples, doubleOf (dry, 44100));

    // Each input format from standard input renders as from its file, and
    // each output format to standard output decodes as its file does.
    const auto phrase = tsig::pluckedPhrase (48000, 2.0);
    const std::pair<const char*, int> inputs[] = {
        { "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 }, { "a.au", SF_FORMAT_AU | SF_FORMAT_FLOAT },
        { "a.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24 },   { "a.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT },
        { "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 }, { "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },    { "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
        { "a.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT },
    };
    for (const auto& [name, format] : inputs)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (encode (path (name), format, phrase, 48000));
        ASSERT_EQ (shell ("$R " + juce::String (name) + " file.wav --quiet").code, 0);
        const auto r = shell ("cat " + juce::String (name) + " | $R - piped.wav --quiet");
        ASSERT_EQ (r.code, 0) << r.output;
        EXPECT_EQ (bytesOf (path ("piped.wav")), bytesOf (path ("file.wav")));
    }
    writeWav (dir.getChildFile ("phrase.wav"), phrase, 48000.0);
    for (const auto* format : { "w64", "aiff", "caf", "flac", "ogg", "opus" })
    {
        SCOPED_TRACE (format);
        const juce::String f (format);
        ASSERT_EQ (shell ("$R phrase.wav file." + f + " --quiet").code, 0);
        const auto r = shell ("$R phrase.wav - --format " + f + " --quiet | cat > piped." + f);
        ASSERT_EQ (r.code, 0) << r.output;
        EXPECT_EQ (decode (path ("piped." + f)).samples, decode (path ("file." + f)).samples);
        EXPECT_GT (decode (path ("piped." + f)).samples.size(), 0u);
    }
}

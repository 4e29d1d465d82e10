// vantor-render and the demo helpers, run as programs, against the processor
// in-process.

#include "PanLaw.h"
#include "RenderTestHelpers.h"

namespace
{
using namespace rtest;
using twav::readWav;
using twav::runTool;
using twav::writeWav;
} // namespace

TEST_F (RenderTest, SameSamplesAsTheProcessorInProcess)
{
    // Every option is set away from its default, and --block 300 matches the block size handed to
    // doubleOf, so the comparison checks that the renderer maps each option onto the same
    // parameter and cuts the take into the same blocks as the plug-in in a host.
    const auto r = runTool (VANTOR_RENDER, { input.getFullPathName(), path ("out.wav"), "--mode", "2", "--timing-ms", "22", "--pitch-cents", "3", "--phase",
                                             "normal", "--block", "300", "--quiet" });
    // Streaming the output into the failure message shows the renderer's own complaint when the
    // exit code is not zero.
    ASSERT_EQ (r.code, 0) << r.output;
    const auto rendered = decode (path ("out.wav"));
    EXPECT_EQ (rendered.rate, 44100);
    // With no --bits and a .wav name, the renderer writes 32-bit float WAV, so no dithering or
    // clipping stands between it and the processor's samples.
    EXPECT_EQ (rendered.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ (rendered.channels, 1);
    // The pairs are the normalised values the renderer must derive for parameters 0 to 3: 1/3 from
    // --mode 2, 0.4 from --timing-ms 22, 0.3 from --pitch-cents 3, and 0 from --phase normal. The
    // vectors must match sample for sample, not within a tolerance.
    EXPECT_EQ (rendered.samples,
               doubleOf (decode (input.getFullPathName()).samples, 44100, { { 0, 1.0f / 3.0f }, { 1, 0.4f }, { 2, 0.3f }, { 3, 0.0f } }, 300));
}

// Two runs chained through a state file: the first sets parameters on the command line and saves
// them, and the second only loads and saves again.
TEST_F (RenderTest, StateSavedByOneRunIsLoadedByTheNext)
{
    auto r = runTool (VANTOR_RENDER, { input.getFullPathName(), path ("a.wav"), "--param", "Timing=0.25", "--mode", "3", "--phase", "normal", "--save-state",
                                       path ("take.vantor"), "--quiet" });
    ASSERT_EQ (r.code, 0) << r.output;
    // This run passes no parameter options, so everything it saves must come from take.vantor.
    r = runTool (VANTOR_RENDER, { input.getFullPathName(), path ("b.wav"), "--state", path ("take.vantor"), "--save-state", path ("again.vantor"), "--quiet" });
    ASSERT_EQ (r.code, 0) << r.output;
    juce::MemoryBlock first, second;
    dir.getChildFile ("take.vantor").loadFileAsData (first);
    dir.getChildFile ("again.vantor").loadFileAsData (second);
    // Identical bytes show that loading a saved state and saving it again loses and changes
    // nothing.
    EXPECT_EQ (first, second);

    VantorixAudioProcessor p;
    // The processor reads the same block in-process, so the file is a state block the plug-in
    // itself accepts.
    p.setStateInformation (first.getData(), (int) first.getSize());
    // Parameter 1 is the one --param Timing=0.25 set, read back as given.
    EXPECT_FLOAT_EQ (p.getParameters()[1]->getValue(), 0.25f);
    // Parameter 0 holds the mode; --mode 3 lands near two thirds, as --mode 2 gave one third in
    // the test above.
    EXPECT_FLOAT_EQ (p.getParameters()[0]->getValue(), 0.6667f);
    // Parameter 3 holds the phase, 0 for --phase normal.
    EXPECT_FLOAT_EQ (p.getParameters()[3]->getValue(), 0.0f);
}

TEST_F (RenderTest, PairHasDryLeftAndDoubleRight)
{
    // Both runs keep the default seed, so the right channel of the pair and the lone double must
    // come out of the same drift.
    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("pair.wav"), "--pair", "--quiet" }).code, 0);
    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("double.wav"), "--quiet" }).code, 0);
    const auto pair = readWav (dir.getChildFile ("pair.wav")), dbl = readWav (dir.getChildFile ("double.wav")), dry = readWav (input);
    ASSERT_EQ (pair.getNumChannels(), 2);
    // memcmp compares the raw float bits, so the left channel must be the input untouched, not
    // merely close to it.
    EXPECT_EQ (std::memcmp (pair.getReadPointer (0), dry.getReadPointer (0), sizeof (float) * (size_t) dry.getNumSamples()), 0);
    EXPECT_EQ (std::memcmp (pair.getReadPointer (1), dbl.getReadPointer (0), sizeof (float) * (size_t) dry.getNumSamples()), 0);
}

// A two-channel input is refused until the user says which channel to double or asks for a mix.
TEST_F (RenderTest, MultichannelNeedsAChoice)
{
    juce::AudioBuffer<float> stereo (2, 44100);
    stereo.clear();
    // Channel 1 stays at zero and channel 2 carries a sine of amplitude 0.5, so a pick of channel
    // 2 and a mix give the same dry signal.
    for (int i = 0; i < 44100; ++i)
        stereo.setSample (1, i, 0.5f * std::sin ((float) i * 0.05f));
    writeWav (dir.getChildFile ("st.wav"), stereo, 44100.0);

    const auto refused = runTool (VANTOR_RENDER, { path ("st.wav"), path ("o.wav") });
    // Exit code 2 is the renderer's code for a usage problem, as against 1 for a file it cannot
    // read or write.
    EXPECT_EQ (refused.code, 2);
    EXPECT_TRUE (refused.output.contains ("--channel N") && refused.output.contains ("--mix")) << refused.output;
    // A refusal must come before any output is opened.
    EXPECT_FALSE (dir.getChildFile ("o.wav").exists());

    ASSERT_EQ (runTool (VANTOR_RENDER, { path ("st.wav"), path ("c2.wav"), "--channel", "2", "--quiet" }).code, 0);
    ASSERT_EQ (runTool (VANTOR_RENDER, { path ("st.wav"), path ("mix.wav"), "--mix", "--quiet" }).code, 0);
    const auto c2 = readWav (dir.getChildFile ("c2.wav")), mix = readWav (dir.getChildFile ("mix.wav"));
    // A peak above 0.1 rules out picking the silent channel by mistake, which would also make the
    // two renders equal.
    EXPECT_GT (c2.getMagnitude (0, 0, c2.getNumSamples()), 0.1f);
    // Channel 1 is silent, so the sum equals channel 2.
    EXPECT_EQ (std::memcmp (c2.getReadPointer (0), mix.getReadPointer (0), sizeof (float) * (size_t) c2.getNumSamples()), 0);
}

TEST_F (RenderTest, BadInvocations)
{
    // A file with a .wav name but text inside, and a folder with a .wav name, used below both as
    // input, output and state.
    dir.getChildFile ("text.wav").replaceWithText ("not audio");
    dir.getChildFile ("locked.wav").createDirectory();
    struct Case
    {
        juce::StringArray args;
        int code;
        juce::String message;
    };
    const juce::String in = input.getFullPathName(), out = path ("bad.wav");
    // Code 1 marks files that cannot be read or written; code 2 marks arguments the renderer
    // refuses before it touches any file. Each message is matched as a substring, so a case can
    // pin a whole line or just its telling part.
    const std::vector<Case> cases = {
        { { path ("missing.wav"), out }, 1, "no such file" },
        { { path ("text.wav"), out }, 1, "unknown or unreadable audio format" },
        { { in, out, "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { in, out, "--mode", "five" }, 2, "not a number" },
        { { in, out, "--mode", "5" }, 2, "out of range" },
        { { in, out, "--timing-ms", "9" }, 2, "out of range" },
        { { in, out, "--param", "Timing=nan" }, 2, "not a number" },
        { { in, out, "--pitch-cents", "11" }, 2, "out of range" },
        { { in, out, "--phase", "upside" }, 2, "expected normal or inverted" },
        { { in, out, "--param", "Volume=0.5" }, 2, "expected ID=VALUE" },
        { { in, out, "--param", "Mode=2" }, 2, "out of range" },
        { { in, out, "--block", "0" }, 2, "0 is out of range 1 to 1,048,576" },
        { { in, out, "--seed", "-1" }, 2, "out of range 1 to 4,294,967,295" },
        { { in, out, "--seed", "0" }, 2, "out of range 1 to 4,294,967,295" },
        { { in, out, "--mode", "2.5" }, 2, "--mode: expected a whole number, got '2.5'" },
        { { in, out, "--seed", "2.5" }, 2, "expected a whole number" },
        { { in, out, "--bits", "20" }, 2, "--bits: expected 16, 24 or 32, got '20'" },
        { { in, out, "--bits", "24.0" }, 2, "--bits: expected 16, 24 or 32, got '24.0'" },
        { { in, out, "--format", "ogg" }, 2, "--format ogg does not match the extension of " + out },
        { { in, path ("bad.flac"), "--bits", "32" }, 2, ".flac files take 16 or 24 bits, not 32" },
        { { in, path ("bad.ogg"), "--bits", "16" }, 2, ".ogg files take no bit depth" },
        { { in, out, "--format", "mp3" }, 2, "--format: expected one of wav, w64, aiff, caf, flac, ogg, opus" },
        { { in, path ("bad.mp3") }, 2, "cannot tell the format" },
        { { in, "-", "--out-dir", path ("d") }, 2, "standard input cannot be one of many" },
        { { in, "--out-dir", path ("d"), "--drift-log", path ("d.csv") }, 2, "use it with IN and OUT" },
        { { in, in, "--out-dir", dir.getFullPathName() }, 2, "is the input " + in },
        { { in, path ("in.flac"), "--out-dir", path ("d"), "--format", "wav" }, 2, "two outputs would both be written to" },
        { { in, out, "--block" }, 2, "needs a value" },
        { { in }, 2, "expected IN and OUT" },
        { { in, path ("nowhere/deeper/out.wav") }, 1, "cannot write" },
        { { in, path ("locked.wav") }, 2, "locked.wav is a folder: to write into it, use --out-dir" },
        { { in, out, "--state", path ("missing.state") }, 1, "cannot read state " + path ("missing.state") + ": no such file" },
        { { in, out, "--state", path ("text.wav") }, 1, "cannot use state " + path ("text.wav") + ": it is not a state block" },
        { { in, out, "--state", path ("locked.wav") }, 1, "it is a folder" },
        { { "-x.wav", out }, 2, "unknown option -x.wav (see --help; -- ends the options)" },
    };
    // Every case must fail the same way: a single line, prefixed with the tool's name, and no
    // output file or partial file left behind.
    for (const auto& k : cases)
    {
        const auto r = runTool (VANTOR_RENDER, k.args);
        EXPECT_EQ (r.code, k.code) << k.args.joinIntoString (" ") << ": " << r.output;
        EXPECT_TRUE (r.output.contains (k.message)) << r.output;
        EXPECT_TRUE (r.output.startsWith ("vantor-render: ")) << r.output;
        // Trimming first lets the line end with a newline while still forbidding a second line.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << r.output; // one line
        // bad.wav is the output of most cases, so its absence shows that no refused run started
        // writing.
        EXPECT_FALSE (dir.getChildFile ("bad.wav").exists());
        EXPECT_EQ (partialFiles(), 0);
    }
    // Naming the folder as an output must neither remove it nor write over it.
    EXPECT_TRUE (dir.getChildFile ("locked.wav").isDirectory());
    // The --out-dir cases are all refused, so none of them may create the folder.
    EXPECT_FALSE (dir.getChildFile ("d").exists());

    // --help is not an error: it exits 0 and prints usage with examples.
    const auto help = runTool (VANTOR_RENDER, { "--help" });
    EXPECT_EQ (help.code, 0);
    EXPECT_TRUE (help.output.contains ("Examples:"));
}

// Every format the renderer writes, read back by libsndfile and by sox.
TEST_F (RenderTest, WritesEachFormatAndDepth)
{
    // 48 kHz, which Opus needs, and peaks above full scale in the double.
    auto dry = tsig::pluckedPhrase (48000, 2.0);
    // Sample 24000 is half a second in; 2400 samples at 48 kHz are 50 ms, five cycles of a 100 Hz
    // sine peaking at 1.5, which pushes the double past full scale.
    for (size_t i = 0; i < 2400; ++i)
        dry[24000 + i] = 1.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * (double) i / 48000.0);
    writeWav (input, dry, 48000.0);
    // The reference is the double at the default seed and block, computed once for all twelve
    // files.
    const auto expected = doubleOf (dry, 48000);

    struct Case
    {
        const char* name;
        const char* bits; // nullptr: the format's default
        int format;
        // A negative tolerance marks the lossy codecs, checked by energy below instead of sample
        // by sample.
        double tolerance; // 0: sample for sample; integers are dithered, within 1.5 steps
    };
    const std::vector<Case> cases = {
        { "f.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0 },
        { "i16.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.5 / 32768 },
        { "i24.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.5 / 8388608 },
        { "f.w64", nullptr, SF_FORMAT_W64 | SF_FORMAT_FLOAT, 0 },
        { "f.aiff", nullptr, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0 },
        { "i16.aif", "16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1.5 / 32768 },
        { "f.caf", "32", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 0 },
        { "i24.caf", "24", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 1.5 / 8388608 },
        { "i24.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.5 / 8388608 },
        { "i16.FLAC", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.5 / 32768 },
        { "v.ogg", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1 },
        { "o.opus", nullptr, SF_FORMAT_OGG | SF_FORMAT_OPUS, -1 },
    };
    // Each case names its output by extension alone, plus --bits where the case sets one, so the
    // renderer must choose the container and depth from that.
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        juce::StringArray args { input.getFullPathName(), path (k.name), "--quiet" };
        if (k.bits != nullptr)
            args.addArray (juce::StringArray { "--bits", k.bits });
        const auto r = runTool (VANTOR_RENDER, args);
        ASSERT_EQ (r.code, 0) << r.output;
        // SF_FORMAT_SUBMASK keeps the sample encoding and drops the container, so this is true for
        // 16- and 24-bit integer files of any container.
        const bool integer = (k.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 || (k.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24;
        // Only integer files clip, and they say how often.
        EXPECT_EQ (r.output.contains ("samples clipped at full scale"), integer) << r.output;

        const auto out = decode (path (k.name));
        // The decoded format must match both the container and the encoding, which checks the
        // renderer's defaults, such as 24-bit for a FLAC without --bits.
        EXPECT_EQ (out.format, k.format);
        EXPECT_EQ (out.rate, 48000);
        // Lossy files must keep the length too, so no codec padding or trimming reaches the
        // output.
        ASSERT_EQ (out.samples.size(), expected.size());
        // Float files hold values above 1.0, so they match the unclamped double exactly.
        if (k.tolerance == 0)
            EXPECT_EQ (out.samples, expected);
        else if (k.tolerance > 0)
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR (out.samples[i], std::clamp (expected[i], -1.0f, 1.0f), k.tolerance) << "sample " << i;
        else
        {
            // Lossy: the same sound, not the same samples; the codecs keep
            // what is above full scale.
            double error = 0, energy = 0;
            // Error and energy are both sums of squares over the whole file.
            for (size_t i = 0; i < expected.size(); ++i)
            {
                error += std::pow (out.samples[i] - expected[i], 2.0);
                energy += std::pow (expected[i], 2.0);
            }
            // Error below 5 % of the energy is a signal-to-error ratio better than about 13 dB,
            // which a codec keeping the same sound passes and a wrong or silent file fails.
            EXPECT_LT (error, energy * 0.05);
        }

        // sox reads every header it knows without a word (it has no Opus);
        // it only remarks on the float samples above full scale.
        if (juce::String (k.name).endsWith (".opus"))
            continue;
        // Decoding to the null output makes sox read every sample, so a header it disliked would
        // show up as a non-zero code or a line of output.
        const auto sox = runTool ("sox", { path (k.name), "-n" });
        EXPECT_EQ (sox.code, 0);
        // Any line left must be sox's remark about samples beyond full scale, which float files
        // carry.
        auto remarks = juce::StringArray::fromLines (sox.output.trim());
        remarks.removeEmptyStrings();
        for (const auto& line : remarks)
            EXPECT_TRUE (line.contains ("input clipped")) << line;
    }
}

// What musicians hand over: each input decoded as libsndfile decodes it,
// then doubled exactly as the plug-in doubles it.
TEST_F (RenderTest, ReadsEachFormat)
{
    const auto dry = tsig::pluckedPhrase (44100, 2.0);
    // The inputs cover integer, unsigned 8-bit, double, float and the compressed codecs, each
    // written by libsndfile in the format named.
    const std::vector<std::pair<const char*, int>> cases = {
        { "i16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 }, { "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8 },
        { "d.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE },   { "i24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
        { "f.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT },    { "i16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
        { "v.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },   { "m.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
        { "o.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
    };
    for (const auto& [name, format] : cases)
    {
        SCOPED_TRACE (name);
        // Opus keeps 48 kHz only.
        const int rate = juce::String (name).endsWith (".opus") ? 48000 : 44100;
        // The 44.1 kHz phrase serves every case but Opus, which gets the same phrase made at 48
        // kHz.
        ASSERT_TRUE (encode (path (name), format, rate == 44100 ? dry : tsig::pluckedPhrase (rate, 2.0), rate));
        const auto r = runTool (VANTOR_RENDER, { path (name), path ("out.wav"), "--quiet" });
        ASSERT_EQ (r.code, 0) << r.output;
        // The reference starts from the file as decoded, not from dry, since 8-bit and lossy
        // inputs change the samples before the renderer sees them.
        const auto decoded = decode (path (name));
        ASSERT_GT (decoded.samples.size(), 0u);
        // An exact match means the renderer decodes the input as libsndfile does and doubles it at
        // the file's own rate.
        EXPECT_EQ (decode (path ("out.wav")).samples, doubleOf (decoded.samples, rate));
    }
}

// A damaged file is refused with one line that names it and what is wrong,
// and nothing is written.
TEST_F (RenderTest, RefusesDamagedInputs)
{
    // 3 seconds at 44,100 Hz, the count every truncated file below still declares.
    const auto dry = tsig::pluckedPhrase (44100, 3.0); // 132,300 frames
    // The first `keep` bytes of the file, or its header and `keep` bytes of
    // audio when `afterData`.
    auto cut = [&] (const char* name, int format, size_t keep, bool afterData = false) {
        encode (path (name), format, dry, 44100);
        juce::MemoryBlock whole = bytesOf (path (name));
        if (afterData)
            keep += offsetOf (whole, "data") + 8;
        // std::min leaves a file shorter than keep whole.
        juce::File (path (name)).replaceWithData (whole.getData(), std::min (keep, whole.getSize()));
    };
    // Six float samples of 4 bytes each after the data header, hence the message that the file
    // holds 6 frames.
    cut ("truncated.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6 * 4, true);
    // The other formats are cut at a fixed byte count, so their messages pin the declared count
    // and leave what they hold open.
    cut ("truncated.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 3000);
    cut ("truncated.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 3000);
    cut ("truncated.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 20000);
    cut ("truncated.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000);
    // Complete, but its data chunk claims a second more than it holds.
    {
        encode (path ("lying.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, dry, 44100);
        juce::MemoryBlock bytes = bytesOf (path ("lying.wav"));
        auto* b = static_cast<uint8_t*> (bytes.getData());
        const auto data = offsetOf (bytes, "data");
        // At 2 bytes per 16-bit mono frame, 176,400 frames claim 352,800 bytes, one second more
        // than the 132,300 frames written.
        const uint32_t claimed = 2 * (132300 + 44100);
        // The size is written least significant byte first, into the four bytes that follow the
        // data id.
        for (int i = 0; i < 4; ++i)
            b[data + 4 + i] = (uint8_t) (claimed >> (8 * i));
        juce::File (path ("lying.wav")).replaceWithData (bytes.getData(), bytes.getSize());
    }
    // A W64 whose data chunk declares nearly 2^63 bytes (a fuzzer's find:
    // a seek past it overflowed the reader's position).
    {
        // The bytes are written as given; the case pins the message the renderer gives for this
        // file.
        const std::string hex = "726966662e91cf11a5d628db04c10000a60100000000000077617665f3acd3118cd100c04f8edb8a666d7420f3acd3118cd100c04f8e"
                                "db8a280000000000000006000100401f0000803e00000200100064617461f3acd3118cd100c04f8edb8ad0ffffffffffff7f";
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (hex);
        juce::File (path ("huge-chunk.w64")).replaceWithData (bytes.getData(), bytes.getSize());
    }
    juce::File (path ("empty.wav")).create();
    // 24 bytes: a RIFF header and WAVE form, followed by bytes that are not audio.
    juce::File (path ("garbage.wav")).replaceWithData ("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24);
    juce::File (path ("folder.wav")).createDirectory();
    // The system refuses a file without read permission, except to root,
    // whom it refuses a write-only control file.
    juce::String unreadable = path ("locked.wav");
    writeWav (juce::File (unreadable), dry, 44100.0);
    // setReadOnly alone still leaves reading allowed; mode 0 takes away every permission.
    juce::File (unreadable).setReadOnly (true);
    ::chmod (unreadable.toRawUTF8(), 0);
    if (::geteuid() == 0)
        unreadable = "/proc/sys/vm/compact_memory";

    const std::vector<std::pair<juce::String, juce::String>> cases = {
        { path ("truncated.wav"), "damaged: it declares 132,300 frames but holds 6" },
        { path ("truncated.aiff"), "damaged: it declares 132,300 frames but holds " },
        { path ("truncated.w64"), "damaged: it declares 132,300 frames but holds " },
        { path ("truncated.flac"), "damaged: it declares 132,300 frames but holds " },
        { path ("truncated.mp3"), "damaged: it declares 132,300 frames but holds " },
        { path ("lying.wav"), "damaged: it declares 176,400 frames but holds 132,300" },
        { path ("huge-chunk.w64"), "damaged: it declares 318 frames but holds 0" },
        { path ("empty.wav"), "it is empty" },
        { path ("garbage.wav"), "unknown or unreadable audio format" },
        { path ("folder.wav"), "it is a folder" },
        { unreadable, "Permission denied" },
        { path ("missing.wav"), "no such file" },
    };
    for (const auto& [file, message] : cases)
    {
        // Each bad input is tried both with a file output and with standard output, and must fail
        // alike in both.
        for (const auto& out : { path ("out.flac"), juce::String ("-") })
        {
            // The shell sends standard output to a file so that any bytes written there can be
            // measured.
            const auto r = runTool ("/bin/sh", { "-c", juce::String (VANTOR_RENDER) + " '" + file + "' " + out + " >" + path ("stdout") });
            EXPECT_EQ (r.code, 1) << file;
            // The message must begin the output, name the input and give the reason on a single
            // line.
            EXPECT_TRUE (r.output.startsWith ("vantor-render: cannot read " + file + ": " + message)) << r.output;
            EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << r.output;
            EXPECT_FALSE (juce::File (path ("out.flac")).exists());
            // With output "-", the header or any audio written before the failure would land in
            // this file.
            EXPECT_EQ (juce::File (path ("stdout")).getSize(), 0) << "a failed render sends nothing to standard output";
            EXPECT_EQ (partialFiles(), 0);
        }
    }
}

// Several files at once, each in a process of its own: every double is the
// one its file gets alone, and a bad file stops only itself.
TEST_F (RenderTest, ManyFilesInParallel)
{
    juce::StringArray args;
    for (int i = 0; i < 5; ++i)
    {
        // Different lengths, so the files finish out of order.
        writeWav (dir.getChildFile ("take" + juce::String (i) + ".wav"), tsig::pluckedPhrase (44100, 1.0 + i), 44100.0);
        args.add (path ("take" + juce::String (i) + ".wav"));
    }
    juce::File (path ("broken.wav")).replaceWithText ("not audio");
    // Inserted third of six, so good files are rendered both before and after the bad one.
    args.insert (2, path ("broken.wav"));

    auto many = args;
    // Two jobs at a time over six inputs, all to FLAC with seed 7 in one output folder.
    many.addArray (juce::StringArray { "--out-dir", path ("out"), "--jobs", "2", "--format", "flac", "--seed", "7" });
    // On a terminal the progress bar is shown, so the check below catches an error printed into
    // the middle of it.
    const auto r = runOnTerminal (commandLine (many));
    EXPECT_EQ (r.code, 1) << r.output;
    EXPECT_TRUE (messagesOnTheirOwnLines (r.output)) << r.output;
    EXPECT_TRUE (r.output.contains ("vantor-render: cannot read " + path ("broken.wav") + ": unknown or unreadable audio format")) << r.output;
    // A bad file sets the exit code to 1 but the others still run, and the summary counts all six.
    EXPECT_TRUE (r.output.contains ("vantor-render: 1 of 6 files failed")) << r.output;
    EXPECT_TRUE (r.output.contains ("100%  6 of 6 files")) << r.output;
    // Five files in the folder: one per good input and nothing left for the broken one.
    EXPECT_EQ (juce::File (path ("out")).getNumberOfChildFiles (juce::File::findFiles, "*"), 5) << r.output;

    for (int i = 0; i < 5; ++i)
    {
        const auto name = "take" + juce::String (i);
        // Each take rendered on its own with the same seed and format.
        const auto alone = runTool (VANTOR_RENDER, { path (name + ".wav"), path (name + ".flac"), "--seed", "7", "--quiet" });
        ASSERT_EQ (alone.code, 0) << alone.output;
        // Equal bytes show a file's double does not depend on its place in the batch, on the job
        // count or on the files around it.
        EXPECT_EQ (bytesOf (path ("out/" + name + ".flac")), bytesOf (path (name + ".flac")))
            << name << ": " << bytesOf (path ("out/" + name + ".flac")).getSize() << " bytes in the batch, " << bytesOf (path (name + ".flac")).getSize()
            << " alone\n"
            << r.output;
    }
}

TEST_F (RenderTest, SeedsGiveDifferentDoublesAndNoSeedThePluginsOwn)
{
    // Renders the standard input with extra options and returns the output's bytes.
    auto render = [&] (const juce::String& out, juce::StringArray extra) {
        extra.insert (0, input.getFullPathName());
        extra.insert (1, path (out));
        extra.add ("--quiet");
        EXPECT_EQ (runTool (VANTOR_RENDER, extra).code, 0);
        return bytesOf (path (out));
    };
    // The largest seed, 4294967295, is the top of the range the renderer accepts.
    const auto none = render ("none.wav", {}), one = render ("one.wav", { "--seed", "1" }), two = render ("two.wav", { "--seed", "2" }),
               twoAgain = render ("two-again.wav", { "--seed", "2" }), big = render ("big.wav", { "--seed", "4294967295" });
    // Giving no seed is the same as seed 1, the plug-in's own default.
    EXPECT_EQ (none, one);
    // One seed gives one double, whenever it runs.
    EXPECT_EQ (two, twoAgain);
    EXPECT_NE (one, two);
    EXPECT_NE (two, big);

    const auto dry = decode (input.getFullPathName()).samples;
    // Both renders match the in-process processor: the default at seed 1, seed 2 with the default
    // block of 512.
    EXPECT_EQ (decode (path ("none.wav")).samples, doubleOf (dry, 44100));
    EXPECT_EQ (decode (path ("two.wav")).samples, doubleOf (dry, 44100, {}, 512, 2));
}

TEST_F (RenderTest, ReadsAndWritesPipes)
{
    const juce::String tool = VANTOR_RENDER;
    // A FLAC through both pipes, then back to a WAV file.
    auto r = runTool ("/bin/sh", { "-c", "cat '" + input.getFullPathName() + "' | " + tool + " - - --format flac --quiet > " + path ("piped.flac") });
    ASSERT_EQ (r.code, 0) << r.output;
    // A FLAC without --bits is 24-bit.
    EXPECT_EQ (decode (path ("piped.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // FLAC read from standard input with a WAV output file.
    r = runTool ("/bin/sh", { "-c", tool + " - " + path ("from-pipe.wav") + " --quiet < " + path ("piped.flac") });
    ASSERT_EQ (r.code, 0) << r.output;

    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("file.flac"), "--quiet" }).code, 0);
    // The piped render doubles the same samples as a render from the file.
    EXPECT_EQ (decode (path ("piped.flac")).samples, decode (path ("file.flac")).samples);
    // Only the length is compared, since this file is the double of a double.
    EXPECT_EQ (decode (path ("from-pipe.wav")).samples.size(), decode (input.getFullPathName()).samples.size());

    // Without --format, standard output is a WAV, byte for byte the file's.
    r = runTool ("/bin/sh", { "-c", tool + " " + input.getFullPathName() + " - --quiet > " + path ("piped.wav") });
    ASSERT_EQ (r.code, 0) << r.output;
    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("file.wav"), "--quiet" }).code, 0);
    // A WAV written to standard output must match the file's bytes, header included.
    EXPECT_EQ (bytesOf (path ("piped.wav")), bytesOf (path ("file.wav")));
}

// A render stopped half way leaves no file behind.
TEST_F (RenderTest, InterruptedRenderLeavesNothing)
{
    // Long enough, and slow enough one sample per block, to stop in the middle;
    // a batch writes both its files at once, on threads of one process.
    writeWav (input, std::vector<float> (44100 * 120, 0.25f), 44100.0);
    // A second input, so the batch case writes two files at once.
    ASSERT_TRUE (input.copyFileTo (dir.getChildFile ("in2.wav")));
    const auto outs = dir.getChildFile ("outs");
    struct Case
    {
        juce::StringArray arguments;
        juce::File folder;
        std::vector<juce::File> outputs;
    };
    // One plain render, and a batch of two inputs on two jobs into the outs folder.
    const Case cases[] = {
        { { path ("out.wav") }, dir, { dir.getChildFile ("out.wav") } },
        { { path ("in2.wav"), "--out-dir", outs.getFullPathName(), "--jobs", "2" }, outs, { outs.getChildFile ("in.wav"), outs.getChildFile ("in2.wav") } },
    };
    for (const auto& k : cases)
        for (const int sig : { SIGINT, SIGTERM })
        {
            SCOPED_TRACE (k.arguments.joinIntoString (" "));
            // Matches the hidden partial files the renderer writes next to each output.
            auto partial = [&] { return k.folder.getNumberOfChildFiles (juce::File::findFiles, ".*.part*"); };
            juce::StringArray command { VANTOR_RENDER, input.getFullPathName() };
            command.addArray (k.arguments);
            // --block 1 processes a sample per block, so two minutes of audio take long enough to
            // catch.
            command.addArray ({ "--block", "1", "--quiet" });
            juce::ChildProcess p;
            ASSERT_TRUE (p.start (command, 0));
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;
            // Waits until every output has its partial file, so the signal lands while each is
            // being written; the deadline of 30 seconds bounds the wait.
            while (partial() < (int) k.outputs.size() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (5);
            ASSERT_EQ (partial(), (int) k.outputs.size());
            // The framework does not give the child's process ID.
            ASSERT_EQ (runTool ("pkill", { "-" + juce::String (sig), "-f", "^" + juce::String (VANTOR_RENDER) + " " + input.getFullPathName() }).code, 0);
            // The render must exit after the signal within 10 seconds.
            EXPECT_TRUE (p.waitForProcessToFinish (10000));
            // After either signal, no partial file and no finished output may remain.
            EXPECT_EQ (partial(), 0);
            for (const auto& out : k.outputs)
                EXPECT_FALSE (out.exists()) << out.getFullPathName();
        }
}

// The bar is for a person at a terminal: not in a log file or a pipe, and
// a message never lands on its line.
TEST_F (RenderTest, ProgressBarOnlyOnATerminal)
{
    // Without --quiet, on a terminal the bar is drawn and reaches 100%.
    const auto shown = runOnTerminal (commandLine ({ input.getFullPathName(), path ("p.wav") }));
    EXPECT_TRUE (shown.output.contains ("100%")) << shown.output;
    const auto quiet = runOnTerminal (commandLine ({ input.getFullPathName(), path ("q.wav"), "--quiet" }));
    // --quiet silences the bar even on a terminal.
    EXPECT_EQ (quiet.output, "");
    const auto piped = runTool (VANTOR_RENDER, { input.getFullPathName(), path ("r.wav") });
    // Without a terminal there is no bar and nothing else either.
    EXPECT_EQ (piped.output, "");

    // A stream that ends before the length its header promised, found out
    // half way through the bar.
    writeWav (dir.getChildFile ("long.wav"), tsig::pluckedPhrase (44100, 8.0), 44100.0);
    // 8 seconds at 44.1 kHz: the header declares 352,800 frames.
    const auto whole = bytesOf (path ("long.wav"));
    // Half the bytes, so the data ends about half way; the header bytes in that half leave a
    // little under 176,400 frames, hence the 176,3 prefix.
    juce::File (path ("cut.wav")).replaceWithData (whole.getData(), whole.getSize() / 2);
    const auto cut = runOnTerminal ("cat " + shellQuoted (path ("cut.wav")) + " | " + commandLine ({ "-", path ("c.wav") }));
    EXPECT_EQ (cut.code, 1);
    // A bar with filled and empty parts shows the render got part way before the stream ended.
    EXPECT_TRUE (cut.output.contains ("#.")) << cut.output;
    EXPECT_TRUE (cut.output.contains ("vantor-render: cannot read -: damaged: it declares 352,800 frames but holds 176,3")) << cut.output;
    EXPECT_TRUE (messagesOnTheirOwnLines (cut.output)) << cut.output;
    // The stream's failure must also remove the output that had been started.
    EXPECT_FALSE (juce::File (path ("c.wav")).exists());
}

TEST_F (RenderTest, DemoWritesDoublePairAndPicture)
{
    // The demo writes its phrase to the file named.
    ASSERT_EQ (runTool (VANTOR_DEMO_PHRASE, { path ("phrase.wav") }).code, 0);
    // --drift-log writes the CSV the plot reads.
    ASSERT_EQ (runTool (VANTOR_RENDER, { path ("phrase.wav"), path ("double.wav"), "--drift-log", path ("drift.csv"), "--quiet" }).code, 0);
    ASSERT_EQ (runTool (VANTOR_RENDER, { path ("phrase.wav"), path ("pair.wav"), "--pair", "--quiet" }).code, 0);
    // The plot takes the dry, the double and the drift log, and writes an SVG.
    ASSERT_EQ (runTool (VANTOR_DEMO, { "plot", path ("phrase.wav"), path ("double.wav"), path ("drift.csv"), path ("drift.svg") }).code, 0);

    const auto picture = juce::parseXML (dir.getChildFile ("drift.svg"));
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->getTagName(), "svg");
    // The picture's size is fixed at 1600 by 900.
    EXPECT_EQ (picture->getIntAttribute ("width"), 1600);
    EXPECT_EQ (picture->getIntAttribute ("height"), 900);
    int onsetsDrawn = 0, driftPoints = 0;
    for (auto* e : picture->getChildIterator())
    {
        // The comparison yields true or false, counted as 1 or 0.
        onsetsDrawn += e->getStringAttribute ("class") == "onset";
        if (e->getStringAttribute ("class") == "drift")
            driftPoints = juce::StringArray::fromTokens (e->getStringAttribute ("points"), " ", "").size();
    }

    double rate = 0;
    // readWav also reports the phrase's sample rate.
    const auto dry = readWav (dir.getChildFile ("phrase.wav"), &rate), dbl = readWav (dir.getChildFile ("double.wav"));
    ASSERT_EQ (dry.getNumSamples(), dbl.getNumSamples());
    auto firstSound = [] (const juce::AudioBuffer<float>& b) {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (0, i) != 0.0f)
                return i;
        return -1;
    };
    // The default Timing of 16 ms: 10 ms of drift centre (441) plus 6 ms (264) at 44.1 kHz.
    EXPECT_EQ (firstSound (dbl) - firstSound (dry), 441 + 264);
    double difference = 0;
    for (int i = 0; i < dry.getNumSamples(); ++i)
        difference += std::abs (dry.getSample (0, i) - dbl.getSample (0, i));
    // The double must differ from the dry by more than a delay would account for in total absolute
    // difference.
    EXPECT_GT (difference, 100.0);

    juce::StringArray lines;
    dir.getChildFile ("drift.csv").readLines (lines);
    // Starting at -1 cancels the header line, which isNotEmpty counts.
    int onsets = 0, rows = -1; // the header is no block
    for (auto& l : lines)
    {
        // A row ending in ",1" is a block where an onset was accepted.
        onsets += l.endsWith (",1");
        rows += l.isNotEmpty();
    }
    // At least 8 onsets found in the demo phrase.
    EXPECT_GE (onsets, 8);
    // The picture draws each accepted onset and each logged block.
    EXPECT_EQ (onsetsDrawn, onsets);
    EXPECT_EQ (driftPoints, rows);
}

// Vantor Stereo through the renderer: the anchors that hold to the bit (the
// dry left and Vantor's own double right by default; both sides alike at
// Width 0; the dry alone at its panned gains with the Double off), its own
// state block, which also takes Vantor's, and the options that are its
// alone.
TEST_F (RenderTest, StereoRendersTheTakeAndItsDouble)
{
    const auto dry = readWav (input);
    // The ordinary mono render of the same take at seed 3, the reference for the right channel.
    const auto mono = rendered (VANTOR_RENDER, { dry.getReadPointer (0), dry.getReadPointer (0) + dry.getNumSamples() }, 44100.0, { "--seed", "3" });
    auto stereo = [&] (juce::StringArray options) {
        juce::StringArray args { input.getFullPathName(), path ("st.wav"), "--stereo", "--seed", "3", "--quiet" };
        args.addArray (options);
        const auto r = runTool (VANTOR_RENDER, args);
        EXPECT_EQ (r.code, 0) << r.output;
        return readWav (dir.getChildFile ("st.wav"));
    };
    // Exact float equality over n samples, no tolerance.
    const auto same = [] (const float* a, const float* b, int n) { return std::equal (a, a + n, b); };
    const int n = dry.getNumSamples();

    const auto pair = stereo ({});
    ASSERT_EQ (pair.getNumChannels(), 2);
    EXPECT_TRUE (same (pair.getReadPointer (0), dry.getReadPointer (0), n));
    // By default the stereo render is the dry on the left and the mono double on the right, bit
    // for bit.
    EXPECT_TRUE (same (pair.getReadPointer (1), mono.getReadPointer (0), n));

    const auto narrow = stereo ({ "--width", "0", "--double-db", "-6" });
    // At Width 0 both sides must be the same signal, even with the double turned down 6 dB.
    EXPECT_TRUE (same (narrow.getReadPointer (0), narrow.getReadPointer (1), n));

    const auto off = stereo ({ "--voices", "trio", "--width", "40", "--double-db", "off" });
    // The gain the pan law gives at centre, applied to both sides.
    const float centre = panGains (0.0f).left;
    // With the double off, both channels are the dry times that gain, exactly; --voices trio and
    // --width 40 must then change nothing.
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE (off.getSample (0, i) == dry.getSample (0, i) * centre && off.getSample (1, i) == dry.getSample (0, i) * centre) << i;

    // Its own block, with all seven; Vantor's block sets the four they
    // share and leaves Stereo's own at their defaults.
    ASSERT_EQ (
        runTool (VANTOR_RENDER, { input.getFullPathName(), path ("a.wav"), "--stereo", "--width", "25", "--save-state", path ("stereo.state"), "--quiet" })
            .code,
        0);
    // The state file is read as text to find the XML inside.
    const auto raw = bytesOf (path ("stereo.state"));
    const std::string block (static_cast<const char*> (raw.getData()), raw.getSize());
    // The block's root is VantorStereo and its first parameter is Double.
    EXPECT_NE (block.find ("<VantorStereo><PARAM id=\"Double\""), std::string::npos) << block;
    // --width 25 is stored as 0.25.
    EXPECT_NE (block.find ("<PARAM id=\"Width\" value=\"0.25\"/>"), std::string::npos) << block;
    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("b.wav"), "--mode", "2", "--save-state", path ("vantor.state"), "--quiet" }).code, 0);
    // Vantor's state, saved with --mode 2, loaded into the stereo render.
    const auto fromVantor = stereo ({ "--state", path ("vantor.state") });
    const auto direct = stereo ({ "--mode", "2" });
    // Its right side equals a stereo render given --mode 2 directly, so the shared parameters come
    // through.
    EXPECT_TRUE (same (fromVantor.getReadPointer (1), direct.getReadPointer (1), n));
    const auto refused = runTool (VANTOR_RENDER, { input.getFullPathName(), path ("c.wav"), "--state", path ("stereo.state"), "--quiet" });
    // A Stereo block refused by the mono render, with exit code 1, as a file problem.
    EXPECT_EQ (refused.code, 1);
    EXPECT_TRUE (refused.output.contains ("it holds the state of another plug-in")) << refused.output;

    struct Wrong
    {
        juce::StringArray args;
        const char* says;
    };
    // Stereo's own options and their ranges; each is refused with code 2 and no output.
    const Wrong wrong[] = {
        { { "--width", "50" }, "Width is Vantor Stereo's: add --stereo" },
        { { "--stereo", "--pair" }, "--pair and --stereo exclude each other" },
        { { "--stereo", "--voices", "four" }, "--voices: expected pair or trio, got 'four'" },
        { { "--stereo", "--double-db", "7" }, "--double-db: 7 is out of range -30 to 6" },
        { { "--stereo", "--width", "101" }, "--width: 101 is out of range 0 to 100" },
    };
    for (const auto& w : wrong)
    {
        juce::StringArray args { input.getFullPathName(), path ("w.wav") };
        args.addArray (w.args);
        const auto r = runTool (VANTOR_RENDER, args);
        EXPECT_EQ (r.code, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains (w.says)) << r.output;
        EXPECT_FALSE (juce::File (path ("w.wav")).exists());
    }
}

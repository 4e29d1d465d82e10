// vantor-render: doubles audio files with the plug-in's own processor, the
// same code a DAW runs, in host-sized blocks. Many files render in parallel
// on threads; each render's engine draws its own drift numbers, so every
// file gets the double a fresh plug-in gives it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <thread>

#include "ChunkPipeline.h"
#include "ParameterModel.h"
#include "PluginProcessor.h"
#include "SoundFile.h"

namespace
{
namespace fs = std::filesystem;
using soundfile::human;

// Carries an exit code and a message up to `main`, which prints code 0 to standard output and
// returns 0, and prints anything else to standard error and exits with that code. In a batch,
// `renderMany` catches it per file instead, so one bad file does not stop the rest.
struct Failure
{
    int code; // 0: not a failure, the message is the help text
    std::string message;
};

// Being `[[noreturn]]` lets callers such as `formatFor` end on a call to it without a return
// statement.
[[noreturn]] void fail (int code, const std::string& message) { throw Failure { code, message }; }

// The cast to unsigned char keeps bytes above 127 from reaching `std::tolower` as negative values.
std::string lower (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

// Both the help text and the `--phase` check call this, so the words accepted are always the words
// printed: index 1 for inverted, 0 otherwise, lowercased.
std::string phaseName (bool inverted) { return lower (ParameterModel::phaseTexts[inverted ? 1 : 0]); }

std::string range (int index) { return human (ParameterModel::unitsMin[index]) + ".." + human (ParameterModel::unitsMax[index]); }
// The default raw value is snapped first, then turned into units and rounded, so the help shows a
// whole number even when the conversion lands between two.
std::string defaultUnits (int index) { return human (std::round (ParameterModel::unitsOf (index, ParameterModel::snap (ParameterModel::defaults[index])))); }

// The options that set a parameter in its units, which the parameter model
// turns into values as it does for every other door.
constexpr std::pair<const char*, int> unitOptions[] = {
    { "--mode", ParameterModel::mode },
    { "--timing-ms", ParameterModel::timing },
    { "--pitch-cents", ParameterModel::pitch },
};

// Ranges and defaults come from the parameter model and the format table.
std::string usageText()
{
    using namespace ParameterModel;
    return "Usage: vantor-render IN OUT [options]\n"
           "       vantor-render IN... --out-dir DIR [options]\n"
           "\n"
           "Doubles mono recordings: each output gets the synthesised double at its\n"
           "input's sample rate. Inputs may be WAV, W64, AIFF, CAF, FLAC, Ogg Vorbis,\n"
           "Opus or MP3; outputs are " +
           soundfile::writableExtensions() +
           ", chosen by OUT's extension. - is standard input or output.\n"
           "\n"
           "Sound (defaults are the plug-in's defaults):\n"
           "  --mode " +
           range (mode) + "              all-pass voicing (default " + defaultUnits (mode) +
           ")\n"
           "  --timing-ms " +
           range (timing) + "       delay of the double behind the dry track in ms (default " + defaultUnits (timing) +
           ")\n"
           "  --pitch-cents " +
           range (pitch) + "      depth of the pitch drift in cents (default " + defaultUnits (pitch) +
           ")\n"
           "  --phase " +
           phaseName (false) + "|" + phaseName (true) + "  polarity of the double (default " + phaseName (invertOf (defaults[phase])) +
           ")\n"
           "  --param ID=VALUE         set a parameter (Mode, Timing, Pitch, Phase) to a raw 0..1 value\n"
           "  --seed N                 a different drift for each N (0..4,294,967,295); without it,\n"
           "                           or with 1, the plug-in's own\n"
           "  --state FILE             load a state block saved by --save-state or a host\n"
           "  --save-state FILE        write the state block after the options are applied\n"
           "\n"
           "Files:\n"
           "  --out-dir DIR            write each IN to DIR under its own name (DIR is created)\n"
           "  --format EXT             output format (" +
           soundfile::writableExtensions() +
           "), for -, --out-dir\n"
           "                           or an OUT without an extension\n"
           "  --bits 16|24|32          integer 16 or 24 bits, or 32-bit float (default float;\n"
           "                           FLAC 24, no float); Ogg and Opus take none\n"
           "  --jobs N                 files rendered at once (default: the number of cores)\n"
           "  --pair                   write stereo: dry input left, double right\n"
           "  --channel N              take channel N (1-based) of a multichannel input\n"
           "  --mix                    sum a multichannel input to mono\n"
           "  --block N                block size in samples (default 512)\n"
           "  --drift-log FILE         write the drift delay per block as CSV (time_s,delay_ms,onset)\n"
           "  --quiet                  no progress bar\n"
           "  --help                   this text\n"
           "  --version                the version\n"
           "\n"
           "Examples:\n"
           "  vantor-render vocal.wav vocal-double.wav\n"
           "  vantor-render guitar.flac guitar-pair.wav --pair --mode 2 --timing-ms 22\n"
           "  vantor-render take.wav left.wav --seed 1 && vantor-render take.wav right.wav --seed 2\n"
           "  vantor-render takes/*.wav --out-dir doubled --format flac --jobs 4\n"
           "  sox take.aiff -t wav - | vantor-render - - --bits 16 | aplay\n";
}

// `strtod` would skip leading blanks and stop quietly at junk, so the checks reject an empty text,
// a leading blank, any trailing character and a non-finite result: "12abc" leaves `end` on 'a' and
// fails. The range is inclusive at both ends.
double number (const std::string& option, const std::string& text, double lo, double hi)
{
    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);
    if (text.empty() || std::isspace ((unsigned char) text[0]) || end == nullptr || *end != '\0' || ! std::isfinite (v))
        fail (2, option + ": not a number: '" + text + "'");
    if (v < lo || v > hi)
        fail (2, option + ": " + text + " is out of range " + human (lo) + " to " + human (hi));
    return v;
}

// "3.0" passes as 3; "3.5" passes `number` but fails here.
double wholeNumber (const std::string& option, const std::string& text, double lo, double hi)
{
    const double v = number (option, text, lo, hi);
    if (v != std::floor (v))
        fail (2, option + ": expected a whole number, got '" + text + "'");
    return v;
}

// Counts the CPUs this process may run on under its affinity mask, not every CPU installed; at
// least 1, and 1 when the mask cannot be read.
int cores()
{
    cpu_set_t set;
    return sched_getaffinity (0, sizeof set, &set) == 0 ? std::max (1, CPU_COUNT (&set)) : 1;
}

// Zero in `channel`, `bits` or `jobs` means the user gave none: no channel chosen, the format's
// default depth, and a core count that `parse` fills in.
struct Options
{
    std::vector<std::string> inputs;
    std::string out, outDir, format, stateIn, stateOut, driftLog;
    std::vector<std::pair<int, float>> values; // parameter index, 0..1, applied in order
    // Left empty without `--seed`; `render` then uses 1.
    std::optional<unsigned> seed;
    bool pair = false, mix = false, quiet = false;
    int block = 512, channel = 0, bits = 0, jobs = 0;
};

// Walks the arguments once. Repeated options overwrite each other, except parameter values, which
// pile up in `values` and are applied in order, so the last one for a parameter wins. Everything
// not an option becomes positional, and the checks after the loop decide between one file and
// `--out-dir`.
Options parse (const std::vector<std::string>& args)
{
    using namespace ParameterModel;
    Options o;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes `i` by reference and steps past the value, so the value is never read again as an
        // option; an option given last, with nothing after it, fails here.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                fail (2, a + " needs a value");
            return args[++i];
        };

        // Help and version leave through `fail (0, ...)`, so parsing stops at once and nothing
        // after them is checked.
        if (a == "--help" || a == "-h")
            fail (0, usageText());
        else if (a == "--version")
            fail (0, "vantor-render " VANTOR_VERSION "\n");
        else if (const auto* u = std::find_if (std::begin (unitOptions), std::end (unitOptions), [&] (const auto& option) { return a == option.first; });
                 u != std::end (unitOptions))
            o.values.push_back ({ u->second, valueOfUnits (u->second, number (a, value(), unitsMin[u->second], unitsMax[u->second])) });
        else if (a == "--phase")
        {
            const auto v = value();
            if (v != phaseName (false) && v != phaseName (true))
                fail (2, "--phase: expected " + phaseName (false) + " or " + phaseName (true) + ", got '" + v + "'");
            o.values.push_back ({ phase, valueOfUnits (phase, v == phaseName (true) ? 1 : 0) });
        }
        else if (a == "--param")
        {
            const auto v = value();
            const auto equals = v.find ('=');
            // With no '=' the index is -1, and so is an unknown ID, so both give the same message.
            const int index = equals == std::string::npos ? -1 : indexOf (v.substr (0, equals));
            if (index < 0)
                fail (2, "--param: expected ID=VALUE with ID one of Mode, Timing, Pitch, Phase, got '" + v + "'");
            // Only the text after '=' is parsed and it must lie in 0..1, e.g. "--param
            // Timing=0.5".
            o.values.push_back ({ index, (float) number ("--param " + v.substr (0, equals), v.substr (equals + 1), 0, 1) });
        }
        else if (a == "--seed")
            o.seed = (unsigned) wholeNumber (a, value(), 0, 4294967295.0);
        else if (a == "--state")
            o.stateIn = value();
        else if (a == "--save-state")
            o.stateOut = value();
        else if (a == "--drift-log")
            o.driftLog = value();
        else if (a == "--out-dir")
            o.outDir = value();
        else if (a == "--format")
        {
            o.format = lower (value());
            if (soundfile::formatOf (o.format) == nullptr)
                fail (2, "--format: expected one of " + soundfile::writableExtensions() + ", got '" + o.format + "'");
        }
        else if (a == "--bits")
            o.bits = (int) wholeNumber (a, value(), 16, 32);
        else if (a == "--jobs")
            o.jobs = (int) wholeNumber (a, value(), 1, 1024);
        else if (a == "--pair")
            o.pair = true;
        else if (a == "--mix")
            o.mix = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--block")
            o.block = (int) wholeNumber (a, value(), 1, 1 << 20);
        else if (a == "--channel")
            o.channel = (int) wholeNumber (a, value(), 1, 1024);
        else if (a.size() > 1 && a[0] == '-')
            fail (2, "unknown option " + a + " (see --help)");
        else
            positional.push_back (a);
    }

    if (o.bits != 0 && o.bits != 16 && o.bits != 24 && o.bits != 32)
        fail (2, "--bits: expected 16, 24 or 32, got " + human (o.bits));
    if (o.mix && o.channel > 0)
        fail (2, "--mix and --channel exclude each other");
    // Without `--out-dir` there must be exactly IN and OUT; a third name is an error rather than
    // ignored.
    if (o.outDir.empty())
    {
        if (positional.size() != 2)
            fail (2, "expected IN and OUT, or IN... --out-dir DIR (see --help)");
        o.inputs = { positional[0] };
        o.out = positional[1];
    }
    else
    {
        if (positional.empty())
            fail (2, "--out-dir: expected at least one IN (see --help)");
        // "-" can only be the single input of an IN OUT render.
        for (const auto& p : positional)
            if (p == soundfile::standardStream)
                fail (2, "--out-dir: standard input cannot be one of many inputs; give IN and OUT");
        // The message names `--drift-log` when it was given, and otherwise `--save-state`.
        if (! o.driftLog.empty() || ! o.stateOut.empty())
            fail (2, std::string (o.driftLog.empty() ? "--save-state" : "--drift-log") + " describes one render; use it with IN and OUT");
        o.inputs = positional;
    }
    o.jobs = o.jobs > 0 ? o.jobs : cores();
    return o;
}

// ---- One file --------------------------------------------------------------
struct Job
{
    std::string in, out;
    // Points into the format table that `formatOf` searches.
    const soundfile::Format* format;
};

// Where a render reports how far it got and what the user should know.
struct Report
{
    // `begin` is called once, with the length in seconds, before any `progress`; reports that do
    // not need it keep the empty default.
    virtual ~Report() = default;
    virtual void begin (double /*seconds*/) {}
    virtual void progress (int64_t done, int64_t total) = 0;
    virtual void warning (const std::string& text) = 0;
};

// An explicit `--format` wins, then "-" is WAV, then OUT's extension: "out.FLAC" gives FLAC
// because `formatOf` lowercases it, and a name without an extension fails.
const soundfile::Format& formatFor (const Options& o, const std::string& out)
{
    if (! o.format.empty())
        return *soundfile::formatOf (o.format);
    if (out == soundfile::standardStream)
        return *soundfile::formatOf ("wav");
    const auto extension = fs::path (out).extension().string();
    if (const auto* f = soundfile::formatOf (extension.empty() ? "" : extension.substr (1)))
        return *f;
    fail (2, "cannot tell the format of " + out + " from its name: give it one of " + soundfile::writableExtensions() + ", or use --format");
}

// Rejects a depth the chosen format cannot take, e.g. `--bits 32` with FLAC.
void checkBits (const Options& o, const soundfile::Format& format)
{
    if (! soundfile::takesBits (format, o.bits))
        fail (2, "--bits: " + soundfile::bitsMismatch (format, o.bits));
}

// A path as the user gave it, relative to the working folder.
juce::File fileAt (const std::string& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str())); }

// A missing file and a failed read both end with exit code 1.
juce::MemoryBlock readState (const std::string& path)
{
    juce::MemoryBlock state;
    const auto file = fileAt (path);
    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        fail (1, "cannot read state " + path);
    return state;
}

// Renders one file; the framework is initialised by the caller, once for
// the process.
void render (const Options& o, const Job& job, Report& report)
{
    // Kept in an optional so that a failed open can be caught and reported with the input's name
    // while the reader still lives on after the try.
    std::optional<soundfile::Reader> reader;
    try
    {
        reader.emplace (job.in);
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot read " + job.in + ": " + e.what());
    }
    const int channels = reader->channels();
    // A multichannel input without `--mix` or `--channel` is refused rather than guessed at.
    if (channels > 1 && ! o.mix && o.channel == 0)
        fail (2, job.in + " has " + human (channels) + " channels; Vantor doubles one: choose with --channel N or sum with --mix");
    if (o.channel > channels)
        fail (2, "--channel " + human (o.channel) + ": " + job.in + " has only " + human (channels) + " channel(s)");
    // Checked here, before the processor is built, so a folder given as OUT fails early.
    if (job.out != soundfile::standardStream && fs::is_directory (job.out))
        fail (1, "cannot write " + job.out + ": it is a folder");

    // A new processor for each render, so concurrent renders in a batch share no engine state.
    VantorixAudioProcessor processor;
    // The drift's numbers are the plug-in's in a fresh host process (seed 1),
    // whatever else this process renders, or the seed's.
    processor.seedDrift (o.seed.value_or (1));
    // The state block goes in first and the option values over it, so options override the state;
    // `--save-state` then records both.
    if (! o.stateIn.empty())
    {
        const auto state = readState (o.stateIn);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    for (const auto& [index, value] : o.values)
        processor.getParameters()[index]->setValueNotifyingHost (value);
    if (! o.stateOut.empty())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (! fileAt (o.stateOut).replaceWithData (state.getData(), state.getSize()))
            fail (1, "cannot write state " + o.stateOut);
    }

    const double rate = reader->sampleRate();
    // Rate and block size are set before `prepareToPlay` is called with the same numbers.
    processor.setRateAndBufferSizeDetails (rate, o.block);
    processor.prepareToPlay (rate, o.block);

    const int outChannels = o.pair ? 2 : 1;
    std::optional<soundfile::Writer> writer;
    std::unique_ptr<juce::FileOutputStream> log;
    try
    {
        // The output takes the input's sample rate, truncated to an int.
        writer.emplace (job.out, *job.format, o.bits, (int) rate, outChannels);
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot write " + job.out + ": " + e.what());
    }
    if (! o.driftLog.empty())
    {
        const auto file = fileAt (o.driftLog);
        // A `juce::FileOutputStream` on an existing file writes at its end, so the old log is
        // deleted first to start a fresh one.
        file.deleteFile();
        log = std::make_unique<juce::FileOutputStream> (file);
        if (! log->openedOk())
            fail (1, "cannot write " + o.driftLog);
        *log << "time_s,delay_ms,onset\n";
    }

    const auto& engine = processor.getController();
    juce::MidiBuffer midi;
    // Files are read and written a chunk at a time, on threads of their own,
    // and processed in the host's block size inside each chunk.
    const int64_t chunkFrames = std::max (o.block, 16384 / o.block * o.block);
    std::vector<float> dry (o.pair ? (size_t) chunkFrames : 0);
    const int64_t total = reader->frames();
    report.begin ((double) total / rate);
    try
    {
        // Each chunk holds the larger of the input and output channel counts, so an interleaved
        // multichannel input fits and so does the stereo `--pair` output written back into the
        // same buffer.
        ChunkPipeline pipeline (*reader, *writer, chunkFrames, (size_t) (chunkFrames * std::max (channels, outChannels)));
        for (int64_t pos = 0;;)
        {
            // A null chunk means the input is used up.
            auto chunk = pipeline.next();
            if (chunk == nullptr)
                break;
            const auto n = chunk->frames;
            float* samples = chunk->samples.data();
            // The one channel the engine runs on, in the chunk's front: each
            // frame is read before anything is written over it.
            if (o.mix)
                for (int64_t i = 0; i < n; ++i)
                {
                    float sum = 0.0f;
                    for (int c = 0; c < channels; ++c)
                        sum += samples[i * channels + c];
                    samples[i] = sum;
                }
            else if (channels > 1)
                for (int64_t i = 0; i < n; ++i)
                    samples[i] = samples[i * channels + (o.channel > 0 ? o.channel - 1 : 0)];
            if (o.pair)
                std::copy (samples, samples + n, dry.begin());

            // The last block of a chunk may be short: 1000 frames with blocks of 512 run as 512
            // and 488.
            for (int64_t start = 0; start < n; start += o.block)
            {
                const int size = (int) std::min<int64_t> (o.block, n - start);
                float* data = samples + start;
                // The buffer points at the chunk's own samples, so the processor works in place
                // and no copy is made.
                juce::AudioBuffer<float> block (&data, 1, size);
                // Read before the block runs, so the count afterwards can show whether an onset
                // restarted it.
                const int runsBefore = engine.drift().runsSinceDrift;
                processor.processBlock (block, midi);
                if (log != nullptr)
                {
                    // An accepted onset restarts the count of detector runs.
                    const auto drift = engine.drift();
                    const bool onset = drift.runsSinceDrift < runsBefore;
                    *log << juce::String ((double) (pos + start + size) / rate, 5) << "," << juce::String (drift.delaySamples * 1000.0 / drift.sampleRate, 4)
                         << "," << (onset ? "1" : "0") << "\n";
                }
            }
            // Dry left, double right; from the end, so the double is read
            // before its place is taken.
            if (o.pair)
                for (int64_t i = n - 1; i >= 0; --i)
                {
                    const float wet = samples[i];
                    samples[2 * i] = dry[(size_t) i];
                    samples[2 * i + 1] = wet;
                }
            // Gives the chunk back to the pipeline for writing; `pos` counts the frames done, for
            // the log's times and the progress.
            pipeline.write (std::move (chunk));
            pos += n;
            report.progress (pos, total);
        }
        pipeline.finish();
    }
    catch (const ChunkPipeline::Failure& e)
    {
        // The failure's `reading` flag decides whether the input or the output is named.
        fail (1, (e.reading ? "cannot read " + job.in : "cannot write " + job.out) + ": " + e.what());
    }

    // Flushed and checked before the commit, so the output is never committed when its drift log
    // could not be written.
    if (log != nullptr)
    {
        log->flush();
        if (log->getStatus().failed())
            fail (1, "cannot write " + o.driftLog);
    }
    try
    {
        writer->commit();
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot write " + job.out + ": " + e.what());
    }
    // The warning comes after the commit, so it describes an output that is in place.
    if (writer->clipped() > 0)
        report.warning (job.out + ": " + human ((double) writer->clipped()) + " samples clipped at full scale");
}

// ---- Progress --------------------------------------------------------------
// One line on standard error, redrawn as the percentage moves.
class ProgressLine
{
public:
    explicit ProgressLine (bool show) : show_ (show) {}

    // Redraws only when the whole percentage or the suffix changes: a fraction of 0.257 gives 25%
    // and 40 * 25 / 100 = 10 '#' marks. The "\r" draws over the line before.
    void draw (double fraction, const std::string& suffix = {})
    {
        const int percent = (int) (100 * std::clamp (fraction, 0.0, 1.0));
        if (! show_ || (percent == percent_ && suffix == suffix_))
            return;
        percent_ = percent;
        suffix_ = suffix;
        const int width = 40, filled = width * percent / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%%s", std::string ((size_t) filled, '#').c_str(), std::string ((size_t) (width - filled), '.').c_str(), percent,
                      suffix.c_str());
        std::fflush (stderr);
        drawn_ = true;
    }

    // Ends the line, so that what follows starts on a line of its own.
    void end()
    {
        // A newline only if a bar was drawn; resetting the percentage makes the next `draw` print
        // even at the same value.
        if (drawn_)
            std::fprintf (stderr, "\n");
        drawn_ = false;
        percent_ = -1;
    }

private:
    bool show_, drawn_ = false;
    int percent_ = -1;
    std::string suffix_;
};

// A single-file report: a bar on standard error, and warnings on lines of their own.
struct ConsoleReport : Report
{
    ProgressLine line;
    bool longEnough = false;

    explicit ConsoleReport (bool show) : line (show) {}
    // The bar only for files long enough to wait for.
    void begin (double seconds) override { longEnough = seconds > 3.0; }
    void progress (int64_t done, int64_t total) override
    {
        // `std::max` with 1 keeps an empty input from dividing by zero.
        if (longEnough)
            line.draw ((double) done / (double) std::max<int64_t> (1, total));
    }
    void warning (const std::string& text) override
    {
        // Ends the bar first, so the warning does not run on after it.
        line.end();
        std::cerr << "vantor-render: " << text << "\n";
    }
};

// Format and bit depth are checked before the framework starts or any file is opened, so argument
// errors come out first and cheaply.
int renderOne (const Options& o)
{
    const Job job { o.inputs[0], o.out, &formatFor (o, o.out) };
    checkBits (o, *job.format);
    ConsoleReport report (! o.quiet);
    // Lives until `renderOne` returns, around the whole render, since the processor runs on the
    // framework.
    const juce::ScopedJuceInitialiser_GUI framework;
    render (o, job, report);
    report.line.end();
    return 0;
}

// ---- Many files ------------------------------------------------------------
std::vector<Job> plan (const Options& o)
{
    // Passed to the filesystem calls so they report into `ec` instead of throwing.
    std::error_code ec;
    std::vector<Job> jobs;
    std::set<std::string> outputs;
    for (const auto& in : o.inputs)
    {
        // Each output keeps its input's extension, lowercased, unless `--format` sets one:
        // "take.WAV" becomes DIR/take.wav.
        const auto extension = o.format.empty() ? lower (fs::path (in).extension().string()) : "." + o.format;
        const auto* format = soundfile::formatOf (extension.empty() ? "" : extension.substr (1));
        if (format == nullptr)
            fail (2, "cannot write " + in + " as " + (extension.empty() ? "a file without an extension" : extension) + ": use --format with one of " +
                         soundfile::writableExtensions());
        const auto out = (fs::path (o.outDir) / fs::path (in).stem()).string() + extension;
        // Comparing normalised paths catches two inputs that meet in one output: "a.wav" and
        // "a.flac" with `--format flac` both give DIR/a.flac.
        if (! outputs.insert (fs::weakly_canonical (out, ec).string()).second)
            fail (2, "two inputs would both be written to " + out);
        // Only an input that exists can be compared; this stops e.g. `--out-dir .` with "take.wav"
        // from replacing the input with its double.
        if (fs::exists (in, ec) && fs::equivalent (in, out, ec))
            fail (2, "--out-dir would replace the input " + in + " with its double");
        checkBits (o, *format);
        jobs.push_back ({ in, out, format });
    }
    fs::create_directories (o.outDir, ec);
    // The check follows the creation, so a folder that already existed passes, and a path taken by
    // a file fails with "not a folder" when `ec` holds no error.
    if (! fs::is_directory (o.outDir))
        fail (1, "cannot write to " + o.outDir + ": " + (ec ? ec.message() : "not a folder"));
    return jobs;
}

int renderMany (const Options& o)
{
    // Planning runs before the framework starts, so a bad batch fails before any file is rendered.
    const auto jobs = plan (o);
    const juce::ScopedJuceInitialiser_GUI framework;

    // The renders run on threads of their own and tell the main thread, which
    // alone writes to the terminal.
    std::mutex m;
    std::condition_variable changed;
    // One fraction per file, each written by the worker that took the file and read by the main
    // thread, all under `m`.
    std::vector<double> fractions (jobs.size(), 0.0);
    std::vector<std::string> messages;
    size_t finished = 0, failed = 0;

    // Progress only updates the fraction, since the main thread wakes every 200 ms anyway; a
    // warning also wakes it so the message comes out promptly.
    struct BatchReport : Report
    {
        std::mutex& m;
        std::condition_variable& changed;
        double& fraction;
        std::vector<std::string>& messages;
        BatchReport (std::mutex& mutex, std::condition_variable& c, double& f, std::vector<std::string>& out)
            : m (mutex), changed (c), fraction (f), messages (out)
        {
        }
        void progress (int64_t done, int64_t total) override
        {
            const std::lock_guard<std::mutex> lock (m);
            fraction = (double) done / (double) std::max<int64_t> (1, total);
        }
        void warning (const std::string& text) override
        {
            const std::lock_guard<std::mutex> lock (m);
            messages.push_back (text);
            changed.notify_one();
        }
    };

    // Hands out file indexes: each worker takes the next until they run out, so each file is
    // rendered once.
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t j; (j = next++) < jobs.size();)
        {
            BatchReport report (m, changed, fractions[j], messages);
            std::string failure;
            try
            {
                render (o, jobs[j], report);
            }
            catch (const Failure& f)
            {
                failure = f.message;
            }
            catch (const std::exception& e)
            {
                failure = jobs[j].in + ": the render stopped: " + e.what();
            }
            const std::lock_guard<std::mutex> lock (m);
            if (! failure.empty())
            {
                messages.push_back (failure);
                ++failed;
            }
            // Set even after a failure, so the total fraction reaches 1 when the last file ends.
            fractions[j] = 1.0;
            ++finished;
            changed.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // No more threads than files: 3 files with `--jobs 8` start 3.
    for (size_t t = 0; t < std::min ((size_t) o.jobs, jobs.size()); ++t)
        workers.emplace_back (work);

    ProgressLine line (! o.quiet);
    for (bool done = false; ! done;)
    {
        std::vector<std::string> said;
        double progress = 0;
        size_t finishedNow = 0;
        {
            std::unique_lock<std::mutex> lock (m);
            // Wakes on a notify or after 200 ms, then swaps the messages out and sums the
            // fractions under the lock, so printing happens with `m` released.
            changed.wait_for (lock, std::chrono::milliseconds (200));
            said.swap (messages);
            for (double f : fractions)
                progress += f;
            finishedNow = finished;
            done = finished == jobs.size();
        }
        // The standard error lock is held while printing, so messages and the bar do not
        // interleave with other text written under the same lock.
        const std::lock_guard<std::mutex> terminal (soundfile::standardErrorLock());
        for (const auto& text : said)
        {
            line.end();
            std::cerr << "vantor-render: " << text << "\n";
        }
        line.draw (progress / (double) jobs.size(), "  " + human ((double) finishedNow) + " of " + human ((double) jobs.size()) + " files");
    }
    // The loop ends only once every file has finished, so the joins do not wait long.
    for (auto& w : workers)
        w.join();
    line.end();
    // Exit status 1 when any file failed, after the others have all been written.
    if (failed > 0)
    {
        std::cerr << "vantor-render: " << human ((double) failed) << " of " << human ((double) jobs.size()) << " files failed\n";
        return 1;
    }
    return 0;
}
} // namespace

// The program name is skipped; `--out-dir` decides between a single render and a batch. Only
// Failure is caught here.
int main (int argc, char** argv)
{
    try
    {
        const auto options = parse (std::vector<std::string> (argv + 1, argv + argc));
        return options.outDir.empty() ? renderOne (options) : renderMany (options);
    }
    catch (const Failure& f)
    {
        if (f.code == 0)
        {
            std::cout << f.message;
            return 0;
        }
        std::cerr << "vantor-render: " << f.message << "\n";
        return f.code;
    }
}

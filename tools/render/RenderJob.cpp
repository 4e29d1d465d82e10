#include "RenderJob.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChunkPipeline.h"
#include "Failure.h"
#include "PluginCore.h"
#include "StereoCore.h"

namespace render
{
namespace
{
using soundfile::human;

std::vector<char> readWhole (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (! in.eof() && in.fail())
        fail (1, "cannot read state " + path);
    return bytes;
}

// The instance as a fresh plug-in starts, then told what the options say.
template <typename Core>
void setUp (Core& instance, const Options& o)
{
    // The drift's numbers are the plug-in's in a fresh host process (seed 1),
    // whatever else this process renders, or the seed's.
    instance.seedRandom (o.seed.value_or (1));
    if (! o.stateIn.empty())
    {
        std::error_code ec;
        if (! std::filesystem::exists (o.stateIn, ec))
            fail (1, "cannot read state " + o.stateIn + ": no such file");
        if (std::filesystem::is_directory (o.stateIn, ec))
            fail (1, "cannot read state " + o.stateIn + ": it is a folder");
        const auto state = readWhole (o.stateIn);
        if (std::string why; ! instance.loadState (state.data(), state.size(), &why))
            fail (1, "cannot use state " + o.stateIn + ": " + why);
    }
    for (const auto& [index, value] : o.values)
        instance.stage (index, value);
}

// One line of the drift log: the time at a block's end, the drift delay,
// and whether an onset was accepted in the block.
std::string driftLine (double seconds, double delayMs, bool onset)
{
    char line[96];
    std::snprintf (line, sizeof line, "%.5f,%.4f,%d\n", seconds, delayMs, onset ? 1 : 0);
    return line;
}

// A text output written as the render goes and put in place with the audio.
class TextOutput
{
public:
    explicit TextOutput (const std::string& path) : path_ (path), file_ (open (path)) {}

    void add (const std::string& text)
    {
        buffer_ += text;
        if (buffer_.size() > (1 << 16))
            flush();
    }

    void commit()
    {
        flush();
        guard ([this] { file_.commit(); });
    }

private:
    static soundfile::OutputFile open (const std::string& path)
    {
        try
        {
            return soundfile::OutputFile (path);
        }
        catch (const soundfile::Error& e)
        {
            fail (1, "cannot write " + path + ": " + e.what());
        }
    }
    template <typename F>
    void guard (F&& f)
    {
        try
        {
            f();
        }
        catch (const soundfile::Error& e)
        {
            fail (1, "cannot write " + path_ + ": " + e.what());
        }
    }
    void flush()
    {
        guard ([this] { file_.write (buffer_.data(), buffer_.size()); });
        buffer_.clear();
    }
    std::string path_, buffer_;
    soundfile::OutputFile file_;
};

// The one channel the engine runs on, in the chunk's front: each frame is
// read before anything is written over it. Returns the mixed samples past
// full scale.
int64_t toMono (const Options& o, float* samples, int64_t frames, int channels)
{
    int64_t over = 0;
    if (o.mix)
        for (int64_t i = 0; i < frames; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += samples[i * channels + c];
            samples[i] = sum;
            over += std::abs (sum) > 1.0f;
        }
    else if (channels > 1)
        for (int64_t i = 0; i < frames; ++i)
            samples[i] = samples[i * channels + (o.channel > 0 ? o.channel - 1 : 0)];
    return over;
}

// Dry left, double right; from the end, so the double is read before its
// place is taken.
void interleavePair (float* samples, const float* dry, int64_t frames)
{
    for (int64_t i = frames - 1; i >= 0; --i)
    {
        const float wet = samples[i];
        samples[2 * i] = dry[i];
        samples[2 * i + 1] = wet;
    }
}
// The render's files: the input, the audio output, the drift log and the
// state block kept to be written with them.
struct Files
{
    std::optional<soundfile::Reader> in;
    std::optional<soundfile::Writer> out;
    std::optional<TextOutput> log;
    std::vector<char> state;
};

// Open: the input, and whether its channels say what to double.
void open (const Options& o, const Job& job, Files& files)
{
    try
    {
        files.in.emplace (job.in);
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot read " + job.in + ": " + e.what());
    }
    const int channels = files.in->channels();
    if (channels > 1 && ! o.mix && o.channel == 0)
        fail (2, job.in + " has " + human (channels) + " channels; Vantor doubles one: choose with --channel N or sum with --mix");
    if (o.channel > channels)
        fail (2, "--channel " + human (o.channel) + ": " + job.in + " has only " + human (channels) + " channel(s)");
}

// What differs between the two plug-ins a render runs: Vantor writes its
// double in place, one channel (or two, dry and double, with --pair);
// Vantor Stereo writes the dry and its double as a stereo pair.
int outChannelsOf (const Options& o) { return o.pair || o.stereo ? 2 : 1; }
Controller::Drift driftOf (const PluginCore& c) { return c.engine().drift(); }
Controller::Drift driftOf (const StereoCore& c) { return c.engine().first().drift(); }
void processBlock (PluginCore& c, float* mono, int32_t n, float*, float*) { c.process (mono, n); }
void processBlock (StereoCore& c, float* mono, int32_t n, float* left, float* right) { c.process (mono, left, right, n); }

// Configure: the instance as a host makes it, set as the options say, its
// state kept, started at the input's rate; then the outputs, created.
template <typename Core>
std::unique_ptr<Core> configure (const Options& o, const Job& job, Files& files)
{
    auto instance = std::make_unique<Core>();
    setUp (*instance, o);
    if (! o.stateOut.empty())
        files.state = instance->saveState();
    const double rate = files.in->sampleRate();
    instance->applyPending();
    instance->setRate (rate);

    try
    {
        soundfile::WriteSettings settings;
        settings.format = job.format;
        settings.bits = o.bits;
        settings.sampleRate = (int) rate;
        settings.channels = outChannelsOf (o);
        settings.frames = files.in->frames();
        settings.rounding = o.rounding;
        settings.ditherSeed = o.seed.value_or (1);
        settings.metadata = files.in->metadata();
        files.out.emplace (job.out, settings);
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot write " + job.out + ": " + e.what());
    }
    if (! o.driftLog.empty())
    {
        files.log.emplace (o.driftLog);
        files.log->add ("time_s,delay_ms,onset\n");
    }
    return instance;
}

// Run: the whole input through the instance. Files are read and written a
// chunk at a time, on threads of their own, and processed in the host's
// block size inside each chunk. Returns the mixed samples past full scale.
template <typename Core>
int64_t run (const Options& o, const Job& job, Core& instance, Files& files, Report& report)
{
    const int channels = files.in->channels(), outChannels = outChannelsOf (o);
    const double rate = files.in->sampleRate();
    const int64_t chunkFrames = std::max (o.block, 16384 / o.block * o.block);
    // The dry for --pair; the two sides for Vantor Stereo, interleaved once
    // the chunk's mono input has all been read.
    std::vector<float> dry (o.pair ? (size_t) chunkFrames : 0), left (o.stereo ? (size_t) chunkFrames : 0), right (left.size());
    const auto total = files.in->frames();
    report.begin (total ? std::optional<double> ((double) *total / rate) : std::nullopt);
    int64_t mixedOver = 0;
    try
    {
        ChunkPipeline pipeline (*files.in, *files.out, chunkFrames, (size_t) (chunkFrames * std::max (channels, outChannels)));
        for (int64_t pos = 0;;)
        {
            auto chunk = pipeline.next();
            if (chunk == nullptr)
                break;
            const auto n = chunk->frames;
            float* samples = chunk->samples.data();
            mixedOver += toMono (o, samples, n, channels);
            if (o.pair)
                std::copy (samples, samples + n, dry.begin());

            for (int64_t start = 0; start < n; start += o.block)
            {
                const int size = (int) std::min<int64_t> (o.block, n - start);
                const int runsBefore = driftOf (instance).runsSinceDrift;
                processBlock (instance, samples + start, size, left.data() + start, right.data() + start);
                if (files.log)
                {
                    // An accepted onset restarts the count of detector runs.
                    const auto drift = driftOf (instance);
                    files.log->add (
                        driftLine ((double) (pos + start + size) / rate, drift.delaySamples * 1000.0 / drift.sampleRate, drift.runsSinceDrift < runsBefore));
                }
            }
            if (o.pair)
                interleavePair (samples, dry.data(), n);
            if (o.stereo)
                for (int64_t i = 0; i < n; ++i)
                {
                    samples[2 * i] = left[(size_t) i];
                    samples[2 * i + 1] = right[(size_t) i];
                }
            pipeline.write (std::move (chunk));
            pos += n;
            report.progress (pos, total);
        }
        pipeline.finish();
    }
    catch (const ChunkPipeline::Failure& e)
    {
        fail (1, (e.reading ? "cannot read " + job.in : "cannot write " + job.out) + ": " + e.what());
    }
    return mixedOver;
}

// Commit: the audio first, since the other outputs describe it.
void commit (const Options& o, const Job& job, Files& files)
{
    try
    {
        files.out->commit();
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot write " + job.out + ": " + e.what());
    }
    if (files.log)
        files.log->commit();
    if (! o.stateOut.empty())
    {
        TextOutput block (o.stateOut);
        block.add (std::string (files.state.begin(), files.state.end()));
        block.commit();
    }
}
} // namespace

void render (const Options& o, const Job& job, Report& report)
{
    Files files;
    open (o, job, files);
    int64_t mixedOver = 0;
    if (o.stereo)
        mixedOver = run (o, job, *configure<StereoCore> (o, job, files), files, report);
    else
        mixedOver = run (o, job, *configure<PluginCore> (o, job, files), files, report);
    commit (o, job, files);

    if (mixedOver > 0)
        report.warning (job.in + ": the sum of its " + human (files.in->channels()) + " channels passes full scale in " + human ((double) mixedOver) +
                        " samples (--mix adds them as they are)");
    if (files.out->clipped() > 0)
        report.warning (job.out + ": " + human ((double) files.out->clipped()) + " samples clipped at full scale");
}
} // namespace render

#include "RenderJob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChunkPipeline.h"
#include "Failure.h"
#include "PluginProcessor.h"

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

// The processor as a fresh plug-in starts, then told what the options say.
void setUp (VantorixAudioProcessor& processor, const Options& o)
{
    // The drift's numbers are the plug-in's in a fresh host process (seed 1),
    // whatever else this process renders, or the seed's.
    processor.seedDrift (o.seed.value_or (1));
    if (! o.stateIn.empty())
    {
        std::error_code ec;
        if (! std::filesystem::exists (o.stateIn, ec))
            fail (1, "cannot read state " + o.stateIn + ": no such file");
        if (std::filesystem::is_directory (o.stateIn, ec))
            fail (1, "cannot read state " + o.stateIn + ": it is a folder");
        const auto state = readWhole (o.stateIn);
        if (const auto why = processor.restoreState (state.data(), (int) std::min<size_t> (state.size(), INT32_MAX)); ! why.empty())
            fail (1, "cannot use state " + o.stateIn + ": " + why);
    }
    for (const auto& [index, value] : o.values)
        processor.getParameters()[index]->setValueNotifyingHost (value);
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
} // namespace

void render (const Options& o, const Job& job, Report& report)
{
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
    if (channels > 1 && ! o.mix && o.channel == 0)
        fail (2, job.in + " has " + human (channels) + " channels; Vantor doubles one: choose with --channel N or sum with --mix");
    if (o.channel > channels)
        fail (2, "--channel " + human (o.channel) + ": " + job.in + " has only " + human (channels) + " channel(s)");

    VantorixAudioProcessor processor;
    setUp (processor, o);
    juce::MemoryBlock state;
    if (! o.stateOut.empty())
        processor.getStateInformation (state);
    const double rate = reader->sampleRate();
    processor.setRateAndBufferSizeDetails (rate, o.block);
    processor.prepareToPlay (rate, o.block);

    const int outChannels = o.pair ? 2 : 1;
    std::optional<soundfile::Writer> writer;
    try
    {
        soundfile::WriteSettings settings;
        settings.format = job.format;
        settings.bits = o.bits;
        settings.sampleRate = (int) rate;
        settings.channels = outChannels;
        settings.frames = reader->frames();
        settings.rounding = o.rounding;
        settings.ditherSeed = o.seed.value_or (1);
        settings.metadata = reader->metadata();
        writer.emplace (job.out, settings);
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot write " + job.out + ": " + e.what());
    }
    std::optional<TextOutput> log;
    if (! o.driftLog.empty())
    {
        log.emplace (o.driftLog);
        log->add ("time_s,delay_ms,onset\n");
    }

    const auto& engine = processor.getController();
    juce::MidiBuffer midi;
    // Files are read and written a chunk at a time, on threads of their own,
    // and processed in the host's block size inside each chunk.
    const int64_t chunkFrames = std::max (o.block, 16384 / o.block * o.block);
    std::vector<float> dry (o.pair ? (size_t) chunkFrames : 0);
    const auto total = reader->frames();
    report.begin (total ? std::optional<double> ((double) *total / rate) : std::nullopt);
    int64_t mixedOver = 0;
    try
    {
        ChunkPipeline pipeline (*reader, *writer, chunkFrames, (size_t) (chunkFrames * std::max (channels, outChannels)));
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
                float* data = samples + start;
                juce::AudioBuffer<float> block (&data, 1, size);
                const int runsBefore = engine.drift().runsSinceDrift;
                processor.processBlock (block, midi);
                if (log)
                {
                    // An accepted onset restarts the count of detector runs.
                    const auto drift = engine.drift();
                    const bool onset = drift.runsSinceDrift < runsBefore;
                    log->add ((juce::String ((double) (pos + start + size) / rate, 5) + "," + juce::String (drift.delaySamples * 1000.0 / drift.sampleRate, 4) +
                               "," + (onset ? "1" : "0") + "\n")
                                  .toStdString());
                }
            }
            if (o.pair)
                interleavePair (samples, dry.data(), n);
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

    // The audio first: the other outputs describe it.
    try
    {
        writer->commit();
    }
    catch (const soundfile::Error& e)
    {
        fail (1, "cannot write " + job.out + ": " + e.what());
    }
    if (log)
        log->commit();
    if (! o.stateOut.empty())
    {
        TextOutput block (o.stateOut);
        block.add (std::string (static_cast<const char*> (state.getData()), state.getSize()));
        block.commit();
    }
    if (mixedOver > 0)
        report.warning (job.in + ": the sum of its " + human (channels) + " channels passes full scale in " + human ((double) mixedOver) +
                        " samples (--mix adds them as they are)");
    if (writer->clipped() > 0)
        report.warning (job.out + ": " + human ((double) writer->clipped()) + " samples clipped at full scale");
}
} // namespace render

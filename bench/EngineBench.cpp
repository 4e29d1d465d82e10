// CPU cost of the doubler: the engine alone and the whole processBlock, per
// Mode, at 48 and 96 kHz, for several block sizes. Counters: "per_sample" is
// CPU time per sample, "realtime" the seconds of audio per second of CPU.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Controller.h"
#include "PluginProcessor.h"
#include "StereoCore.h"
#include "TestSignals.h"
#include "oracle/ReferenceController.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace
{
// Two seconds of plucked notes, the tests' phrase.
std::vector<float> phrase (int rate) { return tsig::pluckedPhrase (rate, 2.0); }

// The parameter value of a Mode in units, as a host would send it.
float modeValue (int mode) { return ParameterModel::valueOfUnits (ParameterModel::mode, mode); }
constexpr int firstMode = (int) ParameterModel::unitsMin[ParameterModel::mode], lastMode = (int) ParameterModel::unitsMax[ParameterModel::mode];

void setCounters (benchmark::State& state, int block, int rate)
{
    const double samples = (double) state.iterations() * block;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void useKernel (Controller& c, Controller::Kernel k) { c.useKernel (k); }
void useKernel (reference::Controller&, Controller::Kernel) {}

template <typename Engine>
void BM_Engine (benchmark::State& state, Controller::Kernel kernel)
{
    const int mode = (int) state.range (0), rate = (int) state.range (1), block = (int) state.range (2);
    auto c = std::make_unique<Engine>();
    useKernel (*c, kernel);
    c->SetSamplerate (rate);
    c->applyParameter (0, modeValue (mode));
    c->applyParameter (1, 0.2f);
    c->applyParameter (2, 0.4f);
    c->applyParameter (3, 1.0f);
    const auto input = phrase (rate);
    std::vector<float> io ((size_t) block);
    size_t pos = 0;

    for (auto _ : state)
    {
        if (pos + (size_t) block > input.size())
            pos = 0;
        std::copy (input.begin() + (long) pos, input.begin() + (long) pos + block, io.begin());
        ScopedFlushToZero ftz;
        c->process (io.data(), block);
        benchmark::DoNotOptimize (io.data());
        pos += (size_t) block;
    }
    setCounters (state, block, rate);
}

void BM_ProcessBlock (benchmark::State& state)
{
    const int mode = (int) state.range (0), rate = (int) state.range (1), block = (int) state.range (2);
    auto p = std::make_unique<VantorixAudioProcessor>();
    p->getParameters()[0]->setValueNotifyingHost (modeValue (mode));
    p->prepareToPlay (rate, block);
    const auto input = phrase (rate);
    juce::AudioBuffer<float> buffer (1, block);
    juce::MidiBuffer midi;
    size_t pos = 0;

    for (auto _ : state)
    {
        if (pos + (size_t) block > input.size())
            pos = 0;
        buffer.copyFrom (0, 0, input.data() + pos, block);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        pos += (size_t) block;
    }
    setCounters (state, block, rate);
}

// The floor for this arithmetic: the recursions that carry a result from one
// sample to the next, run alone over the same signal. The onset detector's
// followers (float to double, multiply, add, round to float, twice in a row)
// and one all-pass section (multiply, subtract, add, then the next sample's
// add) cannot advance faster than one step per their latency, however many
// lanes the rest of the work spreads over.
void BM_ChainBound (benchmark::State& state)
{
    const int block = 512;
    const auto input = phrase (48000);
    size_t pos = 0;
    float fast = 0.0f, slow = 0.0f, z1 = 0.0f, z2 = 0.0f;
    const float b0 = 0.866113f, b1 = -1.846802f, a2 = 0.866112f;
    // As the engine runs: the phrase's decays would otherwise turn the
    // section's memories subnormal.
    ScopedFlushToZero ftz;
    for (auto _ : state)
    {
        if (pos + (size_t) block > input.size())
            pos = 0;
        const float* x = input.data() + pos;
        for (int i = 0; i < block; ++i)
        {
            fast = (float) (0.999 * (double) fast + (1.0 - 0.999) * (double) (x[i] * x[i]));
            slow = (float) (0.999 * (double) slow + 0.001 * (double) fast);
            const float y = b0 * x[i] + z1;
            z1 = (b1 * x[i] - b1 * y) + z2;
            z2 = x[i] - a2 * y;
        }
        benchmark::DoNotOptimize (fast);
        benchmark::DoNotOptimize (slow);
        benchmark::DoNotOptimize (z1);
        pos += (size_t) block;
    }
    setCounters (state, block, 48000);
}

void BM_ModeChange (benchmark::State& state)
{
    auto c = std::make_unique<Controller>();
    int k = 0;
    for (auto _ : state)
    {
        c->applyParameter (0, (k++ & 1) ? 1.0f : 0.7f); // 12 or 5 sections redesigned
        benchmark::ClobberMemory();
    }
}

void BM_Reset (benchmark::State& state)
{
    auto c = std::make_unique<Controller>();
    for (auto _ : state)
    {
        c->Reset();
        benchmark::ClobberMemory();
    }
}

// A host's pattern: the audio thread wakes once per buffer period, runs each
// plug-in once and sleeps again, so every block starts from whatever the idle
// gap left in the caches, the branch predictors and the vector units. Each
// iteration sleeps one buffer period, runs a trivial amplifier (the warm-up
// track a measuring host puts first), then, in the "second" slot, another
// instance of the same kind, and times only the measured instance's block.
template <typename Instance>
void hostPattern (benchmark::State& state, Instance& measured, Instance& other, int block, int rate)
{
    const bool second = state.range (1) == 2;
    const auto input = phrase (rate);
    std::vector<float> warmUp ((size_t) block);
    const auto gap = std::chrono::nanoseconds ((long long) block * 1000000000LL / rate);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + (size_t) block > input.size())
            pos = 0;
        std::this_thread::sleep_for (gap);
        for (size_t i = 0; i < warmUp.size(); ++i)
            warmUp[i] = input[pos + i] * 0.5f;
        benchmark::DoNotOptimize (warmUp.data());
        if (second)
        {
            std::copy (input.begin() + (long) pos, input.begin() + (long) pos + block, other.samples());
            other.run (block);
        }
        // The host hands over a buffer it has just filled.
        std::copy (input.begin() + (long) pos, input.begin() + (long) pos + block, measured.samples());
        const auto start = std::chrono::steady_clock::now();
        measured.run (block);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (measured.samples());
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        pos += (size_t) block;
    }
    setCounters (state, block, rate);
}

struct EngineInstance
{
    std::unique_ptr<Controller> c = std::make_unique<Controller>();
    std::vector<float> io;
    EngineInstance (Controller::Kernel kernel, int rate, int block) : io ((size_t) block)
    {
        c->useKernel (kernel);
        c->SetSamplerate (rate);
        c->applyParameter (0, modeValue (lastMode));
        c->applyParameter (1, 0.2f);
        c->applyParameter (2, 0.4f);
        c->applyParameter (3, 1.0f);
    }
    float* samples() { return io.data(); }
    void run (int n)
    {
        ScopedFlushToZero ftz;
        c->process (io.data(), n);
    }
};

struct ProcessorInstance
{
    std::unique_ptr<VantorixAudioProcessor> p = std::make_unique<VantorixAudioProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    ProcessorInstance (int rate, int block) : buffer (1, block) { p->prepareToPlay (rate, block); }
    float* samples() { return buffer.getWritePointer (0); }
    void run (int) { p->processBlock (buffer, midi); }
};

void BM_EngineAfterGap (benchmark::State& state, Controller::Kernel kernel)
{
    const int block = (int) state.range (0), rate = 48000;
    EngineInstance measured (kernel, rate, block), other (kernel, rate, block);
    hostPattern (state, measured, other, block, rate);
}

void BM_ProcessBlockAfterGap (benchmark::State& state)
{
    const int block = (int) state.range (0), rate = 48000;
    ProcessorInstance measured (rate, block), other (rate, block);
    hostPattern (state, measured, other, block, rate);
}

void hostArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "slot" });
    for (int block : { 64, 512 })
        for (int slot : { 1, 2 })
            b->Args ({ block, slot });
    // A fixed count: the sleeps, not the measured time, set how long a case takes.
    b->UseManualTime()->Iterations (100);
}

// Vantor and Vantor Stereo's two voicings as their bindings run them (the
// core, staged changes first), in one run so that their ratio holds on a
// busy machine: the Pair should cost little more than Vantor, the Trio a
// little over twice.
template <typename Run>
void coreBlocks (benchmark::State& state, Run&& run)
{
    const int rate = (int) state.range (0), block = (int) state.range (1);
    const auto input = phrase (rate);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + (size_t) block > input.size())
            pos = 0;
        run (input.data() + pos, left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        pos += (size_t) block;
    }
    setCounters (state, block, rate);
}

void BM_VantorCore (benchmark::State& state)
{
    auto core = std::make_unique<PluginCore>();
    core->activate ((double) state.range (0));
    coreBlocks (state, [&] (const float* in, float* out, float*, int n) {
        std::copy (in, in + n, out);
        core->process (out, n);
    });
}

void BM_StereoCore (benchmark::State& state, bool trio)
{
    auto core = std::make_unique<StereoCore>();
    core->stage (ParameterModel::voices, trio ? 1.0f : 0.0f);
    core->activate ((double) state.range (0));
    coreBlocks (state, [&] (const float* in, float* left, float* right, int n) { core->process (in, left, right, n); });
}
void BM_StereoPair (benchmark::State& state) { BM_StereoCore (state, false); }
void BM_StereoTrio (benchmark::State& state) { BM_StereoCore (state, true); }

void coreArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "block" });
    for (int block : { 64, 512 })
        b->Args ({ 48000, block });
}

void arguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mode", "rate", "block" });
    for (int mode = firstMode; mode <= lastMode; ++mode)
        for (int rate : { 48000, 96000 })
            for (int block : { 32, 64, 512, 4096 })
                b->Args ({ mode, rate, block });
}
} // namespace

// "Engine" is what a processor gets on this machine (the widest block path it
// runs); "Engine-AVX2" and "Engine-SSE2" are the paths of processors without
// AVX-512 (an unsupported one falls back to the widest), SSE2 being the
// baseline every x86-64 runs.
void BM_EngineWidest (benchmark::State& state) { BM_Engine<Controller> (state, Controller::widestKernel()); }
void BM_EngineAvx2 (benchmark::State& state) { BM_Engine<Controller> (state, Controller::Kernel::avx2); }
void BM_EngineSse2 (benchmark::State& state) { BM_Engine<Controller> (state, Controller::Kernel::sse2); }
void BM_Straightforward (benchmark::State& state) { BM_Engine<reference::Controller> (state, Controller::Kernel::portable); }
BENCHMARK (BM_EngineWidest)->Name ("Engine")->Apply (arguments);
BENCHMARK (BM_EngineAvx2)->Name ("Engine-AVX2")->Apply (arguments);
BENCHMARK (BM_EngineSse2)->Name ("Engine-SSE2")->Apply (arguments);
BENCHMARK (BM_Straightforward)->Name ("Straightforward")->Apply (arguments);
BENCHMARK (BM_ProcessBlock)->Apply (arguments);
void BM_EngineWidestAfterGap (benchmark::State& state) { BM_EngineAfterGap (state, Controller::widestKernel()); }
void BM_EngineAvx2AfterGap (benchmark::State& state) { BM_EngineAfterGap (state, Controller::Kernel::avx2); }
void BM_EngineSse2AfterGap (benchmark::State& state) { BM_EngineAfterGap (state, Controller::Kernel::sse2); }
BENCHMARK (BM_EngineWidestAfterGap)->Name ("AfterGap/Engine")->Apply (hostArguments);
BENCHMARK (BM_EngineAvx2AfterGap)->Name ("AfterGap/Engine-AVX2")->Apply (hostArguments);
BENCHMARK (BM_EngineSse2AfterGap)->Name ("AfterGap/Engine-SSE2")->Apply (hostArguments);
BENCHMARK (BM_ProcessBlockAfterGap)->Name ("AfterGap/ProcessBlock")->Apply (hostArguments);
BENCHMARK (BM_ChainBound)->Name ("ChainBound");
BENCHMARK (BM_ModeChange);
BENCHMARK (BM_Reset);
BENCHMARK (BM_VantorCore)->Name ("Core/Vantor")->Apply (coreArguments);
BENCHMARK (BM_StereoPair)->Name ("Core/StereoPair")->Apply (coreArguments);
BENCHMARK (BM_StereoTrio)->Name ("Core/StereoTrio")->Apply (coreArguments);

namespace
{
// Prints the normal console output, then the optimised engine against the
// straightforward one, case by case, from the same run. With repetitions, the
// tables take each case's fastest repetition: on a shared machine the others
// measure the neighbours as well.
struct RatioReporter : benchmark::ConsoleReporter
{
    std::map<std::string, double> perSample; // case -> ns per sample

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& r : runs)
        {
            if (r.run_type != Run::RT_Iteration || ! r.counters.count ("per_sample"))
                continue;
            const double ns = r.counters.at ("per_sample") * 1e9;
            auto name = r.run_name.str();
            for (const char* suffix : { "/iterations:100", "/manual_time" })
                if (const auto at = name.find (suffix); at != std::string::npos)
                    name.erase (at, std::strlen (suffix));
            const auto known = perSample.find (name);
            if (known == perSample.end() || ns < known->second)
                perSample[name] = ns;
        }
    }

    double find (const std::string& name) const
    {
        const auto known = perSample.find (name);
        return known != perSample.end() ? known->second : 0.0;
    }

    // Back to back against the host's pattern, Mode 4 at 48 kHz.
    void printHostPattern() const
    {
        std::printf ("\nHost pattern: ns/sample, Mode 4, 48 kHz, each block after one buffer period idle\n%-14s %6s %13s %10s %10s %12s\n", "path", "block",
                     "back-to-back", "1st slot", "2nd slot", "1st/b-t-b");
        for (const char* path : { "Engine", "Engine-AVX2", "Engine-SSE2", "ProcessBlock" })
            for (int block : { 64, 512 })
            {
                const auto args = "block:" + std::to_string (block);
                const auto backToBackName = std::strcmp (path, "ProcessBlock") == 0 ? std::string ("BM_ProcessBlock") : std::string (path);
                const double backToBack = find (backToBackName + "/mode:" + std::to_string (lastMode) + "/rate:48000/" + args);
                const double first = find ("AfterGap/" + std::string (path) + "/" + args + "/slot:1");
                const double second = find ("AfterGap/" + std::string (path) + "/" + args + "/slot:2");
                if (first == 0.0 && second == 0.0)
                    continue;
                std::printf ("%-14s %6d %13.2f %10.2f %10.2f %12.2f\n", path, block, backToBack, first, second, backToBack > 0.0 ? first / backToBack : 0.0);
            }
    }

    void printRatios (const char* engine) const
    {
        const std::string prefix = std::string (engine) + "/";
        std::printf ("\n%s against Straightforward\n%-28s %12s %12s %8s %14s\n", engine, "case", "ns/sample", "oracle ns", "speedup", "x real time");
        for (const auto& [name, ns] : perSample)
        {
            if (name.rfind (prefix, 0) != 0)
                continue;
            const auto args = name.substr (prefix.size());
            const auto ref = perSample.find ("Straightforward/" + args);
            const auto ratePos = args.find ("rate:") + 5;
            const double rate = std::stod (args.substr (ratePos));
            std::printf ("%-28s %12.2f %12.2f %8.2f %14.0f\n", args.c_str(), ns, ref != perSample.end() ? ref->second : 0.0,
                         ref != perSample.end() ? ref->second / ns : 0.0, 1e9 / (ns * rate));
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    static const char* const kernelNames[] = { "portable", "SSE2", "AVX2", "AVX-512" };
    std::printf ("Block path on this machine: %s\n", kernelNames[(int) Controller::widestKernel()]);
    const auto bound = reporter.perSample.find ("ChainBound");
    if (bound != reporter.perSample.end())
        std::printf ("Longest recursion alone (the floor per sample): %.2f ns\n", bound->second);
    reporter.printRatios ("Engine");
    reporter.printRatios ("Engine-AVX2");
    reporter.printRatios ("Engine-SSE2");
    reporter.printHostPattern();
    benchmark::Shutdown();
    return 0;
}

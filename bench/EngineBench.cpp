// CPU cost of the doubler: the engine alone and the whole processBlock, per
// Mode, at 48 and 96 kHz, for several block sizes. Counters: "per_sample" is
// CPU time per sample, "realtime" the seconds of audio per second of CPU.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Controller.h"
#include "PluginProcessor.h"
#include "TestSignals.h"
#include "oracle/ReferenceController.h"

#include <cstdio>
#include <map>

namespace
{
// Two seconds of plucked notes, the tests' phrase.
std::vector<float> phrase (int rate) { return tsig::pluckedPhrase (rate, 2.0); }

const float modeValues[] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };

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
    c->applyParameter (0, modeValues[mode - 1]);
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
    p->getParameters()[0]->setValueNotifyingHost (modeValues[mode - 1]);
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

void arguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mode", "rate", "block" });
    for (int mode = 1; mode <= 4; ++mode)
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
BENCHMARK (BM_ChainBound)->Name ("ChainBound");
BENCHMARK (BM_ModeChange);
BENCHMARK (BM_Reset);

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
            const auto name = r.run_name.str();
            const auto known = perSample.find (name);
            if (known == perSample.end() || ns < known->second)
                perSample[name] = ns;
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
    benchmark::Shutdown();
    return 0;
}

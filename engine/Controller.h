#pragma once

#include <cstdint>

#include "EngineState.h"

// The doubling engine: one mono channel, fixed storage, no allocation after
// construction. The arithmetic is pinned to the bit (float vs double steps
// are deliberate); build without FMA contraction or fast-math.
class Controller
{
public:
    static constexpr int ringLength = EngineState::ringLength;
    static constexpr int numSections = EngineState::numSections;
    static constexpr int maxBlock = 96000;
    static constexpr int maxTimingDelay = 47900;
    static constexpr int maxSampleRate = 2399999; // the drift range must fit the ring

    // The block path, one per instruction set this build carries; all give
    // the same bits. A new engine takes the widest one the processor runs.
    enum class Kernel
    {
        portable,
        sse2,
        avx2,
        avx512
    };

    static bool kernelSupported (Kernel) noexcept;
    static Kernel widestKernel() noexcept;
    // For tests and benchmarks; an unsupported choice falls back to the widest.
    void useKernel (Kernel) noexcept;
    Kernel activeKernel() const noexcept { return blockPath; }

    Controller() noexcept;

    // Rates below 1 Hz are taken as 1 Hz and rates above maxSampleRate as
    // maxSampleRate, so no division by zero and no ring overrun can follow.
    void SetSamplerate (int32_t rate) noexcept;
    // A host's rate as the engine takes it, for every binding: a rate that is
    // not a number, infinite or below 1 Hz is a host fault and gives the
    // 48 kHz the engine is built for; fractions are cut; rates above
    // maxSampleRate give maxSampleRate.
    static int32_t rateFromHost (double rate) noexcept;
    void Reset() noexcept;

    // How long the double sounds on after the input stops: the longest
    // drift and Timing delays (50 ms), then the all-pass cascade ringing
    // down below -120 dB of full scale (about 35 ms at any rate and mode),
    // with room to spare. Hosts that stop calling a plug-in once its input
    // is silent go by it.
    static constexpr int32_t tailMs = 100;
    static constexpr int32_t tailSamples (int32_t rate) noexcept { return (int32_t) (((int64_t) rate * tailMs + 999) / 1000); }

    // Parameter-to-engine mapping, index 0 Mode, 1 Timing, 2 Pitch, 3 Phase.
    void applyParameter (int32_t index, float value) noexcept;

    // The drift's random numbers. Each engine has a stream of its own, chosen
    // by the order engines are made in the process (the first draws what an
    // unseeded rand() gives); a seed chooses another, as srand() would.
    void seedRandom (uint32_t seed) noexcept { state.random.seed (seed); }
    uint32_t randomSeed() const noexcept { return state.random.seeded(); }

    // Moves the drift delay, at rest, to a point of its range (0 its least,
    // 1 its most), where it stays until the first onset: a second double
    // that starts there differs from the first from its first block.
    void placeDrift (double fraction) noexcept;

    // The block driver without the floating-point mode switch: the caller
    // wraps it in ScopedFlushToZero. Blocks longer than maxBlock are run in
    // maxBlock pieces (an even length, so the detector's even-position rule
    // is unchanged).
    void process (float* io, int32_t n) noexcept;

    // What the parameters and the rate have set.
    struct Settings
    {
        int32_t sampleRate, mode, activeSections;
        float timingMs;
        int32_t timingDelaySamples;
        // The delay the Timing line actually plays: its write position less
        // its read position.
        int32_t timingLineDelay;
        float driftScale;
        bool invert;
    };
    Settings settings() const noexcept;

    // Where the drift stands, for the renderer's drift log.
    struct Drift
    {
        float delaySamples, centreSamples, sampleRate;
        // Detector runs since the last accepted onset: it drops back to 0
        // when a drift starts.
        int32_t runsSinceDrift;
    };
    Drift drift() const noexcept;

    // True while the signal state is as a reset leaves it: silent followers
    // and filters, the delay at its centre, no drift.
    bool atRest() const noexcept;

    // False once a NaN or infinity has reached the filters or followers;
    // process() then resets the signal state at the end of the block.
    bool signalStateIsFinite() const noexcept;

    const AllpassSection& section (int index) const noexcept { return state.sections[index]; }

protected:
    // Open to the straightforward engine the tests check the block paths
    // against, which restates the signal path over the same state.
    EngineState state;

    // Voicing assignment for mode 1..4 (anything else changes nothing),
    // followed by the redesign of every dirty section.
    void assignVoicing (int32_t voicing) noexcept;
    void updateCoefficients() noexcept;

    // The stages one sample or one block at a time.
    void onsetDetectorStep (float x) noexcept;
    float driftDelayStep (float x) noexcept;
    void processAllpass (float* buffer, int32_t n) noexcept;

private:
    void updateTimingDelay() noexcept;

    Kernel blockPath = widestKernel();
};

// Flush-to-zero and denormals-are-zero for the lifetime of the object; the
// previous control state comes back in the destructor, so every exit path
// (an exception included) restores it.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept;
    ~ScopedFlushToZero() noexcept;
    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

    static uint32_t currentMode() noexcept;

private:
    uint32_t saved = 0;
};

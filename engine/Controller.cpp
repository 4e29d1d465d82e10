#include "Controller.h"
#include "ParameterModel.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#if (defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)) && ! defined(VANTOR_PORTABLE_KERNEL)
#define VANTOR_KERNEL_SSE2 1
#endif
#include "EngineKernel.h"

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOR_HAS_MXCSR 1
#elif defined(__aarch64__)
#define VANTOR_HAS_FPCR 1
#endif

// The other block paths, each in a translation unit of its own built for its
// instruction set.
void vantorBlockPortable (EngineState&, float*, int32_t) noexcept;
#if VANTOR_HAVE_X86_KERNELS
void vantorBlockAvx2 (EngineState&, float*, int32_t) noexcept;
void vantorBlockAvx512 (EngineState&, float*, int32_t) noexcept;
#endif

namespace
{
struct Voicing
{
    int32_t count;
    float frequencies[Controller::numSections];
};

constexpr Voicing voicings[4] = {
    { 3, { 210.0f, 1100.0f, 1520.0f } },
    { 4, { 170.0f, 330.0f, 820.0f, 1600.0f } },
    { 5, { 145.0f, 270.0f, 510.0f, 950.0f, 1850.0f } },
    { 12, { 120.0f, 165.0f, 220.0f, 310.0f, 460.0f, 670.0f, 910.0f, 1180.0f, 1550.0f, 2010.0f, 2600.0f, 3200.0f } },
};

} // namespace

void AllpassSection::design() noexcept
{
    const float rate = (float) sampleRate;
    const float f = frequency;

    // The factor on a2 pulls the poles in at ordinary angles. Within about
    // 1e-3 of DC or of Nyquist it pushes a real pole out past the unit
    // circle instead, and near DC it lifts the lows by ever more (2.4 times
    // a section at 0.0013). A centre at, above or just below Nyquist (only
    // at rates up to 6403 Hz) moves to 0.45 of the rate, as it always did;
    // one closer to DC than 0.0013 (above 580 kHz for the lowest centre,
    // 120 Hz) is designed at 0.0013 without the factor, an exact all-pass
    // whose poles sit 6.5e-4 inside. Rates up to 384 kHz design as before.
    constexpr float twoPi = 6.2831855f, pi = 3.1415927f, minOmega = 0.0013f;
    float omega = (f * twoPi) / rate;
    bool pull = true;
    if (! (omega <= pi - minOmega))
        omega = ((rate * 0.45f) * twoPi) / rate;
    else if (omega < minOmega)
        omega = minOmega, pull = false;

    const float s = std::sin (omega);
    const float c = std::cos (omega);
    const float alpha = s / (q + q);
    b0 = (1.0f - alpha) / (1.0f + alpha);
    b1 = (-2.0f * c) / (1.0f + alpha);
    a1 = b1;
    b2 = (1.0f + alpha) / (1.0f + alpha);
    a2 = pull ? b0 * 0.999999f : b0;
    dirty = false;
}

Controller::Controller() noexcept
{
    std::memset (state.timingBuffer, 0, sizeof state.timingBuffer);
    std::memset (state.driftBuffer, 0, sizeof state.driftBuffer);
    std::memset (state.rmsHistory, 0, sizeof state.rmsHistory);
    SetSamplerate (48000);
}

bool Controller::kernelSupported (Kernel k) noexcept
{
    switch (k)
    {
        case Kernel::portable:
            return true;
#if VANTOR_KERNEL_SSE2
        case Kernel::sse2:
            return true;
#endif
#if VANTOR_HAVE_X86_KERNELS
        // These check the operating system's support for the wide registers too.
        case Kernel::avx2:
        {
            static const bool supported = __builtin_cpu_supports ("avx2");
            return supported;
        }
        case Kernel::avx512:
        {
            static const bool supported = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
            return supported;
        }
#endif
        default:
            return false;
    }
}

Controller::Kernel Controller::widestKernel() noexcept
{
    for (auto k : { Kernel::avx512, Kernel::avx2, Kernel::sse2 })
        if (kernelSupported (k))
            return k;
    return Kernel::portable;
}

void Controller::useKernel (Kernel k) noexcept { blockPath = kernelSupported (k) ? k : widestKernel(); }

void Controller::updateTimingDelay() noexcept
{
    // Timing in ms at the engine's rate (a product of two doubles, the same
    // whichever order it is written in); then trunc toward zero, and clamp;
    // the comparisons also catch NaN.
    const double samples = (double) state.sampleRate * ((double) state.timingMs / 1000.0);
    int32_t d;
    if (! (samples >= 1.0))
        d = 1;
    else if (samples >= (double) maxTimingDelay)
        d = maxTimingDelay;
    else
        d = (int32_t) samples;

    state.timingDelaySamples = d;
    state.timingReadIndex = (state.timingWriteIndex - state.timingDelaySamples + ringLength) % ringLength;
}

int32_t Controller::rateFromHost (double rate) noexcept
{
    if (! (rate >= 1.0) || std::isinf (rate)) // NaN fails the comparison
        return 48000;
    return rate > (double) maxSampleRate ? maxSampleRate : (int32_t) rate;
}

void Controller::SetSamplerate (int32_t rate) noexcept
{
    if (rate < 1)
        rate = 1;
    if (rate > maxSampleRate)
        rate = maxSampleRate;

    state.sampleRate = rate;

    for (auto& s : state.sections)
    {
        s.sampleRate = (double) rate;
        s.frequency = 500.0f;
        s.q = 1.0f;
        s.dirty = true;
        s.z1 = 0.0f;
        s.z2 = 0.0f;
    }

    state.driftSampleRate = (float) rate;
    const double r = (double) state.driftSampleRate;
    // The drift's centre is the parameter model's; 10 / 1000 is the double
    // nearest 0.01, as the literal was.
    state.centreDelay = (float) (r * (ParameterModel::driftCentreMs / 1000.0));
    state.minDelay = (float) (r * 0.002);
    state.maxDelay = (float) (r * 0.02);

    updateTimingDelay();

    assignVoicing (state.mode);
    Reset();
}

void Controller::Reset() noexcept
{
    std::memset (state.timingBuffer, 0, sizeof state.timingBuffer);
    std::memset (state.driftBuffer, 0, sizeof state.driftBuffer);
    state.currentDelay = state.centreDelay;
    state.driftStep = 0.0f;
    std::memset (state.rmsHistory, 0, sizeof state.rmsHistory);
    state.fastPower = 0.0f;
    state.slowPower = 0.0f;
    state.armed = false;
    state.historyIndex = 0;
    state.runsSinceDrift = EngineState::idleRuns;

    for (auto& s : state.sections)
    {
        s.z1 = 0.0f;
        s.z2 = 0.0f;
    }
}

void Controller::assignVoicing (int32_t voicing) noexcept
{
    if (voicing >= (int32_t) ParameterModel::unitsMin[ParameterModel::mode] && voicing <= (int32_t) ParameterModel::unitsMax[ParameterModel::mode])
    {
        const auto& v = voicings[voicing - 1];

        for (int32_t i = 0; i < v.count; ++i)
        {
            state.sections[i].frequency = v.frequencies[i];
            state.sections[i].dirty = true;
        }

        state.activeSections = v.count;
    }

    updateCoefficients();
}

void Controller::updateCoefficients() noexcept
{
    for (auto& s : state.sections)
        if (s.dirty)
            s.design();

    for (int k = 0; k < numSections; ++k)
    {
        state.coefficientLanes[0][k] = state.sections[k].b0;
        state.coefficientLanes[1][k] = state.sections[k].b1;
        state.coefficientLanes[2][k] = state.sections[k].b2;
        state.coefficientLanes[3][k] = state.sections[k].a1;
        state.coefficientLanes[4][k] = state.sections[k].a2;
    }
}

void Controller::applyParameter (int32_t index, float value) noexcept
{
    switch (index)
    {
        case ParameterModel::mode:
            if (std::isnan (value))
                return;
            state.mode = ParameterModel::modeOf (value);
            assignVoicing (state.mode);
            break;
        case ParameterModel::timing:
            state.timingMs = ParameterModel::timingMsOf (value);
            updateTimingDelay();
            break;
        case ParameterModel::pitch:
            // A NaN depth would make the drift delay NaN, and the ring read
            // position with it; keep the depth, as Mode keeps its voicing.
            if (std::isnan (value))
                return;
            state.driftScale = ParameterModel::driftScaleOf (value);
            break;
        case ParameterModel::phase:
            state.invert = ParameterModel::invertOf (value);
            break;
        default:
            break;
    }
}

void Controller::onsetDetectorStep (float x) noexcept
{
    auto s = kernel::loadState (state);
    kernel::detectorStep (s, x);
    kernel::storeState (s, state);
}

float Controller::driftDelayStep (float x) noexcept
{
    auto s = kernel::loadState (state);
    const float y = kernel::driftDelayStep (s, x);
    kernel::storeState (s, state);
    return y;
}

void Controller::processAllpass (float* buffer, int32_t n) noexcept
{
    kernel::Wavefront<0> wave;
    wave.load (state);
    for (int32_t t = 0; t < n + wave.K - 1; ++t)
    {
        const float y = wave.step<true> (t < n ? buffer[t] : 0.0f, t, n);
        if (t >= wave.K - 1)
            buffer[t - (wave.K - 1)] = y;
    }
    wave.store (state.sections);
}

Controller::Settings Controller::settings() const noexcept
{
    return { state.sampleRate,         state.mode,
             state.activeSections,     state.timingMs,
             state.timingDelaySamples, (state.timingWriteIndex - state.timingReadIndex + ringLength) % ringLength,
             state.driftScale,         state.invert };
}

void Controller::placeDrift (double fraction) noexcept
{
    state.currentDelay = (float) ((double) state.minDelay + fraction * (double) (state.maxDelay - state.minDelay));
}

Controller::Drift Controller::drift() const noexcept { return { state.currentDelay, state.centreDelay, state.driftSampleRate, state.runsSinceDrift }; }

bool Controller::atRest() const noexcept
{
    bool rest = state.fastPower == 0.0f && state.slowPower == 0.0f && ! state.armed && state.runsSinceDrift == EngineState::idleRuns &&
                state.currentDelay == state.centreDelay && state.driftStep == 0.0f;
    for (const auto& s : state.sections)
        rest = rest && s.z1 == 0.0f && s.z2 == 0.0f;
    return rest;
}

bool Controller::signalStateIsFinite() const noexcept
{
    // A NaN or infinity anywhere in the recursions would stay there for good
    // (and silence the detector); each of them passes through these values.
    float sum = state.fastPower + state.slowPower + state.currentDelay;
    for (const auto& s : state.sections)
        sum += s.z1 + s.z2;
    return std::isfinite (sum);
}

void Controller::process (float* io, int32_t n) noexcept
{
    while (n > 0)
    {
        const int32_t piece = n < maxBlock ? n : maxBlock;
        switch (blockPath)
        {
#if VANTOR_KERNEL_SSE2
            case Kernel::sse2:
                kernel::processBlockKernel (state, io, piece);
                break;
#endif
#if VANTOR_HAVE_X86_KERNELS
            case Kernel::avx2:
                vantorBlockAvx2 (state, io, piece);
                break;
            case Kernel::avx512:
                vantorBlockAvx512 (state, io, piece);
                break;
#endif
            default:
                vantorBlockPortable (state, io, piece);
                break;
        }
        io += piece;
        n -= piece;

        // Non-finite input poisons the filters and followers; clear the
        // signal state so that the next clean input plays normally again.
        if (! signalStateIsFinite())
            Reset();
    }
}

ScopedFlushToZero::ScopedFlushToZero() noexcept
{
#if VANTOR_HAS_MXCSR
    saved = _mm_getcsr();
    _mm_setcsr (saved | 0x8040u);
#elif VANTOR_HAS_FPCR
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    saved = (uint32_t) fpcr;
    asm volatile("msr fpcr, %0" ::"r"(fpcr | (1ull << 24)));
#endif
}

ScopedFlushToZero::~ScopedFlushToZero() noexcept
{
#if VANTOR_HAS_MXCSR
    _mm_setcsr (saved);
#elif VANTOR_HAS_FPCR
    asm volatile("msr fpcr, %0" ::"r"((uint64_t) saved));
#endif
}

uint32_t ScopedFlushToZero::currentMode() noexcept
{
#if VANTOR_HAS_MXCSR
    return _mm_getcsr();
#elif VANTOR_HAS_FPCR
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return (uint32_t) fpcr;
#else
    return 0;
#endif
}

// The doubling engine on its own: set-up, detector, drift, all-pass network,
// Timing line, polarity and the floating-point mode.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Controller.h"
#include "ParameterModel.h"
#include "RandomStream.h"
#include "TestSignals.h"

namespace
{
// The engine with its state open: these tests pin its fields and stages.
struct OpenEngine : Controller
{
    using Controller::onsetDetectorStep;
    using Controller::state;
};

std::unique_ptr<OpenEngine> makeEngine (int rate = 48000)
{
    auto c = std::make_unique<OpenEngine>();
    c->SetSamplerate (rate);
    return c;
}

uint32_t bits (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

std::vector<float> run (Controller& c, std::vector<float> x, int block)
{
    ScopedFlushToZero ftz;
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
        c.process (x.data() + pos, (int) std::min<size_t> ((size_t) block, x.size() - pos));
    return x;
}
} // namespace

// The drift moves the double between 2 and 20 ms behind the dry track around
// its 10 ms centre, whatever the rate, starting at the centre; a new engine
// is set up for 48 kHz.
TEST (EngineSetup, DriftRangeInMillisecondsAtEveryRate)
{
    auto fresh = std::make_unique<OpenEngine>();
    EXPECT_EQ (fresh->state.sampleRate, 48000);
    for (int rate : { 44100, 48000, 96000 })
    {
        auto c = makeEngine (rate);
        const float perMs = (float) rate / 1000.0f;
        EXPECT_NEAR (c->state.centreDelay / perMs, ParameterModel::driftCentreMs, 1e-4) << rate;
        EXPECT_NEAR (c->state.minDelay / perMs, 2.0f, 1e-4) << rate;
        EXPECT_NEAR (c->state.maxDelay / perMs, 20.0f, 1e-4) << rate;
        EXPECT_EQ (c->state.currentDelay, c->state.centreDelay) << rate;
    }
}

TEST (EngineSetup, AllpassDesign1100HzAt48kHz)
{
    AllpassSection s;
    s.sampleRate = 48000.0;
    s.frequency = 1100.0f;
    s.q = 1.0f;
    s.design();
    EXPECT_NEAR (s.b0, 0.866113, 1e-6);
    EXPECT_NEAR (s.b1, -1.846802, 1e-6);
    EXPECT_EQ (bits (s.a1), bits (s.b1));
    EXPECT_EQ (s.b2, 1.0f);
    EXPECT_EQ (bits (s.a2), bits (s.b0 * 0.999999f));
    EXPECT_NEAR (s.a2, 0.866112, 1e-6);
    // Pinned to the bit: the 32-bit steps of the design, no FMA.
    EXPECT_EQ (bits (s.b0), 0x3f5db999u);
    EXPECT_EQ (bits (s.b1), 0xbfec63feu);
    EXPECT_EQ (bits (s.a2), 0x3f5db98au);
    EXPECT_FALSE (s.dirty);
}

TEST (EngineSetup, TimingDelayFollowsRateAndClamps)
{
    struct Case
    {
        int rate;
        float timingValue;
        int expected;
    };
    // 0.5 is exactly 15 ms; 0.2f gives 6 ms (288 samples at 48 kHz).
    const Case cases[] = {
        { 48000, 0.5f, 720 }, { 44100, 0.5f, 661 },  { 48000, 0.0f, 1 },       { 48000, 1.0f, 1440 },
        { 48000, 0.2f, 288 }, { 96000, 1.0f, 2880 }, { 2000000, 1.0f, 47900 },
    };

    for (const auto& k : cases)
    {
        auto c = makeEngine (48000);
        c->applyParameter (1, k.timingValue);
        c->SetSamplerate (k.rate);
        EXPECT_EQ (c->state.timingDelaySamples, k.expected) << k.rate << " " << k.timingValue;
        EXPECT_EQ (c->state.timingReadIndex, (c->state.timingWriteIndex - k.expected + 48000) % 48000);

        // The same again via the parameter handler at that rate.
        c->applyParameter (1, k.timingValue);
        EXPECT_EQ (c->state.timingDelaySamples, k.expected);
    }
}

TEST (EngineSetup, RepeatingARateChangeGivesTheSameDelay)
{
    auto c = makeEngine (48000);
    c->applyParameter (1, 0.5f);
    c->SetSamplerate (44100);
    c->SetSamplerate (48000);
    c->SetSamplerate (44100);
    EXPECT_EQ (c->state.timingDelaySamples, 661);
    EXPECT_EQ (c->state.timingMs, 15.0f);
}

TEST (EngineSetup, ResetClearsSignalStateAndKeepsSettingsAndPositions)
{
    auto c = makeEngine();
    c->applyParameter (0, 1.0f);
    c->applyParameter (1, 0.3f);
    c->applyParameter (2, 0.7f);
    run (*c, tsig::pluckedPhrase (48000, 1.5), 512);

    const auto write = c->state.timingWriteIndex, read = c->state.timingReadIndex, drift = c->state.driftWriteIndex;
    const auto b0 = c->state.sections[5].b0;
    c->Reset();

    EXPECT_EQ (c->state.timingWriteIndex, write);
    EXPECT_EQ (c->state.timingReadIndex, read);
    EXPECT_EQ (c->state.driftWriteIndex, drift);
    EXPECT_EQ (c->state.sections[5].b0, b0);
    EXPECT_EQ (c->state.activeSections, 12);
    EXPECT_EQ (c->state.currentDelay, c->state.centreDelay);
    EXPECT_EQ (c->state.driftStep, 0.0f);
    EXPECT_EQ (c->state.runsSinceDrift, 100000);
    EXPECT_FALSE (c->state.armed);
    for (const auto& s : c->state.sections)
        EXPECT_TRUE (s.z1 == 0.0f && s.z2 == 0.0f);
    for (float v : c->state.driftBuffer)
        ASSERT_EQ (v, 0.0f);
}

TEST (EngineSetup, UnusableRatesStaySafe)
{
    for (int rate : { 0, -44100, 1, 100, 4000, 6400, INT_MAX })
    {
        auto c = makeEngine (rate);
        EXPECT_GE (c->state.sampleRate, 1);
        EXPECT_LE (c->state.sampleRate, Controller::maxSampleRate);
        EXPECT_LT (c->state.maxDelay, (float) Controller::ringLength);
        c->applyParameter (0, 1.0f);
        c->applyParameter (2, 1.0f);
        auto y = run (*c, tsig::pluckedPhrase (8000, 2.0), 256);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v)) << rate;
        for (int k = 0; k < c->state.activeSections; ++k)
            EXPECT_LT (std::abs (c->state.sections[k].a2), 1.0f) << rate; // poles inside the unit circle
    }
}

namespace
{
// The larger pole radius of 1 + a1 z^-1 + a2 z^-2, from the 32-bit
// coefficients the block path uses.
double poleRadius (const AllpassSection& s)
{
    const double a1 = s.a1, a2 = s.a2, d = a1 * a1 - 4.0 * a2;
    if (d < 0.0)
        return std::sqrt (a2);
    const double root = std::sqrt (d);
    return std::max (std::abs (-a1 + root), std::abs (-a1 - root)) / 2.0;
}
} // namespace

TEST (EngineSetup, EverySectionIsStableAtEveryAcceptedRate)
{
    // The extremes, the common rates, and where the design used to fail:
    // next to Nyquist at 6401 Hz, and near DC above 700 kHz for 120 Hz and
    // above 1.2 MHz for 210 Hz.
    const int rates[] = { 1,      2,      100,    1000,   4000,   6400,   6401,    6402,    6403,    8000,
                          11025,  22050,  44100,  48000,  88200,  96000,  176400,  192000,  352800,  384000,
                          500000, 579000, 581000, 709000, 754000, 768000, 1000000, 1300000, 2000000, Controller::maxSampleRate };
    for (int rate : rates)
        for (float mode : { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f })
        {
            auto c = makeEngine (rate);
            c->applyParameter (0, mode);
            for (int k = 0; k < c->state.activeSections; ++k)
                EXPECT_LT (poleRadius (c->state.sections[k]), 1.0 - 1e-4) << rate << " Hz, mode value " << mode << ", section " << k;
        }
}

TEST (EngineSetup, HighRatesKeepTheLevel)
{
    // Mode 4 at 768 kHz once gave a peak of 17 from noise peaking at 0.25.
    for (int rate : { 768000, Controller::maxSampleRate })
    {
        auto c = makeEngine (rate);
        c->applyParameter (0, 1.0f);
        const auto x = tsig::noise ((size_t) rate / 2, 0.25f, 5);
        const auto y = run (*c, x, 512);
        float peakIn = 0.0f, peakOut = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
            peakIn = std::max (peakIn, std::abs (x[i])), peakOut = std::max (peakOut, std::abs (y[i]));
        EXPECT_LT (peakOut, 3.0f * peakIn) << rate;
    }
}

TEST (ParameterMapping, ModeBoundaries)
{
    struct Case
    {
        float v;
        int mode;
        int sections;
    };
    const Case cases[] = {
        { 0.0f, 1, 3 },    { 0.25f, 1, 3 },   { 0.2501f, 2, 4 },  { 0.5f, 2, 4 },  { 0.5001f, 2, 4 },
        { 0.5002f, 3, 5 }, { 0.7501f, 3, 5 }, { 0.7502f, 4, 12 }, { 1.0f, 4, 12 },
    };
    for (const auto& k : cases)
    {
        auto c = makeEngine();
        c->applyParameter (0, k.v);
        EXPECT_EQ (c->state.mode, k.mode) << k.v;
        EXPECT_EQ (c->state.activeSections, k.sections) << k.v;
    }
}

TEST (ParameterMapping, PitchPhaseAndUnknownIndex)
{
    auto c = makeEngine();
    c->applyParameter (2, 0.39999997615814209f);
    EXPECT_LT (c->state.driftScale, 0.4f);
    EXPECT_NEAR (c->state.driftScale, 0.4f, 1e-7);

    struct Case
    {
        float v;
        bool invert;
    };
    for (auto k : { Case { 0.0f, false }, Case { 0.4999f, false }, Case { 0.5f, true }, Case { 0.7f, true }, Case { NAN, true } })
    {
        c->applyParameter (3, k.v);
        EXPECT_EQ (c->state.invert, k.invert) << k.v;
    }

    auto before = std::make_unique<OpenEngine> (*c);
    c->applyParameter (7, 1.0f);
    c->applyParameter (-1, 1.0f);
    c->applyParameter (0, NAN);
    c->applyParameter (2, NAN);
    EXPECT_EQ (std::memcmp (before.get(), c.get(), sizeof (OpenEngine)), 0);
}

TEST (ParameterMapping, NaNPitchKeepsTheDriftInsideTheRing)
{
    // A NaN depth used to turn the next drift's delay into NaN and the ring
    // read into an out-of-range index.
    auto c = makeEngine();
    c->applyParameter (2, 0.5f);
    c->applyParameter (2, NAN);
    EXPECT_EQ (c->state.driftScale, 0.5f);
    c->seedRandom (3);
    const auto out = run (*c, tsig::pluckedPhrase (48000, 3.0), 512);
    EXPECT_GE (c->state.currentDelay, c->state.minDelay);
    EXPECT_LE (c->state.currentDelay, c->state.maxDelay);
    EXPECT_NE (c->state.currentDelay, c->state.centreDelay); // the phrase's onsets did start drifts
    for (float y : out)
        ASSERT_TRUE (std::isfinite (y));
}

TEST (ParameterMapping, ModeChangeKeepsOtherSectionsAndMemories)
{
    auto c = makeEngine();
    c->applyParameter (0, 1.0f);
    run (*c, tsig::noise (4800, 0.3f, 7), 480);

    AllpassSection saved[12];
    std::memcpy (saved, c->state.sections, sizeof saved);

    c->applyParameter (0, 0.0f); // voicing 1
    EXPECT_EQ (c->state.activeSections, 3);
    EXPECT_EQ (c->state.sections[0].frequency, 210.0f);
    for (int k = 3; k < 12; ++k)
        EXPECT_EQ (std::memcmp (&saved[k], &c->state.sections[k], sizeof (AllpassSection)), 0) << k;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (c->state.sections[k].z1, saved[k].z1);
        EXPECT_EQ (c->state.sections[k].z2, saved[k].z2);
    }

    // Choosing the same voicing again rewrites identical coefficients.
    AllpassSection again[12];
    std::memcpy (again, c->state.sections, sizeof again);
    c->applyParameter (0, 0.1f);
    EXPECT_EQ (std::memcmp (again, c->state.sections, sizeof again), 0);
}

TEST (BlockDriver, ImpulseComesOutAfterCentreDelayPlusTiming)
{
    for (float timing : { 0.0f, 0.5f })
    {
        auto c = makeEngine();
        c->applyParameter (1, timing);
        const int d = c->state.timingDelaySamples;
        std::vector<float> x (4096, 0.0f);
        x[0] = 1.0f;
        auto y = run (*c, x, 4096);
        for (int i = 0; i < 480 + d; ++i)
            ASSERT_EQ (y[(size_t) i], 0.0f) << i;
        EXPECT_NE (y[(size_t) (480 + d)], 0.0f);
        EXPECT_EQ (y[(size_t) (480 + d)], c->state.sections[0].b0 * c->state.sections[1].b0 * c->state.sections[2].b0);
        EXPECT_EQ (c->state.driftStep, 0.0f); // the disarmed detector ignored the impulse
    }
}

// The tail hosts are told is true: full-scale noise cut off dead is still
// heard 35 ms on (Timing's longest delay behind the drift centre), and has
// died below -120 dB of full scale by the end of the tail, with or without
// drift, at every rate and voicing.
TEST (BlockDriver, TheDoubleDiesAwayWithinTheTail)
{
    for (int rate : { 8000, 44100, 48000, 96000, 192000 })
        for (int mode = 1; mode <= 4; ++mode)
            for (float pitch : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, Mode " + std::to_string (mode) + ", Pitch " + std::to_string (pitch));
                auto c = makeEngine (rate);
                c->applyParameter (ParameterModel::mode, ParameterModel::valueOfUnits (ParameterModel::mode, mode));
                c->applyParameter (ParameterModel::timing, 1.0f);
                c->applyParameter (ParameterModel::pitch, pitch);
                const size_t sound = (size_t) rate / 4, tail = (size_t) Controller::tailSamples (rate);
                auto x = tsig::noise (sound, 1.0f, (uint32_t) (rate + mode));
                x.resize (sound + 2 * tail, 0.0f);
                const auto y = run (*c, x, 512);
                float late = 0.0f, after = 0.0f;
                for (size_t i = sound + (size_t) rate * 34 / 1000; i < sound + (size_t) rate * 35 / 1000; ++i)
                    late = std::max (late, std::fabs (y[i]));
                for (size_t i = sound + tail; i < y.size(); ++i)
                    after = std::max (after, std::fabs (y[i]));
                if (pitch == 0.0f)
                {
                    EXPECT_GT (late, 1e-2f);
                }
                EXPECT_LT (after, 1e-6f);
            }
}

TEST (BlockDriver, SilenceGivesSilenceWithSignedZeros)
{
    for (bool invert : { false, true })
    {
        auto c = makeEngine();
        c->applyParameter (3, invert ? 1.0f : 0.0f);
        auto y = run (*c, std::vector<float> (2048, 0.0f), 512);
        for (float v : y)
        {
            ASSERT_EQ (v, 0.0f);
            ASSERT_EQ (std::signbit (v), invert);
        }
    }
}

// A block of no samples, or of a negative count, changes nothing: the engine
// goes on exactly as one that never saw it, and the buffer is not touched.
TEST (BlockDriver, EmptyBlockChangesNothing)
{
    const auto phrase = tsig::pluckedPhrase (48000, 1.0);
    const std::vector<float> head (phrase.begin(), phrase.begin() + 24000), tail (phrase.begin() + 24000, phrase.end());
    auto plain = makeEngine(), interrupted = makeEngine();
    plain->seedRandom (3);
    interrupted->seedRandom (3);
    run (*plain, head, 100);
    run (*interrupted, head, 100);
    float untouched = 1.0f;
    interrupted->process (&untouched, 0);
    interrupted->process (&untouched, -5);
    EXPECT_EQ (untouched, 1.0f);
    const auto a = run (*plain, tail, 100), b = run (*interrupted, tail, 100);
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
}

TEST (BlockDriver, AnyBlockCuttingMatchesOneBlockBelow50kHz)
{
    const auto input = tsig::pluckedPhrase (44100, 4.0);
    auto reference = [&] {
        auto c = makeEngine (44100);
        c->seedRandom (11);
        c->applyParameter (0, 1.0f);
        c->applyParameter (2, 1.0f);
        return run (*c, input, (int) input.size());
    }();

    for (int seed : { 1, 2, 3 })
    {
        auto c = makeEngine (44100);
        c->seedRandom (11);
        c->applyParameter (0, 1.0f);
        c->applyParameter (2, 1.0f);
        auto x = input;
        tsig::Lcg sizes ((uint32_t) seed);
        ScopedFlushToZero ftz;
        for (size_t pos = 0; pos < x.size();)
        {
            const size_t n = std::min<size_t> (1 + sizes.next() % 3000, x.size() - pos);
            c->process (x.data() + pos, (int) n);
            pos += n;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (bits (x[i]), bits (reference[i])) << "seed " << seed << " sample " << i;
    }
}

TEST (BlockDriver, HugeBlocksRunInPiecesWithUnchangedOutput)
{
    for (int rate : { 48000, 96000 })
    {
        const auto input = tsig::pluckedPhrase (rate, 4.5);
        auto a = makeEngine (rate);
        a->seedRandom (5);
        a->applyParameter (2, 1.0f);
        auto whole = run (*a, input, (int) input.size()); // more than 96000 samples

        auto b = makeEngine (rate);
        b->seedRandom (5);
        b->applyParameter (2, 1.0f);
        auto pieces = run (*b, input, 1000); // even pieces keep the detector's positions
        ASSERT_GT (input.size(), 2u * Controller::maxBlock);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (bits (whole[i]), bits (pieces[i])) << rate << " " << i;
    }
}

TEST (BlockDriver, DetectorRunsOnEvenPositionsAt96kHz)
{
    auto c = makeEngine (96000);
    std::vector<float> x (10, 0.5f);
    run (*c, x, 10);
    EXPECT_EQ (c->state.historyIndex, 5);
    run (*c, std::vector<float> (3, 0.5f), 3); // positions 0 and 2 of this block
    EXPECT_EQ (c->state.historyIndex, 7);
    EXPECT_EQ (c->state.driftWriteIndex, 13);
}

TEST (FloatMode, FlushToZeroInsideAndRestoredOnEveryExit)
{
    const auto outside = ScopedFlushToZero::currentMode();
    {
        ScopedFlushToZero ftz;
#if defined(__x86_64__)
        EXPECT_EQ (ScopedFlushToZero::currentMode() & 0x8040u, 0x8040u);
#endif
    }
    EXPECT_EQ (ScopedFlushToZero::currentMode(), outside);

    try
    {
        ScopedFlushToZero ftz;
        throw std::runtime_error ("unwind");
    }
    catch (const std::exception&)
    {
    }
    EXPECT_EQ (ScopedFlushToZero::currentMode(), outside);
}

TEST (FloatMode, DenormalInputLeavesNoDenormalsBehind)
{
    auto c = makeEngine();
    c->applyParameter (0, 1.0f);
    auto y = run (*c, std::vector<float> (8192, 1.0e-39f), 512);
    for (float v : y)
        ASSERT_TRUE (v == 0.0f || std::fpclassify (v) == FP_NORMAL);
}

TEST (BlockDriver, NonFiniteInputNeverLeavesTheEngineStuck)
{
    for (float poison : { NAN, INFINITY, -INFINITY })
    {
        auto c = makeEngine();
        c->applyParameter (0, 1.0f);
        c->applyParameter (2, 1.0f);
        run (*c, tsig::pluckedPhrase (48000, 0.5), 512);
        auto bad = tsig::noise (512, 0.5f, 1);
        bad[100] = poison;
        run (*c, bad, 512);
        EXPECT_TRUE (c->signalStateIsFinite());

        // Silence comes out silent, and a clean note plays as after a reset.
        auto silence = run (*c, std::vector<float> (2048, 0.0f), 512);
        for (float v : silence)
            ASSERT_EQ (v, 0.0f);
        std::vector<float> impulse (4096, 0.0f);
        impulse[0] = 1.0f;
        auto y = run (*c, impulse, 512);
        const int d = c->state.timingDelaySamples;
        EXPECT_EQ (y[(size_t) (480 + d - 1)], 0.0f);
        EXPECT_NE (y[(size_t) (480 + d)], 0.0f);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
    }
}

// --- the onset detector and the drift -------------------------------------

namespace
{
struct DriftProbe
{
    std::vector<int> acceptedAt; // sample index of each accepted onset
    float minSeen = 1e9f, maxSeen = -1e9f;
};

// Blocks of 64 (even, so the detector keeps its positions at 96 kHz); the
// spacing rule allows at most one accepted onset per block.
DriftProbe probe (OpenEngine& c, const std::vector<float>& x)
{
    DriftProbe p;
    ScopedFlushToZero ftz;
    std::vector<float> block;
    for (size_t i = 0; i < x.size(); i += 64)
    {
        block.assign (x.begin() + (long) i, x.begin() + (long) std::min (i + 64, x.size()));
        const int before = c.state.runsSinceDrift;
        c.process (block.data(), (int) block.size());
        if (c.state.runsSinceDrift < before)
            p.acceptedAt.push_back ((int) i);
        p.minSeen = std::min (p.minSeen, c.state.currentDelay);
        p.maxSeen = std::max (p.maxSeen, c.state.currentDelay);
    }
    return p;
}
} // namespace

TEST (Drift, NoDriftBeforeTheDetectorHasArmed)
{
    auto c = makeEngine();
    c->applyParameter (2, 1.0f);
    // A note that starts in silence right after a reset and keeps sounding.
    auto x = tsig::tone (48000, 0.5, 220.0, 0.5f, 0.0);
    auto p = probe (*c, x);
    EXPECT_TRUE (p.acceptedAt.empty());
    EXPECT_EQ (c->state.currentDelay, 480.0f);
    EXPECT_EQ (c->state.driftStep, 0.0f);
}

TEST (Drift, FirstOnsetAfterArmingStartsADriftAtOnce)
{
    auto c = makeEngine();
    c->applyParameter (2, 1.0f);
    // Note, decay to silence (arms the detector), then a second note.
    auto x = tsig::burst (48000, { 0.0, 0.4 }, 0.3, 1.0);
    auto p = probe (*c, x);
    ASSERT_EQ (p.acceptedAt.size(), 1u);
    EXPECT_GE (p.acceptedAt[0], (int) (0.4 * 48000));
    EXPECT_LT (p.acceptedAt[0], (int) (0.4 * 48000) + 640);
    EXPECT_NE (c->state.currentDelay, 480.0f);
}

TEST (Drift, OnsetsCloserThanTheSpacingAreDropped)
{
    for (int rate : { 48000, 96000 })
    {
        // Third note 150 ms after the second: accepted at 48 kHz (0.1 s),
        // dropped at 96 kHz where the spacing counts half-rate runs (0.2 s).
        auto c = makeEngine (rate);
        c->applyParameter (2, 1.0f);
        auto x = tsig::burst (rate, { 0.0, 0.3, 0.45, 0.48 }, 0.02, 1.0);
        auto p = probe (*c, x);
        const size_t expected = rate == 48000 ? 2u : 1u;
        ASSERT_EQ (p.acceptedAt.size(), expected) << rate;
        // The fourth, 30 ms after the third, never counts.
        for (int at : p.acceptedAt)
            EXPECT_FALSE (at >= (int) (0.48 * rate) && at < (int) (0.51 * rate)) << rate;
    }
}

TEST (Drift, QuietNotesNeverTrigger)
{
    auto c = makeEngine();
    c->applyParameter (2, 1.0f);
    auto x = tsig::burst (48000, { 0.0, 0.3, 0.6, 0.9 }, 0.05, 1.2, 0.02f);
    EXPECT_TRUE (probe (*c, x).acceptedAt.empty());
}

TEST (Drift, PitchZeroFreezesTheDelay)
{
    auto c = makeEngine();
    c->applyParameter (2, 0.0f);
    auto p = probe (*c, tsig::pluckedPhrase (48000, 3.0));
    EXPECT_FALSE (p.acceptedAt.empty());
    EXPECT_EQ (p.minSeen, 480.0f);
    EXPECT_EQ (p.maxSeen, 480.0f);
}

TEST (Drift, DelayStaysInBoundsAndBounces)
{
    // A step past either end stops at the end and turns back slowly.
    for (const bool top : { true, false })
    {
        SCOPED_TRACE (top ? "max" : "min");
        auto c = makeEngine();
        const float end = top ? c->state.maxDelay : c->state.minDelay;
        c->state.currentDelay = top ? end - 0.001f : end + 0.001f;
        c->state.driftStep = top ? 0.00576f : -0.00576f;
        float s = 0.0f;
        c->process (&s, 1);
        EXPECT_EQ (c->state.currentDelay, end);
        EXPECT_EQ (c->state.driftStep, top ? -0.0001f : 0.0001f);
    }
    // A long phrase at full depth: always inside [2 ms, 20 ms].
    auto c = makeEngine (44100);
    c->seedRandom (3);
    c->applyParameter (2, 1.0f);
    auto p = probe (*c, tsig::pluckedPhrase (44100, 20.0));
    EXPECT_GT (p.acceptedAt.size(), 10u);
    EXPECT_GE (p.minSeen, c->state.minDelay);
    EXPECT_LE (p.maxSeen, c->state.maxDelay);
    EXPECT_GT (p.maxSeen - p.minSeen, 10.0f);
}

TEST (Drift, RunsSinceDriftSaturates)
{
    auto c = makeEngine();
    c->state.runsSinceDrift = INT_MAX - 2;
    for (int i = 0; i < 10; ++i)
        c->onsetDetectorStep (0.0f);
    EXPECT_EQ (c->state.runsSinceDrift, INT_MAX);
}

// --- the drift's random numbers ---------------------------------------------

#ifdef __GLIBC__
TEST (RandomStream, DrawsWhatTheCLibraryDrawsForEverySeed)
{
    // glibc's reentrant generator is the one behind rand(), with a state of
    // the caller's: the reference for every seed, 0 and the top bit included.
    for (uint32_t seed : { 0u, 1u, 2u, 42u, 123456789u, 2147483647u, 2147483648u, 4294967295u })
    {
        random_data reference {};
        char words[128];
        ASSERT_EQ (initstate_r (seed, words, sizeof words, &reference), 0);
        RandomStream stream (seed);
        for (int i = 0; i < 10000; ++i)
        {
            int32_t expected = 0;
            random_r (&reference, &expected);
            ASSERT_EQ (stream.next(), expected) << "seed " << seed << " draw " << i;
        }
    }
}
#endif

TEST (RandomStream, EachEngineDrawsDriftsOfItsOwn)
{
    // Two doubles of one take, made one after the other in a process, must
    // not be the same double; a seed gives any engine the same drifts again.
    const auto input = tsig::pluckedPhrase (48000, 3.0);
    auto doubled = [&] (OpenEngine& c) {
        c.applyParameter (2, 1.0f);
        return run (c, input, 512);
    };
    auto first = makeEngine(), second = makeEngine();
    EXPECT_NE (doubled (*first), doubled (*second));

    auto a = makeEngine(), b = makeEngine();
    a->seedRandom (9);
    b->seedRandom (9);
    const auto fromA = doubled (*a);
    EXPECT_EQ (fromA, doubled (*b));
    EXPECT_NE (a->state.currentDelay, a->state.centreDelay); // drifts were drawn
}

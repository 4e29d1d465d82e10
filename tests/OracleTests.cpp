// The optimised engine against the straightforward one kept in
// tests/oracle: the same signals, settings and block cuts must give the same
// output bits and the same filter memories.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Controller.h"
#include "TestSignals.h"
#include "oracle/ReferenceController.h"

namespace
{
struct Change
{
    size_t atSample; // applied before the block that starts here or later
    int index;
    float value;
};

struct Scenario
{
    const char* name;
    int rate;
    std::vector<float> signal;
    std::vector<int> blocks; // cycled
    std::vector<Change> changes;
};

// Isolated unit clicks every 7919 samples with alternating sign. Because 7919 is odd, i runs 0,
// 7919, 15838, ... and i % 2 gives +1, -1, +1 and so on.
std::vector<float> impulses (size_t n)
{
    std::vector<float> x (n, 0.0f);
    for (size_t i = 0; i < n; i += 7919)
        x[i] = i % 2 ? -1.0f : 1.0f;
    return x;
}

// Runs either engine through one scenario, in place on a copy of the signal, and returns the
// output. Both engines must receive exactly the same calls in the same order, so the seed, the
// rate and the index-2 value come first, and changes go in only between blocks.
template <typename Engine>
std::vector<float> runScenario (const Scenario& s, Engine& e)
{
    e.seedRandom (42);
    e.SetSamplerate (s.rate);
    e.applyParameter (2, 0.7f);
    auto x = s.signal;
    size_t pos = 0, b = 0, c = 0;
    // Both engines run under the same scoped guard for the whole run, so whatever float handling
    // it sets applies equally to each side, including the denormal-range scenario.
    ScopedFlushToZero ftz;
    while (pos < x.size())
    {
        // A change never splits a block. With blocks of 480 and 333 cycling, block starts run 0,
        // 480, 813, ... 19512, 19992, 20325, so a change at 20000 is applied before the block at
        // 20325.
        while (c < s.changes.size() && s.changes[c].atSample <= pos)
        {
            e.applyParameter (s.changes[c].index, s.changes[c].value);
            ++c;
        }
        // The last block is cut to what remains. For 'huge blocks' at 44100 Hz (220500 samples)
        // the sizes are 200000, 4097, then 16403.
        const size_t n = std::min ((size_t) s.blocks[b++ % s.blocks.size()], x.size() - pos);
        e.process (x.data() + pos, (int) n);
        pos += n;
    }
    return x;
}
} // namespace

class Oracle : public ::testing::TestWithParam<Controller::Kernel>
{
};

TEST_P (Oracle, OptimisedEngineMatchesTheStraightforwardOneBitForBit)
{
    // Kernels this processor or build lacks are skipped rather than failed, so all four
    // instantiations exist on every machine.
    if (! Controller::kernelSupported (GetParam()))
        GTEST_SKIP() << "this processor or build has no such block path";

    std::vector<Scenario> scenarios;
    for (int rate : { 44100, 96000 })
    {
        const size_t n = (size_t) rate * 3;
        for (int mode = 1; mode <= 4; ++mode)
        {
            // Mode's step values are 0, 1/3, 2/3 and 1, one per voicing.
            const float mv = (float) (mode - 1) / 3.0f;
            scenarios.push_back ({ "phrase", rate, tsig::pluckedPhrase (rate, 3.0), { 512 }, { { 0, 0, mv } } });
            scenarios.push_back ({ "noise, odd blocks", rate, tsig::noise (n, 0.5f, (uint32_t) mode), { 1, 3, 77, 1023 }, { { 0, 0, mv } } });
            scenarios.push_back ({ "impulses, block 32", rate, impulses (n), { 32 }, { { 0, 0, mv } } });
        }
        scenarios.push_back ({ "silence", rate, std::vector<float> (n, 0.0f), { 64 }, { { 0, 0, 1.0f } } });
        scenarios.push_back ({ "denormal range", rate, tsig::noise (n, 1.0e-38f, 3), { 256 }, { { 0, 0, 1.0f } } });
        scenarios.push_back ({ "huge blocks", rate, tsig::pluckedPhrase (rate, 5.0), { 200000, 4097 }, { { 0, 0, 1.0f } } });
        // These change times fall between block starts, so each change lands at the next boundary
        // and the engines must hand it over identically mid-stream.
        scenarios.push_back ({ "Mode and Timing changes between blocks",
                               rate,
                               tsig::pluckedPhrase (rate, 4.0),
                               { 480, 333 },
                               { { 0, 0, 1.0f },
                                 { 20000, 0, 0.0f },
                                 { 40000, 1, 0.8f },
                                 { 60000, 0, 1.0f },
                                 { 80000, 0, 0.5f },
                                 { 100000, 1, 0.0f },
                                 { 120000, 0, 0.9f },
                                 { 140000, 3, 1.0f } } });
    }

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (std::string (s.name) + " at " + std::to_string (s.rate));
        auto fast = std::make_unique<Controller>();
        fast->useKernel (GetParam());
        ASSERT_EQ (fast->activeKernel(), GetParam());
        auto slow = std::make_unique<reference::Controller>();
        const auto a = runScenario (s, *fast);
        const auto b = runScenario (s, *slow);
        ASSERT_EQ (a.size(), b.size());
        size_t first = a.size();
        // memcmp rather than == makes 0 and -0, or NaNs with different bits, count as mismatches.
        // The loop stops at the first one.
        for (size_t i = 0; i < a.size() && first == a.size(); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                first = i;
        EXPECT_EQ (first, a.size()) << "first differing sample";
        // All 12 sections are compared, including any the current voicing leaves idle, so their
        // stored memories must agree too.
        for (int k = 0; k < 12; ++k)
        {
            EXPECT_EQ (std::memcmp (&fast->section (k).z1, &slow->section (k).z1, sizeof (float)), 0) << k;
            EXPECT_EQ (std::memcmp (&fast->section (k).z2, &slow->section (k).z2, sizeof (float)), 0) << k;
        }
        // The drift's current delay depends on both engines drawing the same random sequence from
        // seed 42, so it must match exactly.
        EXPECT_EQ (fast->drift().delaySamples, slow->drift().delaySamples);
    }
}

// The name generator gives each kernel a readable test suffix; any value not listed is named
// Portable.
INSTANTIATE_TEST_SUITE_P (Kernels, Oracle,
                          ::testing::Values (Controller::Kernel::portable, Controller::Kernel::sse2, Controller::Kernel::avx2, Controller::Kernel::avx512),
                          [] (const auto& p) {
                              switch (p.param)
                              {
                                  case Controller::Kernel::sse2:
                                      return std::string ("SSE2");
                                  case Controller::Kernel::avx2:
                                      return std::string ("AVX2");
                                  case Controller::Kernel::avx512:
                                      return std::string ("AVX512");
                                  default:
                                      return std::string ("Portable");
                              }
                          });

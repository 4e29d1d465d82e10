// Vantor Stereo's signal path: the pan law, the anchors that hold to the bit
// (the dry and Vantor's own double where a voice stands alone on a side),
// and a second double that is not the first from the first block.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Controller.h"
#include "PanLaw.h"
#include "ParameterModel.h"
#include "StereoDoubler.h"
#include "TestSignals.h"

namespace
{
constexpr int rate = 44100;
constexpr uint32_t seed = 7;

// Vantor's double of the input, as a Vantor instance seeded so plays it.
std::vector<float> vantorDouble (const std::vector<float>& x)
{
    Controller c;
    c.seedRandom (seed);
    c.SetSamplerate (rate);
    for (int i = 0; i < ParameterModel::count; ++i)
        c.applyParameter (i, ParameterModel::defaults[i]);
    c.Reset();
    auto y = x;
    const ScopedFlushToZero ftz;
    for (size_t at = 0; at < y.size(); at += 512)
        c.process (y.data() + at, (int32_t) std::min<size_t> (512, y.size() - at));
    return y;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo stereoOf (const std::vector<float>& x, StereoDoubler::Voices voices, float width, float doubleGain, uint32_t seedOfFirst = seed)
{
    auto s = std::make_unique<StereoDoubler>();
    s->seedRandom (seedOfFirst);
    s->SetSamplerate (rate);
    for (int i = 0; i < ParameterModel::count; ++i)
        s->applyParameter (i, ParameterModel::defaults[i]);
    s->Reset();
    s->setVoices (voices);
    s->setWidth (width);
    s->setDoubleGain (doubleGain);
    Stereo out { std::vector<float> (x.size()), std::vector<float> (x.size()) };
    const ScopedFlushToZero ftz;
    // Blocks of an odd size, across the path's own chunks.
    for (size_t at = 0; at < x.size(); at += 700)
    {
        const auto n = (int32_t) std::min<size_t> (700, x.size() - at);
        s->process (x.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

double correlation (const std::vector<float>& a, const std::vector<float>& b, size_t n)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb);
}
} // namespace

TEST (PanLaw, EndsAreExactAndThePowerIsConstant)
{
    EXPECT_EQ (panGains (-1.0f).left, 1.0f);
    EXPECT_EQ (panGains (-1.0f).right, 0.0f);
    EXPECT_EQ (panGains (1.0f).left, 0.0f);
    EXPECT_EQ (panGains (1.0f).right, 1.0f);
    EXPECT_EQ (panGains (0.0f).left, panGains (0.0f).right);
    EXPECT_NEAR (20.0 * std::log10 (panGains (0.0f).left), -3.0103, 1e-3);
    for (float p = -1.0f; p <= 1.0f; p += 0.125f)
    {
        const auto g = panGains (p);
        EXPECT_NEAR ((double) g.left * g.left + (double) g.right * g.right, 1.0, 1e-6) << p;
        EXPECT_NEAR (g.left, panGains (-p).right, 1e-7) << p;
    }
}

TEST (StereoDoubler, AnchorsHoldToTheBit)
{
    const auto x = tsig::pluckedPhrase (rate, 2.0);
    const auto wet = vantorDouble (x);
    const auto centre = panGains (0.0f).left;

    // Pair, Width 100 %, Double 0 dB: the dry left, Vantor's double right.
    const auto pair = stereoOf (x, StereoDoubler::Voices::pair, 1.0f, 1.0f);
    EXPECT_TRUE (pair.left == x);
    EXPECT_TRUE (pair.right == wet);

    // Width 0 %: everything in the centre, the same both sides.
    const auto narrow = stereoOf (x, StereoDoubler::Voices::pair, 0.0f, 0.5f);
    EXPECT_TRUE (narrow.left == narrow.right);

    // Double off: the dry take at its panned gains, in either voicing.
    for (const auto voices : { StereoDoubler::Voices::pair, StereoDoubler::Voices::trio })
    {
        const auto off = stereoOf (x, voices, 0.6f, 0.0f);
        const auto g = panGains (voices == StereoDoubler::Voices::trio ? 0.0f : -0.6f);
        for (size_t i = 0; i < x.size(); ++i)
            if (off.left[i] != x[i] * g.left || off.right[i] != x[i] * g.right)
                FAIL() << "sample " << i;
    }

    // Trio, Width 100 %: the first double, on the left with the dry in the
    // centre, is Vantor's.
    const auto trio = stereoOf (x, StereoDoubler::Voices::trio, 1.0f, 1.0f);
    for (size_t i = 0; i < x.size(); ++i)
        if (trio.left[i] != x[i] * centre + wet[i])
            FAIL() << "sample " << i;
}

TEST (StereoDoubler, TheSecondDoubleIsNotTheFirstFromTheFirstBlock)
{
    // The two doubles alone, as the sides less the centred dry (Trio, Width
    // 100 %), over the phrase's first second, for many seeds: the second
    // differs from the first in the first block either makes, and the two
    // are little correlated on the whole.
    const auto x = tsig::pluckedPhrase (rate, 1.0);
    const auto centre = panGains (0.0f).left;
    double sum = 0, worst = 0;
    constexpr int seeds = 16;
    for (uint32_t s = 1; s <= seeds; ++s)
    {
        const auto trio = stereoOf (x, StereoDoubler::Voices::trio, 1.0f, 1.0f, s);
        std::vector<float> first (x.size()), second (x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            first[i] = trio.left[i] - x[i] * centre;
            second[i] = trio.right[i] - x[i] * centre;
        }
        size_t start = 0;
        while (start < x.size() && first[start] == 0.0f && second[start] == 0.0f)
            ++start;
        ASSERT_LT (start + 512, x.size());
        EXPECT_FALSE (std::equal (first.begin() + (long) start, first.begin() + (long) start + 512, second.begin() + (long) start)) << "seed " << s;
        const double c = std::abs (correlation (first, second, x.size()));
        sum += c;
        worst = std::max (worst, c);
    }
    std::printf ("|correlation| of the two doubles over the first second, seeds 1..%d: mean %.3f, worst %.3f\n", seeds, sum / seeds, worst);
    EXPECT_LT (sum / seeds, 0.3);
}

// Voices, Width and Double as every door shows and reads them; Double's
// default plays exactly 0 dB and its lowest setting is off.
TEST (StereoParameters, TextsUnitsAndGains)
{
    namespace pm = ParameterModel;
    struct Case
    {
        int index;
        float value;
        const char* text;
        double units;
    };
    const Case cases[] = {
        { pm::voices, 0.0f, "Pair", 0 },
        { pm::voices, 1.0f, "Trio", 1 },
        { pm::width, 1.0f, "100 %", 100 },
        { pm::width, 0.0f, "0 %", 0 },
        { pm::width, 0.5f, "50 %", 50 },
        { pm::doubleLevel, 0.0f, "off", -30 },
        { pm::doubleLevel, 1.0f, "6.0 dB", 6 },
        { pm::doubleLevel, 0.5f, "-12.0 dB", -12 },
        { pm::doubleLevel, 0.0001f, "-29.9 dB", -29.9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (pm::ids[c.index]) + " " + c.text);
        EXPECT_EQ (pm::valueText (c.index, c.value), c.text);
        EXPECT_EQ (pm::unitsOf (c.index, c.value), c.units);
        float parsed = -1.0f;
        ASSERT_TRUE (pm::parseText (c.index, c.text, parsed));
        EXPECT_EQ (pm::valueText (c.index, parsed), c.text);
    }

    const float byDefault = pm::snap (pm::defaults[pm::doubleLevel]);
    EXPECT_EQ (pm::valueText (pm::doubleLevel, byDefault), "0.0 dB");
    EXPECT_EQ (pm::doubleGainOf (byDefault), 1.0f);
    EXPECT_EQ (pm::defaultUnits (pm::doubleLevel), 0.0);
    EXPECT_EQ (pm::doubleGainOf (0.0f), 0.0f);
    EXPECT_EQ (pm::valueOfUnits (pm::doubleLevel, -40), 0.0f);
    EXPECT_FLOAT_EQ (pm::doubleGainOf (pm::valueOfUnits (pm::doubleLevel, -6)), 0.50118723f);
    EXPECT_EQ (pm::widthOf (pm::snap (pm::defaults[pm::width])), 1.0f);
    EXPECT_FALSE (pm::trioOf (pm::snap (pm::defaults[pm::voices])));

    // Typos change nothing; Voices takes its names or its two whole units.
    float v = 0.0f;
    for (const char* typo : { "", "three", "2", "0.5", "nan" })
        EXPECT_FALSE (pm::parseText (pm::voices, typo, v)) << typo;
    EXPECT_TRUE (pm::parseText (pm::voices, " trio", v));
    EXPECT_EQ (v, 1.0f);
    EXPECT_FALSE (pm::parseText (pm::doubleLevel, "loud", v));
    EXPECT_EQ (pm::stepCount (pm::voices), 1);
    EXPECT_EQ (pm::indexOf ("Width"), -1);
    EXPECT_EQ (pm::indexOf ("Width", pm::stereoCount), pm::width);
}

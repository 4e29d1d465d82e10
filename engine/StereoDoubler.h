#pragma once

// The take and its double in one stereo pair: the dry input and one double
// (Pair) or two (Trio, the dry in the centre and a double each side), each
// double a whole Vantor engine, placed in the field by the one pan law and
// set against the dry by the Double level. The first double is Vantor's own
// for the same input and seed; the second draws from a stream of its own and
// starts its drift away from the centre (at a point the seed chooses), so the
// two differ from the first block. Plain C++: fixed storage, no allocation after construction.

#include <cstdint>

#include "Controller.h"
#include "PanLaw.h"

class StereoDoubler
{
public:
    enum class Voices
    {
        pair,
        trio
    };

    StereoDoubler() noexcept;

    void SetSamplerate (int32_t rate) noexcept;
    void Reset() noexcept;
    // Vantor's four parameters (index and 0-to-1 value as Controller takes
    // them), the same for both doubles.
    void applyParameter (int32_t index, float value) noexcept;
    // Seeds the first double's drift as Controller::seedRandom does; the
    // second takes a seed of its own from it.
    void seedRandom (uint32_t seed) noexcept;

    // A Trio starts its second double afresh, so that nothing it held from
    // before sounds.
    void setVoices (Voices v) noexcept;
    // 0 (all in the centre) to 1 (the voices at the edges of the field).
    void setWidth (float w) noexcept;
    // The double's gain against the dry, linear; 0 is off.
    void setDoubleGain (float g) noexcept { doubleGain = g; }

    // A block of mono input into left and right; any length. The input may
    // be either output. Wrap in ScopedFlushToZero.
    void process (const float* in, float* left, float* right, int32_t n) noexcept;

    const Controller& first() const noexcept { return doubles[0]; }
    const Controller& second() const noexcept { return doubles[1]; }

    // The second double's seed for a first double's seed: far from it in the
    // seed space, so renders with neighbouring seeds share no voice.
    static uint32_t secondSeed (uint32_t seed) noexcept { return seed ^ 0x5bd1e995u; }

private:
    static constexpr int32_t chunk = 1024;
    Controller doubles[2];
    Voices voices = Voices::pair;
    float width = 1.0f, doubleGain = 1.0f;
    double secondStart = 0.5;
    float dry[chunk], wet[2][chunk];
};

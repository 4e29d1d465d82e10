#pragma once

// The straightforward per-sample path, kept as written before any
// optimisation: the oracle the engine's block paths must match bit for bit.
// Everything around it (rates, voicings, section design, the parameter
// mapping, reset) is the engine's own, pinned by exact-value tests; only the
// signal path is stated here a second time, because that is what is checked.

#include "Controller.h"

namespace reference
{
struct Controller : ::Controller
{
    void onsetDetectorStep (float x) noexcept;
    float driftDelayStep (float x) noexcept;
    void processAllpass (float* buffer, int32_t n) noexcept;

    // The block driver without the floating-point mode switch; blocks longer
    // than maxBlock run in maxBlock pieces.
    void process (float* io, int32_t n) noexcept;

private:
    void processPiece (float* io, int32_t n) noexcept;

    float blockBuffer[maxBlock];
};
} // namespace reference

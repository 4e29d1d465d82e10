#pragma once

// What every core does with a host's block that sends timed events, and with
// the silence of its input: written once for Vantor's and Vantor Stereo's.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Controller.h"

namespace HostBlock
{
// Runs n samples in pieces so that each event takes effect at its sample.
// `takeDue (sample)` stages every event due by that sample and gives the
// sample of the next one (any number past the block when none is left); it
// is last called with INT32_MAX for the events past the block.
// `run (from, length)` runs one piece.
template <typename TakeDue, typename Run>
void inPieces (int32_t n, TakeDue&& takeDue, Run&& run) noexcept
{
    for (int32_t done = 0; done < n;)
    {
        const int32_t next = std::clamp (takeDue (done), done + 1, n);
        run (done, next - done);
        done = next;
    }
    takeDue (INT32_MAX);
}

// A host's block: with audio (both sides' buffers and samples to run) it
// runs in pieces as above; without, its events are still taken and applied.
// False without audio.
template <typename TakeDue, typename ApplyPending, typename Run>
bool runBlock (bool audio, int32_t n, TakeDue&& takeDue, ApplyPending&& applyPending, Run&& run) noexcept
{
    if (! audio || n <= 0)
    {
        takeDue (INT32_MAX);
        applyPending();
        return false;
    }
    inPieces (n, takeDue, run);
    return true;
}

// For a block with no events: all of it is one piece.
constexpr int32_t noEvents (int32_t) noexcept { return INT32_MAX; }

// Whether an engine at the rate `held` must be rebuilt for a host's rate,
// and at which rate: a faulty rate keeps the engine at the rate it falls
// back to; a good one rebuilds it only when it differs from the one held.
inline bool rateChanges (double held, double hostRate, int32_t& rate) noexcept
{
    rate = Controller::rateFromHost (hostRate);
    return std::isfinite (hostRate) && hostRate >= 1.0 ? held != hostRate : held != rate;
}

// Whether a block is silence: no sample reaches -200 dB of full scale, far
// below the last bit of 24-bit audio. Exact zeros would never come: the
// all-pass cascade settles into a cycle of the smallest floats.
constexpr float silenceLevel = 1e-10f;
inline bool silent (const float* samples, int32_t n) noexcept
{
    for (int32_t i = 0; i < n; ++i)
        if (! (std::fabs (samples[i]) < silenceLevel))
            return false;
    return true;
}

// Samples of silent input in a row, up to what settles any tail.
class SilentInput
{
public:
    void count (const float* in, int32_t n) noexcept
    {
        if (n > 0 && silent (in, n))
            samples_ = samples_ > UINT32_MAX - (uint32_t) n ? UINT32_MAX : samples_ + (uint32_t) n;
        else if (n > 0)
            samples_ = 0;
    }
    void reset() noexcept { samples_ = UINT32_MAX; }
    bool atLeast (uint32_t n) const noexcept { return samples_ >= n; }

private:
    uint32_t samples_ = UINT32_MAX;
};
} // namespace HostBlock

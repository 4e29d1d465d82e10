#pragma once

// One instance of the plug-in as every binding runs it, in plain C++: how an
// instance starts, how the host's rate reaches the engine, and the hand-over
// that carries parameter values and resets from any thread into the engine
// at the start of a block. The LV2 binding and the framework's processor are
// thin adapters over it, so each of these rules has one home.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Controller.h"
#include "HandOver.h"
#include "HostBlock.h"
#include "ParameterModel.h"

class PluginCore
{
public:
    // As every instance starts: the engine built for 48 kHz, reset, at the
    // parameters' defaults. A binding that knows the host's rate sets it next.
    PluginCore() noexcept;

    // A host's activation: what was staged so far carried in, and the engine
    // at the host's rate. Never while a block runs.
    void activate (double hostRate) noexcept
    {
        applyPending();
        setRate (hostRate);
    }

    // The host's rate. A faulty one keeps the engine at the rate it falls
    // back to; a good one rebuilds it only when it differs from the one it
    // holds. Never while a block runs.
    void setRate (double hostRate) noexcept;

    // Any thread. A parameter's 0-to-1 value (a NaN changes nothing) or a
    // reset, carried into the engine at the start of the next block through
    // the hand-over (HandOver.h).
    void stage (int index, float value) noexcept;
    void requestReset() noexcept;

    // The value a parameter was last set to, from any thread: what the
    // engine plays from the next block on, and what a binding saves and
    // shows. One atomic holds both, so a save can never disagree with what
    // sounds, whichever threads set values at once.
    float value (int index) const noexcept;
    std::array<float, ParameterModel::count> values() const noexcept;

    // The state block of the values set now: what a host keeps in its
    // project.
    std::vector<char> saveState() const;
    // Restores a state block from any thread but the audio thread's: the
    // values it sets are staged, and whatever it held, the signal state
    // starts afresh at the next block. False, with the reason in `why`, for
    // a block that is not Vantor's; the values then stay as they were.
    bool loadState (const void* data, size_t size, std::string* why = nullptr);
    // What a restore does once a binding has read the values: they are
    // staged, and the signal state starts afresh at the next block.
    void restore (const std::array<float, ParameterModel::count>& values) noexcept;

    // Carries what is staged into the engine: at the start of every block,
    // and wherever no block can run.
    void applyPending() noexcept;

    // One block in place, staged changes first, with denormals flushed to
    // zero.
    void process (float* io, int32_t n) noexcept;

    // One block of a host that sends timed events: the input copied to the
    // output (hosts may hand over one buffer for both) and run in place in
    // pieces, so that each event takes effect at its sample.
    // `takeDue (sample)` stages every event due by that sample and gives the
    // sample of the next one (any number past the block when none is left);
    // it is last called with INT32_MAX for the events past the block.
    // `running()` is asked before each piece: false leaves the piece as it
    // came in (a bypass). Without both buffers the events are still taken.
    // False when there was no audio to run.
    template <typename TakeDue, typename Running>
    bool processEvents (const float* in, float* out, int32_t n, TakeDue&& takeDue, Running&& running) noexcept
    {
        if (in != nullptr && out != nullptr && out != in && n > 0)
            std::memmove (out, in, (size_t) n * sizeof (float));
        return HostBlock::runBlock (
            in != nullptr && out != nullptr, n, takeDue, [this] { applyPending(); },
            [&] (int32_t from, int32_t length) {
                if (running())
                    process (out + from, length);
            });
    }

    // How long the double goes on after the input falls silent, at the
    // rate the engine runs: what a host is told as the tail.
    uint32_t tailSamples() const noexcept { return (uint32_t) Controller::tailSamples (engine_.settings().sampleRate); }
    // True once the input has been silent for a whole tail: the double has
    // died away, and a host may stop calling until sound comes in again.
    bool settled() const noexcept { return silentInput_.atLeast (tailSamples()); }
    static constexpr float silenceLevel = HostBlock::silenceLevel;
    static bool silent (const float* samples, int32_t n) noexcept { return HostBlock::silent (samples, n); }

    static constexpr int parameterCount = ParameterModel::count;

    const Controller& engine() const noexcept { return engine_; }
    // Chooses the drift's random numbers (see Controller::seedRandom); before
    // the first block.
    void seedRandom (uint32_t seed) noexcept { engine_.seedRandom (seed); }

private:
    Controller engine_;
    HandOver<ParameterModel::count> handOver_;
    HostBlock::SilentInput silentInput_;
};

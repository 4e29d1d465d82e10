#pragma once

// One instance of the plug-in as every binding runs it, in plain C++: how an
// instance starts, how the host's rate reaches the engine, and the hand-over
// that carries parameter values and resets from any thread into the engine
// at the start of a block. The LV2 binding and the framework's processor are
// thin adapters over it, so each of these rules has one home.

#include <array>
#include <atomic>
#include <cstdint>

#include "Controller.h"
#include "ParameterModel.h"

class PluginCore
{
public:
    // As every instance starts: the engine built for 48 kHz, reset, at the
    // parameters' defaults. A binding that knows the host's rate sets it next.
    PluginCore() noexcept;

    // The host's rate. A faulty one keeps the engine at the rate it falls
    // back to; a good one rebuilds it only when it differs from the one it
    // holds. Never while a block runs.
    void setRate (double hostRate) noexcept;

    // Any thread. A parameter's 0-to-1 value, put on the grid here, or a
    // reset, carried into the engine at the start of the next block. A writer
    // stores the value, then sets its bit with release order; the block swaps
    // the mask to zero with acquire order and applies the values it names. No
    // lock, no waiting, and a block always runs with a complete voicing and
    // Timing delay, because only the thread that runs blocks rewrites the
    // engine, between them.
    void stage (int index, float value) noexcept;
    void requestReset() noexcept;

    // Carries what is staged into the engine: at the start of every block,
    // and wherever no block can run.
    void applyPending() noexcept;

    // One block in place, staged changes first, with denormals flushed to
    // zero.
    void process (float* io, int32_t n) noexcept;

    const Controller& engine() const noexcept { return engine_; }
    // Chooses the drift's random numbers (see Controller::seedRandom); before
    // the first block.
    void seedRandom (uint32_t seed) noexcept { engine_.seedRandom (seed); }

private:
    Controller engine_;
    std::array<std::atomic<float>, ParameterModel::count> pendingValues_;
    std::atomic<uint32_t> pendingMask_ { 0 };
    std::atomic<bool> resetRequested_ { false };
};

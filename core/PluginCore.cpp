/*
 * Keeps one engine fed from the hand-over: stage and requestReset work from any thread, and
 * applyPending, which process calls first, is where staged values and resets reach the engine.
 */
#include "PluginCore.h"

#include <cmath>

#include "StateBlock.h"

PluginCore::PluginCore() noexcept
{
    engine_.SetSamplerate (48000);
    engine_.Reset();
    for (int i = 0; i < ParameterModel::count; ++i)
        stage (i, ParameterModel::defaults[i]);
    // Carries the defaults in at once, so the engine holds them before any activation.
    applyPending();
}

void PluginCore::setRate (double hostRate) noexcept
{
    if (int32_t rate = 0; HostBlock::rateChanges (engine_.settings().sampleRate, hostRate, rate))
        engine_.SetSamplerate (rate);
}

void PluginCore::stage (int index, float value) noexcept { handOver_.stage (index, value); }

float PluginCore::value (int index) const noexcept { return handOver_.value (index); }

std::array<float, ParameterModel::count> PluginCore::values() const noexcept { return handOver_.values(); }

std::vector<char> PluginCore::saveState() const { return StateBlock::write (values()); }

bool PluginCore::loadState (const void* data, size_t size, std::string* why)
{
    // Starts from the current values, so a block naming only some parameters leaves the others
    // unchanged.
    auto v = values();
    const bool taken = StateBlock::read (data, size, v, why);
    if (taken)
        restore (v);
    else
        requestReset();
    return taken;
}

void PluginCore::restore (const std::array<float, ParameterModel::count>& v) noexcept
{
    for (int i = 0; i < ParameterModel::count; ++i)
        stage (i, v[(size_t) i]);
    requestReset();
}

void PluginCore::requestReset() noexcept { handOver_.requestReset(); }

void PluginCore::applyPending() noexcept
{
    if (handOver_.take ([this] (int i, float v) { engine_.applyParameter (i, v); }))
    {
        engine_.Reset();
        // After a reset the input counts as long silent, so settled() holds until sound arrives.
        silentInput_.reset();
    }
}

void PluginCore::process (float* io, int32_t n) noexcept
{
    ScopedFlushToZero floatMode;
    applyPending();
    silentInput_.count (io, n);
    engine_.process (io, n);
}

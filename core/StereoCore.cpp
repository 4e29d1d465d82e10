/*
 * Parameter changes and reset requests are staged into handOver_ from any thread, and reach the
 * engine only in applyPending, which process calls at the start of each block. loadState reads a
 * block over the values now held and restores them, and saveState writes those held values.
 */
#include "StereoCore.h"

#include <cmath>

#include "StateBlock.h"

StereoCore::StereoCore() noexcept
{
    // The engine runs at 48000 until setRate passes on a host rate that rateChanges accepts.
    engine_.SetSamplerate (48000);
    engine_.Reset();
    for (int i = 0; i < ParameterModel::stereoCount; ++i)
        stage (i, ParameterModel::defaults[i]);
    // Applies the staged defaults at once, so the engine matches values() before the first block.
    applyPending();
}

void StereoCore::setRate (double hostRate) noexcept
{
    // rateChanges compares the engine's rate with the host's and, when a change is due, gives the
    // new rate in rate.
    if (int32_t rate = 0; HostBlock::rateChanges (engine_.first().settings().sampleRate, hostRate, rate))
        engine_.SetSamplerate (rate);
}

std::vector<char> StereoCore::saveState() const
{
    const auto v = values();
    return StateBlock::write (v.data(), StateBlock::stereo);
}

bool StereoCore::loadState (const void* data, size_t size, std::string* why)
{
    auto v = values();
    const bool taken = StateBlock::read (data, size, v.data(), StateBlock::stereo, why);
    if (taken)
        restore (v);
    else
        requestReset();
    return taken;
}

void StereoCore::restore (const Values& v) noexcept
{
    for (int i = 0; i < ParameterModel::stereoCount; ++i)
        stage (i, v[(size_t) i]);
    requestReset();
}

void StereoCore::applyPending() noexcept
{
    namespace pm = ParameterModel;
    // Indices below ParameterModel::count go through the engine's own parameter path; voices,
    // width and doubleLevel are converted through ParameterModel and set directly.
    const bool reset = handOver_.take ([this] (int i, float v) {
        if (i < pm::count)
            engine_.applyParameter (i, v);
        else if (i == pm::voices)
            engine_.setVoices (pm::trioOf (v) ? StereoDoubler::Voices::trio : StereoDoubler::Voices::pair);
        else if (i == pm::width)
            engine_.setWidth (pm::widthOf (v));
        else if (i == pm::doubleLevel)
            engine_.setDoubleGain (pm::doubleGainOf (v));
    });
    if (reset)
    {
        engine_.Reset();
        silentInput_.reset();
    }
}

void StereoCore::process (const float* in, float* left, float* right, int32_t n) noexcept
{
    ScopedFlushToZero floatMode;
    applyPending();
    silentInput_.count (in, n);
    engine_.process (in, left, right, n);
}

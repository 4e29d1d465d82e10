#pragma once

// One instance of Vantor Stereo, as PluginCore is one of Vantor: start-up,
// the host's rate, the hand-over of its seven parameters and resets into the
// engine, and its state block. Mono in, stereo out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "HandOver.h"
#include "HostBlock.h"
#include "ParameterModel.h"
#include "StereoDoubler.h"

class StereoCore
{
public:
    using Values = std::array<float, ParameterModel::stereoCount>;

    // The engine built for 48 kHz, reset, at the parameters' defaults.
    StereoCore() noexcept;

    void setRate (double hostRate) noexcept;
    void activate (double hostRate) noexcept
    {
        applyPending();
        setRate (hostRate);
    }

    // Any thread, as PluginCore's.
    void stage (int index, float value) noexcept { handOver_.stage (index, value); }
    void requestReset() noexcept { handOver_.requestReset(); }
    float value (int index) const noexcept { return handOver_.value (index); }
    Values values() const noexcept { return handOver_.values(); }

    std::vector<char> saveState() const;
    // Takes Vantor Stereo's block, and Vantor's (its four shared parameters,
    // the rest at their defaults); refuses any other, with the reason.
    bool loadState (const void* data, size_t size, std::string* why = nullptr);
    void restore (const Values& values) noexcept;

    void applyPending() noexcept;
    // One block, staged changes first, with denormals flushed to zero. The
    // input may be either output.
    void process (const float* in, float* left, float* right, int32_t n) noexcept;

    // A host's block with timed events, as PluginCore::processEvents; the
    // input may be either output. A piece `running()` refuses (a bypass)
    // is the take as it came in, on both sides. False when there was no
    // audio to run.
    template <typename TakeDue, typename Running>
    bool processEvents (const float* in, float* left, float* right, int32_t n, TakeDue&& takeDue, Running&& running) noexcept
    {
        return HostBlock::runBlock (
            in != nullptr && left != nullptr && right != nullptr, n, takeDue, [this] { applyPending(); },
            [&] (int32_t from, int32_t length) {
                if (running())
                    process (in + from, left + from, right + from, length);
                else
                    passThrough (in + from, left + from, right + from, length);
            });
    }
    template <typename TakeDue>
    bool processEvents (const float* in, float* left, float* right, int32_t n, TakeDue&& takeDue) noexcept
    {
        return processEvents (in, left, right, n, takeDue, [] { return true; });
    }

    static constexpr int parameterCount = ParameterModel::stereoCount;
    bool settled() const noexcept { return silentInput_.atLeast (tailSamples()); }

    uint32_t tailSamples() const noexcept { return (uint32_t) Controller::tailSamples (engine_.first().settings().sampleRate); }
    const StereoDoubler& engine() const noexcept { return engine_; }
    void seedRandom (uint32_t seed) noexcept { engine_.seedRandom (seed); }

private:
    static void passThrough (const float* in, float* left, float* right, int32_t n) noexcept
    {
        for (float* side : { left, right })
            if (side != in)
                std::memmove (side, in, (size_t) n * sizeof (float));
    }

    StereoDoubler engine_;
    HandOver<ParameterModel::stereoCount> handOver_;
    HostBlock::SilentInput silentInput_;
};

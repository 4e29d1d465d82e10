#pragma once

// Carries parameter values and resets from any thread into an engine at the
// start of a block. A writer stores the value, then sets its bit with
// release order; the block swaps the mask to zero with acquire order and
// applies the values it names. No lock, no waiting, and a block always runs
// with whole settings, because only the thread that runs blocks touches the
// engine, between them. The value stored is also what a binding saves and
// shows, so a save can never disagree with what sounds.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "ParameterModel.h"

template <int N>
class HandOver
{
    static_assert (N <= 32, "one bit a parameter");

public:
    // Any thread: a parameter's 0-to-1 value, put on the grid here. A NaN is
    // no value and changes nothing.
    void stage (int index, float value) noexcept
    {
        if (index < 0 || index >= N || std::isnan (value))
            return;
        values_[(size_t) index].store (ParameterModel::snap (value), std::memory_order_relaxed);
        mask_.fetch_or (1u << index, std::memory_order_release);
    }

    void requestReset() noexcept { reset_.store (true, std::memory_order_release); }

    float value (int index) const noexcept { return index >= 0 && index < N ? values_[(size_t) index].load (std::memory_order_relaxed) : 0.0f; }

    std::array<float, N> values() const noexcept
    {
        std::array<float, N> v;
        for (int i = 0; i < N; ++i)
            v[(size_t) i] = value (i);
        return v;
    }

    // The thread that runs blocks: hands each staged value to
    // apply (index, value); true when a reset was asked for since.
    template <typename Apply>
    bool take (Apply&& apply) noexcept
    {
        const uint32_t mask = mask_.exchange (0, std::memory_order_acquire);
        for (int i = 0; i < N; ++i)
            if ((mask & (1u << i)) != 0)
                apply (i, values_[(size_t) i].load (std::memory_order_relaxed));
        return reset_.exchange (false, std::memory_order_acquire);
    }

private:
    std::array<std::atomic<float>, N> values_ {};
    std::atomic<uint32_t> mask_ { 0 };
    std::atomic<bool> reset_ { false };
};

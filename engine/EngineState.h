#pragma once

#include <cstdint>

#include "RandomStream.h"

// What the engine holds: plain data, read and written by the engine's own
// operations and its block paths. Outside the engine only the tests that
// restate or pin its signal path see it.

struct AllpassSection
{
    double sampleRate = 48000.0;
    float frequency = 500.0f;
    float q = 1.0f;
    bool dirty = true;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    void design() noexcept;
};

struct EngineState
{
    static constexpr int ringLength = 48000;
    static constexpr int historyLength = 500;
    static constexpr int numSections = 12;

    float timingBuffer[ringLength];
    int32_t timingWriteIndex = 0;
    int32_t timingReadIndex = 0;
    int32_t timingDelaySamples = 1;
    AllpassSection sections[numSections];
    float driftBuffer[ringLength];
    float driftSampleRate = 48000.0f;
    float centreDelay = 480.0f;
    float minDelay = 96.0f;
    float maxDelay = 960.0f;
    int32_t driftWriteIndex = 0;
    float currentDelay = 480.0f;
    float driftStep = 0.0f;
    float driftScale = 0.0f;
    float rmsHistory[historyLength];
    float fastPower = 0.0f;
    float slowPower = 0.0f;
    bool armed = false;
    int32_t historyIndex = 0;
    // What a reset leaves: far past any onset spacing, so the first onset
    // after it starts a drift at once.
    static constexpr int32_t idleRuns = 100000;
    int32_t runsSinceDrift = idleRuns;
    int32_t activeSections = 3;
    int32_t sampleRate = 48000;
    int32_t mode = 1;
    float timingMs = 0.0f;
    bool invert = false;
    RandomStream random { RandomStream::nextInstanceSeed() };

    // The sections' coefficients lane by lane (b0, b1, b2, a1, a2; lanes 12 to
    // 15 zero), the layout the block path loads; refreshed whenever a section
    // is redesigned.
    alignas (64) float coefficientLanes[5][16] = {};
};

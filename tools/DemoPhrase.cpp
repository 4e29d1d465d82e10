// vantor-demo-phrase OUT.wav
// The demo's input: a plucked phrase with clear onsets (Karplus-Strong
// strings), 6 s of 24-bit WAV at 44.1 kHz. Plain C++ over the renderer's
// sound files, so the demo can double it before anything of the framework
// is built.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SoundFile.h"

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vantor-demo-phrase OUT.wav\n");
        return 2;
    }
    const int rate = 44100;
    const int length = rate * 6;
    std::vector<float> x ((size_t) length, 0.0f);
    const double notes[] = { 196.0, 246.9, 293.7, 392.0, 329.6, 293.7, 246.9, 220.0, 261.6, 329.6, 392.0, 493.9 };
    uint32_t seed = 12345;
    for (int k = 0; k < 12; ++k)
    {
        // Notes start 0.47 s apart from 0.15 s, so the last starts at 5.32 s. Each rings for up to
        // 1.2 s, so the last one is cut at the six-second end.
        const int start = (int) (rate * (0.15 + 0.47 * k));
        // The string's length in samples, for example 44100 / 196 ≈ 225 for the first note.
        const int period = (int) std::round (rate / notes[k]);
        std::vector<float> ring ((size_t) period);
        for (auto& v : ring)
        {
            // A linear congruential step; the top 24 bits become noise in [-0.5, 0.5).
            seed = seed * 1664525u + 1013904223u;
            v = ((float) (seed >> 8) / 8388608.0f - 1.0f) * 0.5f;
        }
        for (int i = 0, j = 0; start + i < length && i < (int) (rate * 1.2); ++i, j = (j + 1) % period)
        {
            const int next = (j + 1) % period;
            const float v = ring[(size_t) j];
            // Averaging each value with its neighbour and losing 0.4% per pass dulls the noise
            // burst and lets it decay into a plucked tone.
            ring[(size_t) j] = 0.996f * 0.5f * (v + ring[(size_t) next]);
            x[(size_t) (start + i)] += v;
        }
    }
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::abs (v));
    // Normalises the peak to 0.7; the 0.001 floor keeps a silent mix from getting an enormous
    // gain.
    const float gain = 0.7f / std::max (0.001f, peak);
    for (auto& v : x)
        v *= gain;

    try
    {
        soundfile::WriteSettings settings;
        settings.format = soundfile::formatOf ("wav");
        settings.bits = 24;
        settings.sampleRate = rate;
        settings.channels = 1;
        settings.frames = length;
        settings.rounding = soundfile::Rounding::nearest;
        soundfile::Writer out (argv[1], settings);
        out.write (x.data(), length);
        out.commit();
    }
    catch (const soundfile::Error& e)
    {
        std::fprintf (stderr, "vantor-demo-phrase: cannot write %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}

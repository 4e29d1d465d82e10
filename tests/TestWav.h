#pragma once

// WAV files and child programs, for the tests that run Vantor's tools or a host.

#include "../tools/AudioFile.h"

namespace twav
{
struct Result
{
    int code;
    juce::String output;
};

inline Result runTool (const juce::String& tool, const juce::StringArray& args)
{
    juce::ChildProcess p;
    juce::StringArray command;
    command.add (tool);
    command.addArray (args);
    if (! p.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto output = p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    return { (int) p.getExitCode(), output };
}

inline juce::AudioBuffer<float> readWav (const juce::File& f, double* rate = nullptr, int* bits = nullptr) { return audiofile::read (f, rate, bits); }

inline void writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate) { audiofile::writeWav (f, b, rate, 32); }
} // namespace twav

#pragma once

// WAV files and child programs, for the tests that run Vantor's tools or a host.

#include <gtest/gtest.h>

#include <vector>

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

inline void writeWav (const juce::File& f, const std::vector<float>& mono, double rate)
{
    juce::AudioBuffer<float> b (1, (int) mono.size());
    b.copyFrom (0, 0, mono.data(), (int) mono.size());
    writeWav (f, b, rate);
}

// A test with a folder of its own for the files it hands to a tool, gone
// with the test.
class FolderTest : public ::testing::Test
{
protected:
    FolderTest() { dir.createDirectory(); }
    ~FolderTest() override { dir.deleteRecursively(); }
    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    // What the renderer (the program at `tool`) makes of a mono phrase with
    // these options; empty, with the test failed, if it fails.
    juce::AudioBuffer<float> rendered (const juce::String& tool, const std::vector<float>& dry, double rate, const juce::StringArray& options) const
    {
        writeWav (dir.getChildFile ("in.wav"), dry, rate);
        juce::StringArray args { path ("in.wav"), path ("out.wav"), "--quiet" };
        args.addArray (options);
        const auto r = runTool (tool, args);
        EXPECT_EQ (r.code, 0) << r.output;
        return r.code == 0 ? readWav (dir.getChildFile ("out.wav")) : juce::AudioBuffer<float>();
    }

    const juce::File dir = juce::File::createTempFile ("vantor-test");
};
} // namespace twav

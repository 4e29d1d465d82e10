#pragma once

// What the renderer's tests share: decoding and encoding files as every
// reader of the renderer's output does, the double the processor makes
// in-process, and the renderer run as a user runs it.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>

#include "PluginProcessor.h"
#include "TestSignals.h"
#include "TestWav.h"

namespace rtest
{
using twav::readWav;
using twav::writeWav;

using twav::runTool;

// A file as libsndfile decodes it: what every reader of the renderer's
// output sees.
struct Decoded
{
    int rate = 0, channels = 0, format = 0;
    std::vector<float> samples; // interleaved
};

inline Decoded decode (const juce::String& path)
{
    Decoded d;
    SF_INFO info {};
    SNDFILE* f = sf_open (path.toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return d;
    d = { info.samplerate, info.channels, info.format, std::vector<float> ((size_t) (info.frames * info.channels)) };
    d.samples.resize ((size_t) (sf_readf_float (f, d.samples.data(), info.frames) * info.channels));
    sf_close (f);
    return d;
}

inline bool encode (const juce::String& path, int format, const std::vector<float>& mono, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open (path.toRawUTF8(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    const bool ok = sf_writef_float (f, mono.data(), (sf_count_t) mono.size()) == (sf_count_t) mono.size();
    return sf_close (f) == 0 && ok;
}

// The plug-in's double of `mono` in a fresh process (seed 1), or the seed's.
inline std::vector<float> doubleOf (std::vector<float> mono, double rate, const std::vector<std::pair<int, float>>& values = {}, int block = 512,
                                    unsigned seed = 1)
{
    VantorixAudioProcessor p;
    p.seedDrift (seed);
    for (const auto& [index, value] : values)
        p.getParameters()[index]->setValueNotifyingHost (value);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < mono.size(); pos += (size_t) block)
    {
        float* ch = mono.data() + pos;
        juce::AudioBuffer<float> b (&ch, 1, (int) std::min<size_t> ((size_t) block, mono.size() - pos));
        p.processBlock (b, midi);
    }
    return mono;
}

inline juce::MemoryBlock bytesOf (const juce::String& path)
{
    juce::MemoryBlock m;
    juce::File (path).loadFileAsData (m);
    return m;
}

// Where a chunk's four-letter name first stands in a file's bytes.
inline size_t offsetOf (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* b = static_cast<const char*> (bytes.getData());
    return (size_t) (std::search (b, b + bytes.getSize(), id, id + 4) - b);
}

inline juce::String shellQuoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

// The renderer's command line for a shell.
inline juce::String commandLine (const juce::StringArray& args)
{
    juce::String command = shellQuoted (VANTOR_RENDER);
    for (const auto& a : args)
        command << " " << shellQuoted (a);
    return command;
}

// A shell command with standard error on a terminal, as a user at a shell
// runs it; the output is what the terminal received.
inline twav::Result runOnTerminal (const juce::String& shellCommand) { return runTool ("script", { "-qefc", shellCommand, "/dev/null" }); }

// Every message starts a line of its own, never after a progress bar.
inline bool messagesOnTheirOwnLines (const juce::String& output)
{
    for (int at = output.indexOf ("vantor-render:"); at >= 0; at = output.indexOf (at + 1, "vantor-render:"))
        if (at > 0 && output[at - 1] != '\n')
            return false;
    return true;
}

class RenderTest : public twav::FolderTest
{
protected:
    void SetUp() override { writeWav (input, tsig::pluckedPhrase (44100, 4.0), 44100.0); }

    // No file the renderer started may be left, finished or not.
    int partialFiles() const { return dir.getNumberOfChildFiles (juce::File::findFiles, ".*.part*"); }

    const juce::File input = dir.getChildFile ("in.wav");
};
} // namespace rtest

#pragma once

// WAV files and child programs, for the tests that run Vantor's tools or a host.

#include <juce_audio_formats/juce_audio_formats.h>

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

inline juce::AudioBuffer<float> readWav (const juce::File& f, double* rate = nullptr, int* bits = nullptr)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));
    juce::AudioBuffer<float> b;
    if (r == nullptr)
        return b;
    if (rate != nullptr)
        *rate = r->sampleRate;
    if (bits != nullptr)
        *bits = (int) r->bitsPerSample * (r->usesFloatingPointData ? -1 : 1);
    b.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

inline void writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate)
{
    f.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), 32, {}, 0));
    stream.release();
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}
} // namespace twav

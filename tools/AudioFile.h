#pragma once

// Whole audio files in and out, for the demo tool and the tests.

#include <juce_audio_formats/juce_audio_formats.h>

namespace audiofile
{
// The whole file, in any format the framework reads here (WAV, AIFF); an
// empty buffer when it cannot be read. `bits` is negative for float data.
inline juce::AudioBuffer<float> read (const juce::File& f, double* rate = nullptr, int* bits = nullptr)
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

// Replaces f with a WAV of the buffer; 32 bits are float.
inline bool writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate, int bits)
{
    f.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned) b.getNumChannels(), bits, {}, 0));
    if (w == nullptr)
        return false;
    stream.release();
    return w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}
} // namespace audiofile

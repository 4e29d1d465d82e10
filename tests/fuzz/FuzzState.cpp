// libFuzzer target: any bytes as a state block. The restore must never crash,
// leave a parameter outside 0..1, or leave the engine unable to play; a
// block it took must come back in a save that a fresh instance takes, to
// the same values.

#include <cmath>
#include <cstdint>

#include "PluginProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Made once and never destroyed: static destructors would run after the
    // framework's own shutdown list is gone and free it a second time.
    static auto* const juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new VantorixAudioProcessor();
    (void) juce;

    const bool taken = processor.restoreState (data, (int) size).empty();

    for (auto* p : processor.getParameters())
        if (! (p->getValue() >= 0.0f && p->getValue() <= 1.0f))
            __builtin_trap();

    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        if (! std::isfinite (buffer.getSample (0, i)))
            __builtin_trap();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() < 9)
        __builtin_trap();
    if (taken)
    {
        static auto& again = *new VantorixAudioProcessor();
        if (! again.restoreState (saved.getData(), (int) saved.getSize()).empty())
            __builtin_trap();
        for (int i = 0; i < processor.getParameters().size(); ++i)
            if (again.getParameters()[i]->getValue() != processor.getParameters()[i]->getValue())
                __builtin_trap();
    }
    return 0;
}

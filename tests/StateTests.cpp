// The state block kept in the host's project: the exact bytes saved, and every
// rule of the restore.

#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <optional>
#include <string>

#include "PluginProcessor.h"
#include "StateBlock.h"
#include "StateXml.h"
#include "TestSignals.h"

namespace
{
const char* freshText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantor><PARAM id=\"Mode\" value=\"1.0\"/>"
                        "<PARAM id=\"Phase\" value=\"1.0\"/><PARAM id=\"Pitch\" value=\"0.3999999761581421\"/>"
                        "<PARAM id=\"Timing\" value=\"0.199999988079071\"/></Vantor>";

// The text behind the block's mark and length field; the field says the
// text's length unless told otherwise.
juce::MemoryBlock frame (const std::string& text, std::optional<int32_t> lengthField = std::nullopt, uint32_t magic = 0x21324356)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    out.writeInt ((int) magic);
    out.writeInt (lengthField.value_or ((int32_t) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return b;
}

std::string xmlFor (const std::string& children, const std::string& root = "Vantor")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

std::string textOf (const juce::MemoryBlock& b)
{
    uint32_t length;
    std::memcpy (&length, (const char*) b.getData() + 4, 4);
    return std::string ((const char*) b.getData() + 8, length);
}

juce::MemoryBlock save (VantorixAudioProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

float value (VantorixAudioProcessor& p, int index) { return p.getParameters()[index]->getValue(); }

// Counts the calls the restore makes into the parameter handler.
struct CountingProcessor : VantorixAudioProcessor
{
    int calls[4] = {};
    void parameterValueChanged (int index, float v) override
    {
        if (index >= 0 && index < 4)
            ++calls[index];
        VantorixAudioProcessor::parameterValueChanged (index, v);
    }
};

// Plays some audio so that a reset is observable afterwards.
void dirty (VantorixAudioProcessor& p)
{
    p.prepareToPlay (48000.0, 512);
    auto x = tsig::pluckedPhrase (48000, 0.3);
    float* ch = x.data();
    juce::AudioBuffer<float> buffer (&ch, 1, (int) x.size());
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    ASSERT_FALSE (p.getController().atRest());
}

bool engineWasReset (VantorixAudioProcessor& p)
{
    p.applyPendingChanges();
    return p.getController().atRest();
}
} // namespace

TEST (StateSave, FreshInstanceWritesTheExactBlock)
{
    VantorixAudioProcessor p;
    const auto b = save (p);
    const std::string text (freshText);
    ASSERT_EQ (b.getSize(), text.size() + 9);
    const auto* bytes = (const uint8_t*) b.getData();
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (textOf (b), text);
    EXPECT_EQ (bytes[b.getSize() - 1], 0);
    EXPECT_EQ (save (p), b); // twice without change: identical
}

TEST (StateSave, SavedValuesAreCurrentWithoutTheTimer)
{
    VantorixAudioProcessor p;
    p.getParameters()[1]->setValueNotifyingHost (0.5f);
    EXPECT_NE (textOf (save (p)).find ("<PARAM id=\"Timing\" value=\"0.5\"/>"), std::string::npos);
}

TEST (StateRestore, Cases)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool restored;
        float mode, timing, pitch, phase; // expected values when restored
        const char* nextSave;             // expected text of the next save, or null
    };

    const float dm = 1.0f, dt = 0.19999998807907104f, dp = 0.39999997615814209f, dph = 1.0f;
    const std::string all = "<PARAM id=\"Mode\" value=\"0.0\"/><PARAM id=\"Phase\" value=\"0.0\"/>"
                            "<PARAM id=\"Pitch\" value=\"0.5\"/><PARAM id=\"Timing\" value=\"0.25\"/>";

    std::vector<Case> cases;
    cases.push_back ({ "all four", frame (xmlFor (all)), true, 0.0f, 0.25f, 0.5f, 0.0f, nullptr });
    cases.push_back ({ "root in capitals", frame (xmlFor (all, "VANTOR")), true, 0.0f, 0.25f, 0.5f, 0.0f, nullptr });
    cases.push_back ({ "root in small letters", frame (xmlFor (all, "vantor")), true, 0.0f, 0.25f, 0.5f, 0.0f, nullptr });
    cases.push_back ({ "id in small letters is kept but ignored", frame (xmlFor ("<PARAM id=\"mode\" value=\"0.0\"/>")), true, dm, dt, dp, dph,
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantor><PARAM id=\"mode\" value=\"0.0\"/>"
                       "<PARAM id=\"Mode\" value=\"1.0\"/><PARAM id=\"Phase\" value=\"1.0\"/>"
                       "<PARAM id=\"Pitch\" value=\"0.3999999761581421\"/><PARAM id=\"Timing\" value=\"0.199999988079071\"/></Vantor>" });
    cases.push_back ({ "only Timing", frame (xmlFor ("<PARAM id=\"Timing\" value=\"0.5\"/>")), true, dm, 0.5f, dp, dph,
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantor><PARAM id=\"Timing\" value=\"0.5\"/>"
                       "<PARAM id=\"Mode\" value=\"1.0\"/><PARAM id=\"Phase\" value=\"1.0\"/>"
                       "<PARAM id=\"Pitch\" value=\"0.3999999761581421\"/></Vantor>" });
    cases.push_back ({ "Phase without value takes its default", frame (xmlFor ("<PARAM id=\"Phase\"/>")), true, dm, dt, dp, 1.0f, nullptr });
    cases.push_back (
        { "values clamped", frame (xmlFor ("<PARAM id=\"Mode\" value=\"2\"/><PARAM id=\"Pitch\" value=\"-1\"/>")), true, 1.0f, dt, 0.0f, dph, nullptr });
    cases.push_back ({ "values that are not numbers read as 0 and are saved as numbers",
                       frame (xmlFor ("<PARAM id=\"Mode\" value=\"nan\"/><PARAM id=\"Phase\" value=\"NaN ms\"/>"
                                      "<PARAM id=\"Pitch\" value=\"-nan\"/><PARAM id=\"Timing\" value=\"fast\"/>")),
                       true, 0.0f, 0.0f, 0.0f, 0.0f,
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantor><PARAM id=\"Mode\" value=\"0\"/>"
                       "<PARAM id=\"Phase\" value=\"0\"/><PARAM id=\"Pitch\" value=\"0\"/><PARAM id=\"Timing\" value=\"0\"/></Vantor>" });
    cases.push_back (
        { "infinities clamp", frame (xmlFor ("<PARAM id=\"Mode\" value=\"-inf\"/><PARAM id=\"Pitch\" value=\"INF\"/>")), true, 0.0f, dt, 1.0f, dph, nullptr });
    cases.push_back ({ "exponent accepted, snapped", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"2.50004e-1\"/>")), true, dm, dt, 0.25f, dph, nullptr });
    cases.push_back (
        { "last duplicate wins", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"0.1\"/><X id=\"Pitch\" value=\"0.2\"/>")), true, dm, dt, 0.2f, dph, nullptr });
    cases.push_back (
        { "length beyond the data, complete XML", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"0.1\"/>"), 100000), true, dm, dt, 0.1f, dph, nullptr });

    juce::MemoryBlock eight;
    eight.append (frame (xmlFor (all)).getData(), 8);
    cases.push_back ({ "8 bytes", eight, false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "magic 0", frame (xmlFor (all), std::nullopt, 0), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "length 0", frame (xmlFor (all), 0), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "negative length", frame (xmlFor (all), -5), false, 0, 0, 0, 0, nullptr });
    const auto full = xmlFor (all);
    cases.push_back ({ "truncated XML tail", frame (full.substr (0, full.size() - 12)), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "other root", frame (xmlFor (all, "Doubler")), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "empty text", frame (""), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "zero byte first", frame (std::string ("\0", 1) + full), false, 0, 0, 0, 0, nullptr });
    // A UTF-8 lead byte at the very end of the text: the framework's XML
    // reader stepped over the terminator and read on past the end of the
    // block's copy (found by the fuzzer).
    std::string cutLead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantor>";
    while ((cutLead.size() + 2) % 4 != 0)
        cutLead += 'a';
    cutLead += '\xff';
    cases.push_back ({ "text that is not UTF-8", frame (cutLead), false, 0, 0, 0, 0, nullptr });
    // The framework's XML reader never returned from these (found by the
    // fuzzer).
    cases.push_back ({ "processing instruction followed by text", frame (xmlFor ("<?x?>a")), false, 0, 0, 0, 0, nullptr });
    cases.push_back (
        { "processing instruction in a child", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"0.1\"><?p ?> t</PARAM>")), false, 0, 0, 0, 0, nullptr });
    cases.push_back (
        { "declaration after white space is fine", frame ("\n " + xmlFor ("<PARAM id=\"Pitch\" value=\"0.1\"/>")), true, dm, dt, 0.1f, dph, nullptr });
    cases.push_back (
        { "UTF-8 outside the tags is fine", frame (xmlFor ("<!-- Tr\xc3\xa4ger --><PARAM id=\"Pitch\" value=\"0.1\"/>")), true, dm, dt, 0.1f, dph, nullptr });

    // Text after an unfinished character reference: the framework's XML
    // reader read one byte past the end of the block (found by the fuzzer).
    juce::MemoryOutputStream found;
    juce::Base64::convertFromBase64 (found, "VkMyIb0ABwA8P3hOMTBfX2NwNCI/PiA8Uj44ODg4ODg4ODg4ODQ4aW5kPSgiVGluIHZhbGk4aW5kPSgiVGluIHZhbGltaW4mI3hh");
    cases.push_back ({ "unfinished character reference at the end", found.getMemoryBlock(), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "unfinished character reference in a value", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"0.1&#x")), false, 0, 0, 0, 0, nullptr });
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    cases.push_back ({ "nesting far beyond any state", frame (xmlFor (deep)), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "mismatched end tag", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"0.1\"></Param>")), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "repeated attribute", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"0.1\" value=\"0.2\"/>")), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "reference to an undeclared entity", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"&zero;\"/>")), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "character reference to U+0000", frame (xmlFor ("<PARAM id=\"Pitch\" value=\"0.1&#0;\"/>")), false, 0, 0, 0, 0, nullptr });
    cases.push_back ({ "document type declaration", frame ("<!DOCTYPE Vantor [<!ENTITY v \"0.1\">]>" + xmlFor ("<PARAM id=\"Pitch\" value=\"&v;\"/>")), false,
                       0, 0, 0, 0, nullptr });
    // Exponents beyond the framework's int: undefined behaviour in its number
    // reader (found by the fuzzer). Clamped like any other value.
    cases.push_back ({ "exponents of ten digits and more",
                       frame (xmlFor ("<PARAM id=\"Mode\" value=\"-3e9761581421\"/><PARAM id=\"Pitch\" value=\"2e+00012345678901\"/>"
                                      "<PARAM id=\"Timing\" value=\"5e-99999999999\"/>")),
                       true, 0.0f, 0.0f, 1.0f, dph, nullptr });
    cases.push_back ({ "references resolved in IDs and values",
                       frame (xmlFor ("<PARAM id=\"Pi&#116;ch\" value=\"0&#x2E;5\"/><PARAM id=\"Mode\" value=\"&#48;\"/>")), true, 0.0f, dt, 0.5f, dph,
                       nullptr });
    cases.push_back ({ "single quotes, spaces, text, CDATA and trailing text",
                       frame (xmlFor ("<PARAM id = 'Pitch' value='0.1' >t&amp;<![CDATA[<x>]]></PARAM >") + " tail"), true, dm, dt, 0.1f, dph, nullptr });

    for (auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        VantorixAudioProcessor p;
        dirty (p);
        const auto before = save (p);
        StateBlock::Values plain;
        for (int i = 0; i < 4; ++i)
            plain[(size_t) i] = value (p, i);
        p.setStateInformation (k.block.getData(), (int) k.block.getSize());
        EXPECT_TRUE (engineWasReset (p));

        // The plain reader the other bindings use ends where the processor's
        // restore ends, to the bit.
        EXPECT_EQ (StateBlock::read (k.block.getData(), k.block.getSize(), plain), k.restored);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (plain[(size_t) i], value (p, i)) << ParameterModel::ids[i];

        if (k.restored)
        {
            EXPECT_FLOAT_EQ (value (p, 0), k.mode);
            EXPECT_FLOAT_EQ (value (p, 1), k.timing);
            EXPECT_FLOAT_EQ (value (p, 2), k.pitch);
            EXPECT_FLOAT_EQ (value (p, 3), k.phase);
            if (k.nextSave != nullptr)
            {
                EXPECT_EQ (textOf (save (p)), k.nextSave);
            }
        }
        else
        {
            EXPECT_EQ (save (p), before);
        }
    }
}

// Whatever else a host's block holds comes back in the next save as the
// framework's value tree wrote it back in every release so far: elements
// and attributes in their order, the root's letter case, markup and
// non-ASCII characters escaped, text between elements dropped. The blocks
// name each parameter at a value it holds, so the framework's tree, read
// and written back, is the whole expectation.
TEST (StateRestore, WhatElseABlockHoldsComesBackAsTheFrameworkWroteIt)
{
    const std::string params = "<PARAM id=\"Mode\" value=\"0.0\"/><PARAM id=\"Phase\" value=\"1.0\"/>"
                               "<PARAM id=\"Pitch\" value=\"0.5\"/><PARAM id=\"Timing\" value=\"0.25\"/>";
    const std::string blocks[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantor note=\"a&amp;b &lt;c&gt; &quot;d&quot; Tr\xc3\xa4ger &#x1F3B8;&#10;\">"
        "<Extra x='1' y=\"&#9;\"><Deep/><Deeper><Deepest z=\"\"/></Deeper></Extra>" +
            params + "<Tail/></Vantor>",
        "<VANTOR><!-- kept out --><PARAM value=\"0.0\" id=\"Mode\" colour=\"blue\">text<![CDATA[<x>]]></PARAM>"
        "<PARAM id=\"Phase\" value=\"1.0\"/><PARAM id=\"Pitch\" value=\"0.50\"/><PARAM id=\"Timing\" value=\"2.5e-1\"/></VANTOR>",
        xmlFor (params + "<PARAM id=\"pitch\" value=\"0.9\"/><X/>"),
    };
    for (const auto& text : blocks)
    {
        SCOPED_TRACE (text);
        VantorixAudioProcessor p;
        const auto block = frame (text);
        ASSERT_EQ (p.restoreState (block.getData(), (int) block.getSize()), "");

        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (xml, nullptr);
        juce::MemoryBlock expected;
        juce::AudioProcessor::copyXmlToBinary (*juce::ValueTree::fromXml (*xml).createXml(), expected);
        EXPECT_EQ (textOf (save (p)), textOf (expected));
    }
}

// A block taken is saved so that it is taken again, to the same values,
// even where keeping it whole would pass the reader's bounds: a parameter's
// element with the most attributes the reader takes, and no value yet; a
// control character the reader takes as it stands but not as the
// reference the writer makes of it (found by the fuzzer).
TEST (StateRestore, ASaveOfATakenBlockIsTakenAgain)
{
    std::string crowded = "<PARAM id=\"Pitch\"";
    for (size_t i = 1; i < StateXml::maxAttributes; ++i)
        crowded += " a" + std::to_string (i) + "=\"\"";
    crowded += "/>";
    for (const auto& children :
         { crowded, std::string ("<PARAM id=\"Phase\" value=\"1.\x10\"/>"), std::string ("<PARAM id=\"Timing\" value=\"0.5\" note=\"&lt;&#233;\"/>") })
    {
        SCOPED_TRACE (children);
        VantorixAudioProcessor first, second;
        const auto block = frame (xmlFor (children));
        ASSERT_EQ (first.restoreState (block.getData(), (int) block.getSize()), "");
        const auto saved = save (first);
        EXPECT_EQ (second.restoreState (saved.getData(), (int) saved.getSize()), "") << textOf (saved);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (value (second, i), value (first, i)) << ParameterModel::ids[i];
    }
}

// The plain writer the other bindings use writes the processor's block, byte
// for byte, for every value each parameter can hold.
TEST (StateSave, PlainWriterWritesTheProcessorsBlock)
{
    VantorixAudioProcessor p;
    for (int k = 0; k <= 10000; ++k)
    {
        StateBlock::Values values;
        for (int i = 0; i < 4; ++i)
        {
            // Each parameter walks the grid at its own stride.
            values[(size_t) i] = ParameterModel::snap ((float) ((k * (2 * i + 1)) % 10001) / 10000.0f);
            p.getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);
        }
        const auto expected = save (p);
        const auto written = StateBlock::write (values);
        ASSERT_EQ (std::string (written.begin(), written.end()), std::string ((const char*) expected.getData(), expected.getSize())) << "step " << k;
    }
}

TEST (StateRestore, HandlerRunsOnlyForChangedValuesAndReachesTheEngine)
{
    CountingProcessor p;
    for (auto& c : p.calls)
        c = 0;
    auto b = frame (xmlFor ("<PARAM id=\"Mode\" value=\"1.0\"/><PARAM id=\"Timing\" value=\"0.5\"/>"
                            "<PARAM id=\"Pitch\" value=\"0.3999999761581421\"/><PARAM id=\"Phase\" value=\"0\"/>"));
    p.setStateInformation (b.getData(), (int) b.getSize());
    EXPECT_EQ (p.calls[0], 0);
    EXPECT_EQ (p.calls[1], 1);
    EXPECT_EQ (p.calls[2], 0);
    EXPECT_EQ (p.calls[3], 1);
    p.applyPendingChanges();
    EXPECT_EQ (p.getController().settings().timingDelaySamples, 720);
    EXPECT_FALSE (p.getController().settings().invert);
}

TEST (StateRestore, RoundTripIntoAFreshInstance)
{
    VantorixAudioProcessor a;
    a.getParameters()[0]->setValueNotifyingHost (0.4f);
    a.getParameters()[1]->setValueNotifyingHost (0.7f);
    a.getParameters()[3]->setValueNotifyingHost (0.0f);
    const auto saved = save (a);

    VantorixAudioProcessor b;
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (value (a, i), value (b, i)) << i;
    EXPECT_EQ (save (b), saved);
}

TEST (StateRestore, GarbageNeverCrashes)
{
    VantorixAudioProcessor p;
    const auto before = save (p);
    tsig::Lcg g (4);
    for (int round = 0; round < 300; ++round)
    {
        auto b = before;
        const int flips = 1 + (int) (g.next() % 8);
        for (int f = 0; f < flips; ++f)
            ((uint8_t*) b.getData())[g.next() % b.getSize()] = (uint8_t) g.next();
        const int size = (int) (g.next() % (b.getSize() + 1));
        p.setStateInformation (b.getData(), size);
        for (int i = 0; i < 4; ++i)
        {
            const float v = value (p, i);
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
        }
    }
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (nullptr, 100);
}

TEST (StateRestore, ParametersTheBlockDoesNotNameSurviveTheNextRoundTrip)
{
    VantorixAudioProcessor p;
    p.getParameters()[0]->setValueNotifyingHost (0.0f); // Mode away from its default
    auto partial = frame (xmlFor ("<PARAM id=\"Timing\" value=\"0.5\"/>"));
    p.setStateInformation (partial.getData(), (int) partial.getSize());
    const auto saved = save (p);
    EXPECT_NE (textOf (saved).find ("<PARAM id=\"Mode\" value=\"0.0\"/>"), std::string::npos);

    VantorixAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (value (fresh, 0), 0.0f);
    EXPECT_EQ (value (fresh, 1), 0.5f);
}

// Vantor Stereo's block: its own element with all seven, read back to the
// bit; Vantor's block sets the four the two share and puts Stereo's own back
// to their defaults; Vantor refuses Stereo's block, and Stereo any other.
TEST (StereoState, OwnBlockVantorsBlockAndRefusals)
{
    namespace pm = ParameterModel;
    std::array<float, pm::stereoCount> set {};
    for (int i = 0; i < pm::stereoCount; ++i)
        set[(size_t) i] = pm::snap (0.1f * (float) (i + 1));
    const auto own = StateBlock::write (set.data(), StateBlock::stereo);
    const std::string text (own.data() + 8);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VantorStereo><PARAM id=\"Double\"", 0), 0u) << text;

    std::array<float, pm::stereoCount> back {};
    ASSERT_TRUE (StateBlock::read (own.data(), own.size(), back.data(), StateBlock::stereo));
    EXPECT_EQ (back, set);

    StateBlock::Values vantor { 0.0f, 0.5f, 0.25f, 0.0f };
    const auto theirs = StateBlock::write (vantor);
    auto fromVantor = set;
    ASSERT_TRUE (StateBlock::read (theirs.data(), theirs.size(), fromVantor.data(), StateBlock::stereo));
    for (int i = 0; i < pm::stereoCount; ++i)
        EXPECT_EQ (fromVantor[(size_t) i], i < pm::count ? vantor[(size_t) i] : pm::snap (pm::defaults[i])) << pm::ids[i];

    std::string why;
    auto untouched = vantor;
    EXPECT_FALSE (StateBlock::read (own.data(), own.size(), untouched, &why));
    EXPECT_EQ (why, "it holds the state of another plug-in");
    EXPECT_EQ (untouched, vantor);
    const auto other = StateBlock::write (set.data(), StateBlock::Format { "Doubler", pm::stereoCount });
    auto kept = set;
    EXPECT_FALSE (StateBlock::read (other.data(), other.size(), kept.data(), StateBlock::stereo, &why));
    EXPECT_EQ (kept, set);
}

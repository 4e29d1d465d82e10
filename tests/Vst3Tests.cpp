// Vantor's own VST3 binding in a host of the tests' own: what the first
// release's users saved still opens and is written back byte for byte, hosts
// see the same IDs, parameters, texts and program, a file renders as the
// renderer renders it, and changes take effect at their sample offsets.
//
// The fixtures in fixtures/vst3 were saved by the framework's VST3 build of
// 0.1.1 in Ardour 7 (Mode 0.6667, Timing 0.5833, Pitch 0, Phase 0; Bypass
// off, and on): the session file, and the component's state from each.

#include <gtest/gtest.h>

#include <regex>

#include "PanLaw.h"
#include "ParameterModel.h"
#include "PluginProcessor.h"
#include "StereoAnchors.h"
#include "TestSignals.h"
#include "TestWav.h"
#include "Vst3TestHost.h"

using namespace vst3host;

namespace
{
juce::File fixture (const char* name) { return juce::File (VANTOR_TEST_SOURCE_DIR).getChildFile ("fixtures/vst3").getChildFile (name); }

std::vector<char> bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    EXPECT_TRUE (f.loadFileAsData (b)) << f.getFullPathName();
    return { (const char*) b.getData(), (const char*) b.getData() + b.getSize() };
}

// The settings both fixtures hold, as the host set them.
const double savedValues[] = { 0.6667, 0.5833, 0.0, 0.0 };

// The parameter IDs the framework's build gave hosts, in its order, as
// Ardour stored them.
std::vector<Vst::ParamID> storedIds()
{
    const auto session = fixture ("framework-session.ardour").loadFileAsString().toStdString();
    std::vector<Vst::ParamID> ids;
    const std::regex port ("<Port id=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator (session.begin(), session.end(), port); it != std::sregex_iterator(); ++it)
        ids.push_back ((Vst::ParamID) std::stoul ((*it)[1]));
    return ids;
}

std::string hex (const TUID id)
{
    std::string s;
    char digits[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (digits, sizeof digits, "%02X", (unsigned char) id[i]);
        s += digits;
    }
    return s;
}
} // namespace

// Each saved state opens with its settings and bypass, and a plug-in set to
// the same values writes the very same bytes, whichever way the values came.
TEST (Vst3State, TheFrameworksStatesOpenAndAreWrittenByteForByte)
{
    const auto ids = storedIds();
    ASSERT_EQ (ids.size(), 5u);
    for (const auto& [file, bypassed] : { std::pair { "framework-state.bin", false }, std::pair { "framework-state-bypassed.bin", true } })
    {
        SCOPED_TRACE (file);
        const auto saved = bytesOf (fixture (file));

        Plugin loaded;
        Bytes in;
        in.data = saved;
        ASSERT_EQ (loaded.component->setState (&in), kResultOk);
        EXPECT_EQ (loaded.state(), saved);
        in.position = 0;
        ASSERT_EQ (loaded.controller->setComponentState (&in), kResultOk);
        for (int i = 0; i < ParameterModel::count; ++i)
            EXPECT_EQ ((float) loaded.controller->getParamNormalized (ids[(size_t) i]), ParameterModel::snap ((float) savedValues[i])) << i;
        EXPECT_EQ (loaded.controller->getParamNormalized (ids[4]), bypassed ? 1.0 : 0.0);

        Plugin set;
        Changes changes;
        for (int i = 0; i < ParameterModel::count; ++i)
            changes.add (ids[(size_t) i], 0, savedValues[i]);
        changes.add (ids[4], 0, bypassed ? 1.0 : 0.0);
        set.process (nullptr, nullptr, 0, &changes);
        EXPECT_EQ (set.state(), saved);
    }
}

// A state that is not Vantor's is refused, and the plug-in keeps its own.
TEST (Vst3State, WhatIsNotAStateChangesNothing)
{
    const auto saved = bytesOf (fixture ("framework-state-bypassed.bin"));
    Plugin p;
    Bytes good;
    good.data = saved;
    ASSERT_EQ (p.component->setState (&good), kResultOk);
    // Cut inside the block; private data larger than the whole; not a state;
    // nothing.
    auto oversized = saved;
    oversized[oversized.size() - 15 - 1] = (char) 0x7f;
    const std::vector<std::vector<char>> bad = {
        { saved.begin(), saved.begin() + 100 }, oversized, { 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' }, {}
    };
    for (const auto& b : bad)
    {
        Bytes in;
        in.data = b;
        EXPECT_NE (p.component->setState (&in), kResultOk) << b.size();
        in.position = 0;
        EXPECT_NE (p.controller->setComponentState (&in), kResultOk) << b.size();
        EXPECT_EQ (p.state(), saved) << b.size();
    }
}

// What a host lists and shows: the classes under their first IDs, the
// parameters with the IDs hosts stored and the processor's names, steps,
// defaults and texts, Bypass as the host's bypass, one program, one mono
// bus each way, no latency, a tail of 100 ms.
TEST (Vst3Binding, WhatAHostSees)
{
    Plugin p;
    const auto session = fixture ("framework-session.ardour").loadFileAsString();
    ASSERT_EQ (p.factory->countClasses(), 4);
    PClassInfo component {}, controller {};
    ASSERT_EQ (p.factory->getClassInfo (0, &component), kResultOk);
    ASSERT_EQ (p.factory->getClassInfo (1, &controller), kResultOk);
    EXPECT_TRUE (session.contains (juce::String ("unique-id=\"" + hex (component.cid) + "\""))) << hex (component.cid);
    EXPECT_STREQ (component.category, kVstAudioEffectClass);
    EXPECT_STREQ (controller.category, kVstComponentControllerClass);
    EXPECT_STREQ (component.name, "Vantor");
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (p.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
    PClassInfo2 info2 {};
    ASSERT_EQ (factory2->getClassInfo2 (0, &info2), kResultOk);
    EXPECT_STREQ (info2.subCategories, "Fx|Delay");
    EXPECT_STREQ (info2.vendor, "Quillfen Audio");

    VantorixAudioProcessor processor;
    const auto ids = storedIds();
    ASSERT_EQ (p.controller->getParameterCount(), 5);
    for (int i = 0; i < 5; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (p.controller->getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (info.id, ids[(size_t) i]) << i;
        EXPECT_TRUE ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0);
        if (i == 4)
        {
            EXPECT_EQ (utf8 (info.title), "Bypass");
            EXPECT_TRUE ((info.flags & Vst::ParameterInfo::kIsBypass) != 0);
            EXPECT_EQ (info.stepCount, 1);
            Vst::String128 text;
            ASSERT_EQ (p.controller->getParamStringByValue (info.id, 1.0, text), kResultOk);
            EXPECT_EQ (utf8 (text), "On");
            continue;
        }
        auto* param = processor.getParameters()[i];
        SCOPED_TRACE (param->getName (100));
        EXPECT_EQ (juce::String (utf8 (info.title)), param->getName (128));
        EXPECT_EQ (info.stepCount, param->isDiscrete() ? param->getNumSteps() - 1 : 0);
        EXPECT_EQ (info.defaultNormalizedValue, (double) param->getDefaultValue());
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsBypass, 0);
        for (int step = 0; step <= 8; ++step)
        {
            const double value = step / 8.0;
            Vst::String128 text;
            ASSERT_EQ (p.controller->getParamStringByValue (info.id, value, text), kResultOk);
            EXPECT_EQ (juce::String (utf8 (text)), param->getText ((float) value, 128));
            Vst::ParamValue back = -1;
            ASSERT_EQ (p.controller->getParamValueByString (info.id, text, back), kResultOk);
            EXPECT_EQ ((float) back, param->getValueForText (utf8 (text)));
        }
    }

    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (p.controller->queryInterface (Vst::IUnitInfo::iid, (void**) &units), kResultOk);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListCount(), 1);
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 program;
    ASSERT_EQ (units->getProgramName (list.id, 0, program), kResultTrue);
    EXPECT_EQ (juce::String (utf8 (program)), processor.getProgramName (0));
    units->release();

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::BusInfo bus {};
        ASSERT_EQ (p.component->getBusCount (Vst::kAudio, direction), 1);
        ASSERT_EQ (p.component->getBusInfo (Vst::kAudio, direction, 0, bus), kResultOk);
        EXPECT_EQ (bus.channelCount, 1);
    }
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;
    EXPECT_EQ (p.processor->setBusArrangements (&mono, 1, &mono, 1), kResultTrue);
    EXPECT_NE (p.processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_NE (p.processor->canProcessSampleSize (Vst::kSample64), kResultTrue);
    EXPECT_EQ (p.processor->getLatencySamples(), 0u);
    EXPECT_EQ (p.processor->getTailSamples(), 4800u);

    // Both halves answer for the base every host built on the SDK asks for;
    // the component asks only for the transport state of the context.
    for (FUnknown* half : { static_cast<FUnknown*> (p.component), static_cast<FUnknown*> (p.controller) })
    {
        IPluginBase* base = nullptr;
        ASSERT_EQ (half->queryInterface (IPluginBase::iid, (void**) &base), kResultOk);
        base->release();
    }
    Vst::IProcessContextRequirements* requirements = nullptr;
    ASSERT_EQ (p.component->queryInterface (Vst::IProcessContextRequirements::iid, (void**) &requirements), kResultOk);
    EXPECT_EQ (requirements->getProcessContextRequirements(), (uint32) Vst::IProcessContextRequirements::kNeedTransportState);
    requirements->release();
}

// A typed text that names no value is refused; one that does gives the
// value it names.
TEST (Vst3Binding, TextsThatNameNoValueAreRefused)
{
    struct Case
    {
        int index; // 4 is Bypass
        const char* text;
        bool taken;
        double value;
    };
    const Case cases[] = {
        { ParameterModel::timing, "", false, 0 },
        { ParameterModel::timing, "abc", false, 0 },
        { ParameterModel::pitch, "nan", false, 0 },
        { ParameterModel::phase, "16", false, 0 },
        { ParameterModel::mode, "2.5", false, 0 },
        { 4, "maybe", false, 0 },
        { 4, "2", false, 0 },
        { ParameterModel::timing, "25 ms", true, 0.5 },
        { ParameterModel::mode, "1", true, 0 },
        { ParameterModel::phase, "Inverted", true, 1 },
        { 4, "On", true, 1 },
        { 4, "0", true, 0 },
    };
    Plugin p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " '" + c.text + "'");
        Vst::String128 text {};
        for (size_t i = 0; c.text[i] != 0; ++i)
            text[i] = (Vst::TChar) c.text[i];
        Vst::ParamValue value = -1;
        EXPECT_EQ (p.controller->getParamValueByString (storedIds()[(size_t) c.index], text, value) == kResultOk, c.taken);
        EXPECT_NEAR (value, c.taken ? c.value : -1.0, 1e-6);
    }
}

// The halves talk in values, through messages the host makes and may hold
// back: a value set on the controller reaches the component's state when
// the host delivers it, as it would had a block carried it.
TEST (Vst3Binding, TheHalvesTalkInValuesThroughTheHost)
{
    HostApplication app;
    Plugin p (48000, 512, &app), expected (48000, 512, &app);
    Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
    ASSERT_EQ (p.component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint), kResultOk);
    ASSERT_EQ (p.controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint), kResultOk);
    Proxy toComponent, toController;
    toComponent.to = componentPoint;
    toController.to = controllerPoint;
    ASSERT_EQ (controllerPoint->connect (&toComponent), kResultOk);
    ASSERT_EQ (componentPoint->connect (&toController), kResultOk);

    const auto before = p.state();
    const auto timing = storedIds()[ParameterModel::timing];
    ASSERT_EQ (p.controller->setParamNormalized (timing, 0.7), kResultOk);
    EXPECT_EQ (p.state(), before);
    ASSERT_EQ (toComponent.held.size(), 1u);
    toComponent.deliver();
    Changes change;
    change.add (timing, 0, 0.7);
    expected.process (nullptr, nullptr, 0, &change);
    EXPECT_EQ (p.state(), expected.state());
    EXPECT_TRUE (toController.held.empty());

    controllerPoint->disconnect (&toComponent);
    componentPoint->disconnect (&toController);
    componentPoint->release();
    controllerPoint->release();
}

// The output is flagged silent exactly when it is (nothing reaches -200 dB
// of full scale): soon after the double of the last sound has died away, and
// never while it sounds.
TEST (Vst3Binding, SilenceFlagsTellTheTruth)
{
    Plugin p;
    auto sound = tsig::noise (4800, 0.5f, 9);
    for (size_t at = 0; at < sound.size(); at += 480)
    {
        std::vector<float> out (480);
        p.process (sound.data() + at, out.data(), 480);
    }
    bool everSilent = false;
    for (int block = 0; block < 100; ++block)
    {
        std::vector<float> in (480, 0.0f), out (480, 1.0f);
        const auto flags = p.process (in.data(), out.data(), 480);
        const bool silent = std::all_of (out.begin(), out.end(), [] (float v) { return std::fabs (v) < 1e-10f; });
        ASSERT_EQ ((flags & 1) != 0, silent) << block;
        everSilent = everSilent || silent;
    }
    EXPECT_TRUE (everSilent);
}

// A file through the VST3 in the renderer's blocks is the renderer's double.
using Vst3File = twav::FolderTest;

TEST_F (Vst3File, ProcessesAFileAsTheRendererDoes)
{
    const auto dry = tsig::pluckedPhrase (44100, 3.0);
    const auto rendered = this->rendered (VANTOR_RENDER, dry, 44100.0, { "--mode", "2", "--timing-ms", "22" });
    ASSERT_GT (rendered.getNumSamples(), 0);

    Plugin vst3 (44100);
    Changes settings;
    settings.add (storedIds()[0], 0, ParameterModel::valueOfUnits (ParameterModel::mode, 2));
    settings.add (storedIds()[1], 0, ParameterModel::valueOfUnits (ParameterModel::timing, 22));
    vst3.process (nullptr, nullptr, 0, &settings);
    std::vector<float> wet (dry.size());
    for (size_t at = 0; at < wet.size(); at += 512)
        vst3.process (dry.data() + at, wet.data() + at, (int32) std::min<size_t> (512, wet.size() - at));
    ASSERT_EQ ((int) wet.size(), rendered.getNumSamples());
    EXPECT_EQ (std::memcmp (wet.data(), rendered.getReadPointer (0), wet.size() * sizeof (float)), 0);
}

// A change takes effect at its sample offset: the processor, run in the same
// pieces with the values set between them, gives the same samples. While
// Bypass is on the input passes untouched and the engine rests.
TEST (Vst3Binding, ChangesTakeEffectAtTheirSampleOffsets)
{
    const auto dry = tsig::pluckedPhrase (48000, 1.0);
    const auto ids = storedIds();
    struct Change
    {
        uint32_t block;
        int32 offset;
        int index; // 4 is Bypass
        double value;
    };
    // Pitch 0 throughout: the drift's random numbers depend on how many
    // engines each binary made before, which differs between the two.
    const std::vector<Change> changes = {
        { 0, 0, ParameterModel::pitch, 0.0 },
        { 3, 100, ParameterModel::phase, 0.0 },
        { 3, 100, ParameterModel::timing, 0.7 },
        { 5, 511, ParameterModel::mode, 0.6667 },
        { 9, 0, ParameterModel::phase, 1.0 },
        { 12, 200, 4, 1.0 },
        { 15, 0, 4, 0.0 },
        { 20, 256, ParameterModel::mode, 1.0 },
        { 20, 300, ParameterModel::timing, 0.2 },
        { 40, 37, ParameterModel::phase, 0.0 },
    };
    Plugin vst3;
    VantorixAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000, 512);
    processor.prepareToPlay (48000, 512);
    auto expected = dry;
    bool bypassed = false;
    juce::MidiBuffer midi;
    auto run = [&] (float* at, int n) {
        if (bypassed)
            return;
        juce::AudioBuffer<float> b (&at, 1, n);
        processor.processBlock (b, midi);
    };
    std::vector<float> wet (dry.size());
    for (uint32_t block = 0; block * 512 < dry.size(); ++block)
    {
        const uint32_t start = block * 512, n = (uint32_t) std::min<size_t> (512, dry.size() - start);
        Changes events;
        int32 done = 0;
        for (const auto& c : changes)
            if (c.block == block)
            {
                events.add (ids[(size_t) c.index], c.offset, c.value);
                if (c.offset > done)
                    run (expected.data() + start + done, c.offset - done);
                done = std::max (done, c.offset);
                if (c.index == 4)
                    bypassed = c.value >= 0.5;
                else
                    processor.getParameters()[c.index]->setValueNotifyingHost ((float) c.value);
            }
        run (expected.data() + start + done, (int) n - done);
        vst3.process (dry.data() + start, wet.data() + start, (int32) n, &events);
    }
    size_t first = 0;
    while (first < wet.size() && wet[first] == expected[first])
        ++first;
    EXPECT_EQ (first, wet.size()) << (first < wet.size() ? wet[first] : 0.0f) << " vs " << (first < wet.size() ? expected[first] : 0.0f) << " dry "
                                  << (first < wet.size() ? dry[first] : 0.0f);
    EXPECT_EQ (std::memcmp (wet.data() + 12 * 512 + 200, dry.data() + 12 * 512 + 200, (3 * 512 - 200) * sizeof (float)), 0);
}

// Vantor Stereo, the module's second plug-in: its classes and buses, its
// seven parameters and Bypass, the anchors its sound is held to, its bypass
// (the take on both sides), and its state beside Vantor's.
TEST (Vst3Binding, VantorStereoIsTheTakeAndItsDouble)
{
    namespace pm = ParameterModel;
    const auto& plugin = Vst3::stereo;
    Plugin stereo (48000, 512, nullptr, plugin);
    ASSERT_NE (stereo.processor, nullptr);
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (stereo.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
    PClassInfo2 component {}, controller {};
    ASSERT_EQ (factory2->getClassInfo2 (2, &component), kResultOk);
    ASSERT_EQ (factory2->getClassInfo2 (3, &controller), kResultOk);
    EXPECT_EQ (std::memcmp (component.cid, plugin.componentId, sizeof (TUID)), 0);
    EXPECT_EQ (std::memcmp (controller.cid, plugin.controllerId, sizeof (TUID)), 0);
    EXPECT_STREQ (component.name, "Vantor Stereo");
    EXPECT_STREQ (component.subCategories, "Fx|Delay|Stereo");
    EXPECT_STREQ (component.category, kVstAudioEffectClass);
    EXPECT_STREQ (controller.category, kVstComponentControllerClass);

    Vst::BusInfo in {}, out {};
    ASSERT_EQ (stereo.component->getBusInfo (Vst::kAudio, Vst::kInput, 0, in), kResultOk);
    ASSERT_EQ (stereo.component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, out), kResultOk);
    EXPECT_EQ (in.channelCount, 1);
    EXPECT_EQ (out.channelCount, 2);
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, both = Vst::SpeakerArr::kStereo;
    EXPECT_EQ (stereo.processor->setBusArrangements (&mono, 1, &both, 1), kResultTrue);
    EXPECT_NE (stereo.processor->setBusArrangements (&mono, 1, &mono, 1), kResultTrue);
    Vst::SpeakerArrangement arrangement = 0;
    ASSERT_EQ (stereo.processor->getBusArrangement (Vst::kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ (arrangement, Vst::SpeakerArr::kStereo);
    EXPECT_EQ (stereo.processor->getTailSamples(), 4800u);

    ASSERT_EQ (stereo.controller->getParameterCount(), pm::stereoCount + 1);
    Vst::ParameterInfo voices {}, bypass {};
    ASSERT_EQ (stereo.controller->getParameterInfo (pm::voices, voices), kResultOk);
    ASSERT_EQ (stereo.controller->getParameterInfo (pm::stereoCount, bypass), kResultOk);
    EXPECT_EQ (utf8 (voices.title), "Voices");
    EXPECT_EQ (voices.stepCount, 1);
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
    Vst::String128 text;
    ASSERT_EQ (stereo.controller->getParamStringByValue (voices.id, 1.0, text), kResultOk);
    EXPECT_EQ (utf8 (text), "Trio");
    ASSERT_EQ (stereo.controller->getParamStringByValue (plugin.idOf (pm::doubleLevel), 0.0, text), kResultOk);
    EXPECT_EQ (utf8 (text), "off");

    const auto x = tsig::pluckedPhrase (48000, 1.0);
    auto run = [&] (Plugin& p, Changes& first) {
        std::vector<float> left (x.size()), right (x.size());
        for (size_t at = 0; at < x.size(); at += 512)
        {
            Changes none;
            p.process (x.data() + at, left.data() + at, (int32) std::min<size_t> (512, x.size() - at), at == 0 ? &first : &none, right.data() + at);
        }
        return std::make_pair (left, right);
    };
    auto changes = [&] (std::initializer_list<std::pair<int, double>> units) {
        Changes c;
        for (const auto& [index, value] : units)
            c.add (plugin.idOf (index), 0, index == plugin.bypassIndex() ? value : pm::valueOfUnits (index, value));
        return c;
    };

    auto defaults = changes ({});
    const auto [left, right] = run (stereo, defaults);
    EXPECT_TRUE (left == x);
    EXPECT_NE (anchors::vantorSeedOf (x, right, 48000.0, 512), 0u) << "the right is no Vantor double";

    Plugin narrow (48000, 512, nullptr, plugin), off (48000, 512, nullptr, plugin), bypassed (48000, 512, nullptr, plugin);
    auto noWidth = changes ({ { pm::width, 0 } });
    const auto [narrowLeft, narrowRight] = run (narrow, noWidth);
    EXPECT_TRUE (narrowLeft == narrowRight);
    auto trioWithoutDouble = changes ({ { pm::voices, 1 }, { pm::doubleLevel, pm::unitsMin[pm::doubleLevel] } });
    const auto [offLeft, offRight] = run (off, trioWithoutDouble);
    const float centre = panGains (0.0f).left;
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE (offLeft[i] == x[i] * centre && offRight[i] == x[i] * centre) << i;
    auto bypassOn = changes ({ { plugin.bypassIndex(), 1 } });
    const auto [bypassLeft, bypassRight] = run (bypassed, bypassOn);
    EXPECT_TRUE (bypassLeft == x && bypassRight == x);

    // Its state names it, and keeps the bypass; Vantor's state sets the four
    // the two share and leaves the rest at their defaults; Vantor takes no
    // Stereo state.
    const auto saved = off.state();
    EXPECT_NE (std::string (saved.begin(), saved.end()).find ("<VantorStereo>"), std::string::npos);
    Plugin vantor;
    Changes mode;
    mode.add (Vst3::vantor.idOf (pm::mode), 0, pm::valueOfUnits (pm::mode, 3));
    vantor.process (nullptr, nullptr, 0, &mode);
    Bytes fromVantor;
    fromVantor.data = vantor.state();
    ASSERT_EQ (off.component->setState (&fromVantor), kResultOk);
    fromVantor.position = 0;
    ASSERT_EQ (off.controller->setComponentState (&fromVantor), kResultOk);
    EXPECT_EQ (off.controller->getParamNormalized (plugin.idOf (pm::mode)), (double) pm::valueOfUnits (pm::mode, 3));
    EXPECT_EQ (off.controller->getParamNormalized (plugin.idOf (pm::voices)), (double) pm::defaults[pm::voices]);
    EXPECT_EQ (off.controller->getParamNormalized (plugin.idOf (pm::doubleLevel)), (double) pm::snap (pm::defaults[pm::doubleLevel]));
    const auto restored = off.state();
    EXPECT_NE (std::string (restored.begin(), restored.end()).find ("Mode\" value=\"0.6667"), std::string::npos)
        << std::string (restored.begin(), restored.end());
    Bytes stereoState;
    stereoState.data = saved;
    EXPECT_NE (vantor.component->setState (&stereoState), kResultOk) << "Vantor takes no Stereo state";
}

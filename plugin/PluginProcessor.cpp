#include "PluginProcessor.h"

#include <cmath>

#include "NumberText.h"
#include "ParameterModel.h"
#include "PluginSettings.h"
#include "StateBlock.h"
#include "StateXml.h"

VantorixAudioProcessor::VantorixAudioProcessor (EditorMaker makeEditor)
    : juce::AudioProcessor (
          BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true).withOutput ("Output", juce::AudioChannelSet::mono(), true)),
      parameterState (*this, nullptr, StateBlock::rootTag, createParameterLayout (this)), editorMaker (makeEditor)
{
    // The core starts at the defaults; the parameters hold them too.
    PluginSettings::load();
}

VantorixAudioProcessor::~VantorixAudioProcessor() = default;

void VantorixAudioProcessor::prepareToPlay (double sampleRate, int)
{
    core.applyPending();
    core.setRate (sampleRate);
}

void VantorixAudioProcessor::reset() { core.requestReset(); }

void VantorixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < 1)
    {
        core.applyPending();
        return;
    }
    core.process (buffer.getWritePointer (0), buffer.getNumSamples());
}

bool VantorixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == 1 && layouts.getMainOutputChannels() == 1;
}

void VantorixAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    if (parameterIndex < 0 || parameterIndex >= ParameterLabel::count)
        return;

    auto* parameter = getParameters()[parameterIndex];
    if (std::isnan (newValue))
    {
        // A host's NaN is no value: the parameter ignored it and kept the one
        // it had. This listener, registered first, hears last; it tells the
        // others (the editor's knobs, the state tree) the value that stands,
        // so that none of them keeps a NaN or keeps trying to settle one.
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        return;
    }

    // A host's automation arrives as it was sent; the engine runs what the
    // parameter holds, on the grid, as it does after a reload.
    core.stage (parameterIndex, newValue);
}

void VantorixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState takes the state lock and flushes the parameters first.
    const auto state = parameterState.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// A stored value as the framework is to read it. A text that starts with no
// number (a damaged or hand-edited "nan") is 0, and so is saved next time;
// the framework would read NaN.
std::string storedValue (const std::string& text)
{
    double number = 0.0;
    return ParameterModel::leadingNumber (text, number) ? NumberText::bounded (text) : "0";
}

std::unique_ptr<juce::XmlElement> toJuceXml (const XmlNode& node)
{
    // The reader hands over valid UTF-8 only.
    const auto text = [] (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); };

    auto element = std::make_unique<juce::XmlElement> (text (node.tag));
    for (const auto& [key, value] : node.attributes)
        element->setAttribute (juce::Identifier (text (key)), text (key == "value" ? storedValue (value) : value));
    for (const auto& child : node.children)
        element->addChildElement (toJuceXml (child).release());
    return element;
}
} // namespace

void VantorixAudioProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }

std::string VantorixAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // The block comes from the host's project and may hold anything: it is
    // read by Vantor's own bounded reader, never by the framework's XML
    // parser. The framework's XML element only carries the checked tree on to
    // the value tree, so attributes convert exactly as they always did.
    std::string why = "it is empty";
    if (sizeInBytes > 0)
        if (const auto node = StateXml::readBlock (data, (size_t) sizeInBytes, &why))
        {
            why = "it holds the state of another plug-in";
            if (juce::String::fromUTF8 (node->tag.data(), (int) node->tag.size()).equalsIgnoreCase (parameterState.state.getType().toString()))
            {
                auto tree = juce::ValueTree::fromXml (*toJuceXml (*node));
                completeStateTree (tree);
                parameterState.replaceState (tree);
                why.clear();
            }
        }

    // Whatever the block held, the signal state starts afresh; the audio
    // thread carries the reset out at the start of its next block.
    reset();
    return why;
}

void VantorixAudioProcessor::completeStateTree (juce::ValueTree& tree) const
{
    // The framework appends a child for each parameter the restored text does
    // not name, but its flush writes only values changed since the last
    // flush, so such a child would be saved without a value and the next load
    // would put that parameter back to its default. Appending the children
    // here, with the current values and in the framework's (ID) order, keeps
    // the saved text complete.
    juce::StringArray ids;
    for (int i = 0; i < ParameterLabel::count; ++i)
        ids.add (ParameterLabel::get (i));
    ids.sort (false);

    for (const auto& id : ids)
    {
        if (tree.getChildWithProperty ("id", id).isValid())
            continue;

        if (auto* raw = parameterState.getRawParameterValue (id))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", raw->load(), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}

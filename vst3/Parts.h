#pragma once

// The binding's parts as the factory and each other see them.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <vector>

#include "Vst3.h"

namespace Vst3
{
// Each plug-in's two halves, new, with one reference for the caller.
FUnknown* makeVantorComponent();
FUnknown* makeStereoComponent();
FUnknown* makeController (const Plugin& plugin);

// A host's stream, whole, up to a size no state of Vantor's comes near.
bool readAll (IBStream* stream, std::vector<char>& bytes);
bool writeAll (IBStream* stream, const std::vector<char>& bytes);

// A value for the component, 0 to 1, through a message the host made; and
// the value such a message carries for one of the plug-in's parameters or
// its Bypass, false for any other message.
bool sendValue (Vst::IHostApplication* host, Vst::IConnectionPoint* peer, int index, Vst::ParamValue value);
bool readValueMessage (Vst::IMessage* message, const Plugin& plugin, int& index, Vst::ParamValue& value);
} // namespace Vst3

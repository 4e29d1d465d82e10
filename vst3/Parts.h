#pragma once

// The binding's parts as the factory and each other see them.

#include <pluginterfaces/base/ibstream.h>

#include <vector>

#include "Vst3.h"

namespace Vst3
{
FUnknown* makeComponent();
FUnknown* makeController();

// A host's stream, whole, up to a size no state of Vantor's comes near.
bool readAll (IBStream* stream, std::vector<char>& bytes);
bool writeAll (IBStream* stream, const std::vector<char>& bytes);
} // namespace Vst3

#pragma once

// The state block a host keeps in its project, written and read without the
// framework, byte for byte as the framework's processor writes it and with
// the values its restore ends at. The bindings that are not the framework's
// (CLAP, VST3) keep their state in it, so a project moves between formats.

#include <array>
#include <string>
#include <vector>

#include "ParameterModel.h"

namespace StateBlock
{
using Values = std::array<float, ParameterModel::count>;

// The block's one element, named after the plug-in; read in any letter case.
constexpr const char* rootTag = "Vantor";

// The block for a set of parameter values (0 to 1, on the grid).
std::vector<char> write (const Values& values);

// The values a block sets, starting from `current`: a parameter the block
// names takes the value it gives (or its default, where it gives none); any
// other keeps its value. False, with the reason in `why`, for a block that is
// not Vantor's; `current` is then left as it was.
bool read (const void* data, size_t size, Values& current, std::string* why = nullptr);

// A number as the framework's XML writes a value: a float widened to double,
// with up to 20 decimals by its size, trailing zeros dropped.
std::string numberText (double value);
} // namespace StateBlock

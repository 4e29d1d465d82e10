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

// Whose block it is: its one element, named after the plug-in and read in
// any letter case, and how many of the model's parameters it holds.
struct Format
{
    const char* rootTag;
    int count;
};
constexpr Format vantor { "Vantor", ParameterModel::count };
constexpr Format stereo { "VantorStereo", ParameterModel::stereoCount };
constexpr const char* rootTag = vantor.rootTag;

// The block for a set of parameter values (0 to 1, on the grid), the
// format's count of them.
std::vector<char> write (const float* values, const Format& format);
inline std::vector<char> write (const Values& values) { return write (values.data(), vantor); }

// The values a block sets, starting from `current` (the format's count of
// them): a parameter the block names takes the value it gives (or its
// default, where it gives none); any other keeps its value. Vantor Stereo
// also takes Vantor's block: its four set the parameters the two share, and
// Stereo's own go back to their defaults. False, with the reason in `why`,
// for a block of any other plug-in; `current` is then left as it was.
bool read (const void* data, size_t size, float* current, const Format& format, std::string* why = nullptr);
inline bool read (const void* data, size_t size, Values& current, std::string* why = nullptr) { return read (data, size, current.data(), vantor, why); }

// A number as the framework's XML writes a value: a float widened to double,
// with up to 20 decimals by its size, trailing zeros dropped.
std::string numberText (double value);
} // namespace StateBlock

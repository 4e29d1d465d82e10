#pragma once

// The state block a host keeps in its project, written and read without the
// framework, byte for byte as every release wrote it and with the values its
// restore ended at. Every binding keeps its state in it (the framework's
// processor through a Document), so a project moves between formats.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ParameterModel.h"
#include "StateXml.h"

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

// A block as a host gave it, kept from a load to the saves after it, so that
// a save gives back everything the host stored: every element and attribute
// in its order, the root's letter case, and the text of each value that
// still holds, with the values set since written in. The framework's
// processor always kept its state so. Before any load, a save is write().
class Document
{
public:
    explicit Document (const Format& format) : format_ (format) {}

    // Reads a block as read() does, into the format's count of values;
    // false, with the reason, leaves them and the document as they were. A
    // parameter's element without a value gains one.
    bool load (const void* data, size_t size, float* current, std::string* why = nullptr);
    // The block for the values now. A parameter's element takes the value's
    // text where its own no longer reads as the value.
    std::vector<char> save (const float* values);

private:
    Format format_;
    std::optional<XmlNode> root_;
    // Each parameter's element among the root's children: the last that
    // names it.
    std::array<size_t, ParameterModel::stereoCount> element_ {};
};

// A number as the framework's XML writes a value: a float widened to double,
// with up to 20 decimals by its size, trailing zeros dropped.
std::string numberText (double value);
} // namespace StateBlock

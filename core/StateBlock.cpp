#include "StateBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "NumberText.h"
#include "StateXml.h"

namespace StateBlock
{
namespace
{
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Drops the zeros that end a fraction (keeping one after the point) and the
// zeros and plus sign that lead an exponent, as the framework does.
std::string shortened (const std::string& s)
{
    const auto e = s.find_first_of ("eE");
    std::string mantissa = s.substr (0, e), exponent = e == std::string::npos ? "" : s.substr (e + 1);
    if (mantissa.find ('.') != std::string::npos)
    {
        while (mantissa.size() > 2 && mantissa.back() == '0' && mantissa[mantissa.size() - 2] != '.')
            mantissa.pop_back();
        // "1.0" stays; "x.0" with an exponent after it loses nothing more.
    }
    if (e == std::string::npos)
        return mantissa;
    std::string sign;
    size_t at = 0;
    if (at < exponent.size() && exponent[at] == '-')
        sign = "-", ++at;
    if (at < exponent.size() && exponent[at] == '+')
        ++at;
    while (at < exponent.size() && exponent[at] == '0')
        ++at;
    if (at == exponent.size())
        return mantissa;
    return mantissa + "e" + sign + exponent.substr (at);
}

bool lower (const std::string& a, const char* b)
{
    if (a.size() != std::strlen (b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;
    return true;
}
} // namespace

std::string numberText (double value)
{
    char text[64];
    const double magnitude = std::abs (value);
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        std::snprintf (text, sizeof text, "%.15e", value);
        return shortened (text);
    }
    if ((double) (int) value == value)
    {
        std::snprintf (text, sizeof text, "%.1f", value);
        return text;
    }
    int places = 10;
    if (magnitude < 1.0)
        places = magnitude >= 1.0e-1 ? 16 : magnitude >= 1.0e-2 ? 17 : magnitude >= 1.0e-3 ? 18 : magnitude >= 1.0e-4 ? 19 : 20;
    else
        places = magnitude < 1.0e1 ? 15 : magnitude < 1.0e2 ? 14 : magnitude < 1.0e3 ? 13 : magnitude < 1.0e4 ? 12 : magnitude < 1.0e5 ? 11 : 10;
    std::snprintf (text, sizeof text, "%.*f", places, value);
    return shortened (text);
}

namespace
{
// The parameters' indices in ID order, as the framework's table holds them.
std::vector<int> inIdOrder (const Format& format)
{
    std::map<std::string, int> byId;
    for (int i = 0; i < format.count; ++i)
        byId[ParameterModel::ids[i]] = i;
    std::vector<int> order;
    for (const auto& [id, index] : byId)
        order.push_back (index);
    return order;
}

// A stored value's text as it is kept: one that starts with no number (a
// damaged or hand-edited "nan") is 0, since it reads as 0; an exponent past
// any reader's int is cut to what it means.
std::string keptValue (const std::string& text)
{
    double number = 0.0;
    return ParameterModel::leadingNumber (text, number) ? NumberText::bounded (text) : "0";
}

void keepValues (XmlNode& element)
{
    for (auto& [key, value] : element.attributes)
        if (key == "value")
            value = keptValue (value);
    for (auto& child : element.children)
        keepValues (child);
}

const std::string* attribute (const XmlNode& element, const char* name)
{
    for (const auto& [key, text] : element.attributes)
        if (key == name)
            return &text;
    return nullptr;
}

std::vector<char> framed (const std::string& text)
{
    std::vector<char> block (8 + text.size() + 1, '\0');
    const auto length = (uint32_t) text.size();
    for (int i = 0; i < 4; ++i)
    {
        block[(size_t) i] = (char) (StateXml::blockMagic >> (8 * i));
        block[(size_t) (4 + i)] = (char) (length >> (8 * i));
    }
    std::memcpy (block.data() + 8, text.data(), text.size());
    return block;
}

// The values a parsed block sets, as read() says; `reason` is why a block
// that did not parse was refused.
bool takeValues (const std::optional<XmlNode>& root, const std::string& reason, float* current, const Format& format, std::string* why)
{
    const bool own = root && lower (root->tag, format.rootTag);
    const bool vantors = root && ! own && format.count > vantor.count && lower (root->tag, vantor.rootTag);
    if (! own && ! vantors)
    {
        if (why != nullptr)
            *why = root ? "it holds the state of another plug-in" : reason;
        return false;
    }
    const int count = own ? format.count : vantor.count;
    for (int i = count; i < format.count; ++i)
        current[i] = ParameterModel::snap (ParameterModel::defaults[i]);
    // Every child naming a parameter sets it, in order, whatever its tag; a
    // value that starts with no number counts as 0.
    for (const auto& child : root->children)
    {
        const auto* id = attribute (child, "id");
        const int index = id != nullptr ? ParameterModel::indexOf (*id, count) : -1;
        if (index < 0)
            continue;
        double number = 0.0;
        float units = ParameterModel::defaults[index];
        if (const auto* value = attribute (child, "value"))
            units = ParameterModel::leadingNumber (NumberText::bounded (*value), number) ? (float) number : 0.0f;
        current[index] = ParameterModel::snap (units);
    }
    return true;
}

// The tree a block holds, parsed once; `reason` says why there is none.
std::optional<XmlNode> treeOf (const void* data, size_t size, std::string& reason)
{
    reason = "it is empty";
    return size > 0 ? StateXml::readBlock (data, size, &reason) : std::nullopt;
}
} // namespace

std::vector<char> write (const float* values, const Format& format)
{
    std::string text = std::string (declaration) + " <" + format.rootTag + ">";
    for (const int index : inIdOrder (format))
        text += "<PARAM id=\"" + std::string (ParameterModel::ids[index]) + "\" value=\"" + numberText ((double) values[index]) + "\"/>";
    text += "</" + std::string (format.rootTag) + ">";
    return framed (text);
}

bool read (const void* data, size_t size, float* current, const Format& format, std::string* why)
{
    std::string reason;
    const auto root = treeOf (data, size, reason);
    return takeValues (root, reason, current, format, why);
}
bool Document::load (const void* data, size_t size, float* current, std::string* why)
{
    std::string reason;
    auto root = treeOf (data, size, reason);
    std::array<float, ParameterModel::stereoCount> values {};
    std::copy (current, current + format_.count, values.begin());
    if (! takeValues (root, reason, values.data(), format_, why))
        return false;
    std::copy (values.begin(), values.begin() + format_.count, current);

    // Vantor's block read by Vantor Stereo is kept as Stereo's own.
    if (! lower (root->tag, format_.rootTag))
    {
        root_.reset();
        return true;
    }
    keepValues (*root);
    // A parameter no element names gets one, with the value it keeps.
    for (const int index : inIdOrder (format_))
    {
        const auto named = std::any_of (root->children.begin(), root->children.end(), [&] (const XmlNode& child) {
            const auto* id = attribute (child, "id");
            return id != nullptr && *id == ParameterModel::ids[index];
        });
        if (! named)
            root->children.push_back ({ "PARAM", { { "id", ParameterModel::ids[index] }, { "value", numberText ((double) current[index]) } }, {} });
    }
    for (size_t c = 0; c < root->children.size(); ++c)
        if (const auto* id = attribute (root->children[c], "id"))
            if (const int index = ParameterModel::indexOf (*id, format_.count); index >= 0)
                element_[(size_t) index] = c;
    // A parameter's element without a value gains one now, so that a save
    // adds nothing; and a tree only this reader's bounds would refuse when
    // written back (an element past its attribute count, say) is not kept:
    // the saves write the values alone.
    for (int i = 0; i < format_.count; ++i)
        if (auto& e = root->children[element_[(size_t) i]]; attribute (e, "value") == nullptr)
            e.attributes.emplace_back ("value", numberText ((double) current[i]));
    if (StateXml::parse (StateXml::write (*root)))
        root_ = std::move (root);
    else
        root_.reset();
    return true;
}

std::vector<char> Document::save (const float* values)
{
    if (! root_)
        return write (values, format_);
    for (int i = 0; i < format_.count; ++i)
    {
        auto& attributes = root_->children[element_[(size_t) i]].attributes;
        const auto held = std::find_if (attributes.begin(), attributes.end(), [] (const auto& a) { return a.first == "value"; });
        double number = 0.0;
        if (! ParameterModel::leadingNumber (held->second, number) || (float) number != values[i])
            held->second = numberText ((double) values[i]);
    }
    return framed (std::string (declaration) + " " + StateXml::write (*root_));
}
} // namespace StateBlock

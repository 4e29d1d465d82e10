#include "StateBlock.h"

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

std::vector<char> write (const float* values, const Format& format)
{
    // The parameters in ID order, as the framework's table holds them.
    std::map<std::string, int> byId;
    for (int i = 0; i < format.count; ++i)
        byId[ParameterModel::ids[i]] = i;
    std::string text = std::string (declaration) + " <" + format.rootTag + ">";
    for (const auto& [id, index] : byId)
        text += "<PARAM id=\"" + id + "\" value=\"" + numberText ((double) values[index]) + "\"/>";
    text += "</" + std::string (format.rootTag) + ">";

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

bool read (const void* data, size_t size, float* current, const Format& format, std::string* why)
{
    std::string reason = "it is empty";
    const auto root = size > 0 ? StateXml::readBlock (data, size, &reason) : std::nullopt;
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
        const std::string *id = nullptr, *value = nullptr;
        for (const auto& [key, text] : child.attributes)
        {
            if (key == "id" && id == nullptr)
                id = &text;
            if (key == "value" && value == nullptr)
                value = &text;
        }
        const int index = id != nullptr ? ParameterModel::indexOf (*id, count) : -1;
        if (index < 0)
            continue;
        double number = 0.0;
        float units = ParameterModel::defaults[index];
        if (value != nullptr)
            units = ParameterModel::leadingNumber (NumberText::bounded (*value), number) ? (float) number : 0.0f;
        current[index] = ParameterModel::snap (units);
    }
    return true;
}
} // namespace StateBlock

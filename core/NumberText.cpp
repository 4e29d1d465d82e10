/*
 * Scans a number text for an exponent too long for an int reader and replaces it with the zero or
 * infinity it can only mean.
 */
#include "NumberText.h"

std::string NumberText::bounded (const std::string& text)
{
    size_t i = 0;
    const auto at = [&] (size_t k) { return k < text.size() ? text[k] : '\0'; };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    while (at (i) == ' ' || (at (i) >= '\t' && at (i) <= '\r'))
        ++i;
    const bool negative = at (i) == '-';
    if (at (i) == '-' || at (i) == '+')
        ++i;
    bool nonZero = false;
    // Only digits other than zero make the mantissa count as nonzero, so "0.00" stays zero.
    for (; isDigit (at (i)) || at (i) == '.'; ++i)
        nonZero = nonZero || (at (i) != '0' && at (i) != '.');
    if (at (i) != 'e' && at (i) != 'E')
        return text;
    ++i;
    const bool negativeExponent = at (i) == '-';
    if (at (i) == '-' || at (i) == '+')
        ++i;
    // Leading exponent zeros are skipped, so "1e000000000005" counts one digit and is kept.
    while (at (i) == '0')
        ++i;
    size_t digits = 0;
    for (; isDigit (at (i)); ++i)
        ++digits;
    // Nine digits would fit, but the reader adds the mantissa's digit count
    // to the exponent afterwards; eight leave it room.
    if (digits <= 8)
        return text;
    if (! nonZero || negativeExponent)
        return negative ? "-0" : "0";
    return negative ? "-1e999" : "1e999";
}

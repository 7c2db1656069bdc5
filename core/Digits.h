#pragma once

namespace korvane {

// The value of a digit in the base (at most 36; letters in either case), or -1 for a character
// that is no digit of it.
constexpr int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

} // namespace korvane

#pragma once
// Number texts as the window shows them.

#include <cstdint>
#include <string>

namespace core {

// Nearest integer, halves to the even neighbour.
std::int64_t RoundHalfEven(double value);

// The general floating-point format: the shortest form with up to 15 significant digits,
// no exponent for the sizes this program shows, with the given decimal separator.
std::string FormatGeneral(double value, char decimalSeparator);
// A whole number with its digits in groups of three, as Czech writes byte counts:
// 1017828 -> "1 017 828".
std::string GroupedDigits(std::int64_t value);

// The decimal separator of the user's LC_NUMERIC locale ('.' if the locale cannot be read).
char LocaleDecimalSeparator();

}  // namespace core

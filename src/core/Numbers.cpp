#include "core/Numbers.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace core {

std::int64_t RoundHalfEven(double value) {
    // nearbyint rounds by the current mode, which is to-nearest-even unless someone
    // changed it; do it by hand so nothing outside can change our figures.
    const double floor = std::floor(value);
    const double diff = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    if (diff > 0.5 || (diff == 0.5 && (result % 2 != 0))) ++result;
    return result;
}

std::string FormatGeneral(double value, char decimalSeparator) {
    char buffer[64];
    // %.15g drops trailing zeros, as the general format does; our values stay far below
    // the exponent range.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text(buffer);
    // snprintf uses the C locale's point unless the process switched LC_NUMERIC; accept both.
    for (char& c : text)
        if (c == '.' || c == ',') c = decimalSeparator;
    return text;
}

char LocaleDecimalSeparator() {
    // Ask the user's locale without switching the process's own LC_NUMERIC, which would
    // change how every printf in the program formats numbers.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    std::string previous = saved ? saved : "C";
    char separator = '.';
    if (std::setlocale(LC_NUMERIC, "")) {
        const std::lconv* conv = std::localeconv();
        if (conv && conv->decimal_point && std::strlen(conv->decimal_point) == 1)
            separator = conv->decimal_point[0];
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    return separator;
}

}  // namespace core

namespace core {

std::string GroupedDigits(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}

}  // namespace core

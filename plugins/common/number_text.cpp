#include "plugins/common/number_text.h"

#include <cmath>
#include <cstdio>

namespace trevn::kit {
namespace {
constexpr unsigned kMaxDecimals = 30;
}  // namespace

std::string fixed_text(std::int64_t scaled, unsigned decimals) {
    // The magnitude as an unsigned number, so that the lowest value has one too.
    std::uint64_t magnitude =
        scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string digits = std::to_string(magnitude);
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
    return scaled < 0 ? "-" + digits : digits;
}

std::string fixed_text(double value, unsigned decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    char text[400];  // the largest double has 309 digits before the point
    // printf rounds the binary value exactly; a decimal text such as 2.345 lies a little
    // below or above it, so the value is first moved to the nearest whole number of the last
    // place, half away from zero.
    double scale = std::pow(10.0, static_cast<double>(decimals));
    double rounded = std::abs(value) < 1e15 / scale ? std::round(value * scale) / scale : value;
    if (rounded == 0) rounded = 0;  // no "-0.00"
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals), rounded);
    return text;
}

std::string hex_digits(std::uint64_t value, unsigned min_digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (text.size() < min_digits) text.insert(0, min_digits - text.size(), '0');
    return text;
}

}  // namespace trevn::kit

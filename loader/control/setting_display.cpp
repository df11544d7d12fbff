/*
 * Turns a setting's value into text, with the declared type choosing which field is read. Floats
 * that are infinite or NaN are told apart by their raw bits.
 */
#include "loader/control/setting_display.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/formats/key_names.h"

namespace trevn {
namespace {

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kQuietBit = uint64_t{1} << 51;
constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;

// Windows' own words for what is not a number, so that a player sees what the game's
// tools show.
std::string non_finite_text(double number) {
    // The number must not be finite: 0.0 has a zero mantissa too and would come out as inf. With
    // only the quiet bit set in the mantissa, a set sign gives -nan(ind) and a clear one nan.
    const uint64_t bits = std::bit_cast<uint64_t>(number);
    const bool negative = (bits & kSignBit) != 0;
    const uint64_t mantissa = bits & kMantissa;
    std::string word;
    if (mantissa == 0) {
        word = "inf";
    } else if (negative && mantissa == kQuietBit) {
        word = "nan(ind)";  // the NaN that invalid operations give
    } else if ((mantissa & kQuietBit) != 0) {
        word = "nan";
    } else {
        word = "nan(snan)";
    }
    return negative ? "-" + word : word;
}

std::string number_text(double number) {
    if (!std::isfinite(number)) return non_finite_text(number);
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, number);
    return std::string(text, result.ptr);
}

}  // namespace

std::string value_display_text(const SettingDecl& decl, const SettingValue& value) {
    switch (decl.type) {
        case SettingType::Bool:
            return value.integer != 0 ? "true" : "false";
        case SettingType::Int:
            return std::to_string(value.integer);
        case SettingType::Float:
            return number_text(value.number);
        case SettingType::Enum:
            // With three options, 0 to 2 have names, while -1 and 3 give an empty text.
            if (value.integer < 0 || static_cast<uint64_t>(value.integer) >= decl.values.size()) {
                return {};
            }
            return decl.values[static_cast<size_t>(value.integer)].name;
        case SettingType::String:
            return value.text;
        case SettingType::Key:
            return key_chord_text(value.integer);
    }
    return {};
}

}  // namespace trevn

/*
 * Checks whether a value stored in a TOML file equals an entry of a list of retired values. Four
 * helpers build the entries, one for each kind, and the single test parses each stored value from
 * text and looks it up.
 */
#include <limits>

#include <gtest/gtest.h>

#include "core/formats/settings_schema.h"
#include "core/formats/toml_library.h"

namespace {

using trevn::RetiredValue;

// A boolean shares the integer field, as 1 or 0, so the kind has to be compared too: otherwise
// true would match integer 1.
RetiredValue boolean(bool value) {
    return {RetiredValue::Boolean, value ? 1 : 0, 0.0, ""};
}
RetiredValue integer(std::int64_t value) {
    return {RetiredValue::Integer, value, 0.0, ""};
}
RetiredValue number(double value) {
    return {RetiredValue::Float, 0, value, ""};
}
RetiredValue text(std::string value) {
    return {RetiredValue::String, 0, 0.0, std::move(value)};
}

TEST(ValueInList, ComparesByKindAndValue) {
    struct Case {
        const char* value;  // TOML text of the stored value
        std::vector<RetiredValue> list;
        bool expected;
    };
    const std::int64_t big = 9007199254740993;  // 2^53 + 1: not exact as a double
    // Integers and floats match across kinds when their values are equal; the other mixed kinds
    // here do not. NaN equals nothing, itself included, while -0.0 equals 0.0.
    const Case cases[] = {
        {"1", {number(1.0)}, true},
        {"1.0", {integer(1)}, true},
        {"1", {integer(1)}, true},
        {"2", {integer(1), text("2"), integer(2)}, true},
        // Integers compare as integers, so neighbours that share a double differ.
        {"9007199254740993", {integer(big - 1)}, false},
        {"9007199254740993", {integer(big)}, true},
        {"0.5", {text("0.5")}, false},
        {"\"0.5\"", {number(0.5)}, false},
        {"true", {integer(1)}, false},
        {"1", {boolean(true)}, false},
        {"true", {boolean(true)}, true},
        {"false", {boolean(true)}, false},
        {"false", {boolean(false)}, true},
        {"nan", {number(std::numeric_limits<double>::quiet_NaN())}, false},
        {"inf", {number(std::numeric_limits<double>::infinity())}, true},
        {"-0.0", {number(0.0)}, true},
        {"\"Off\"", {text("off")}, false},  // case counts
        {"\"off\"", {text("off")}, true},
        {"\"off\"", {}, false},
        {"[1]", {integer(1)}, false},
        {"{ a = 1 }", {integer(1)}, false},
        {"2024-01-02", {text("2024-01-02")}, false},
    };
    for (const Case& c : cases) {
        // A bare value is no TOML document, so it is given the key k, and get finds it there.
        const toml::table document = toml::parse(std::string("k = ") + c.value);
        EXPECT_EQ(trevn::value_in_list(c.list, *document.get("k")), c.expected) << c.value;
    }
}

}  // namespace

#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn::manager {

enum class JsonKind : std::uint8_t {
    Null = 0,
    Bool = 1,
    Number = 2,
    String = 3,
    Array = 4,
    Object = 5
};

struct JsonMember;

// One JSON value that owns all it holds. Fields that do not belong to the kind stay empty or
// zero.
struct JsonValue {
    JsonKind kind = JsonKind::Null;
    bool boolean = false;
    bool integer = false;  // the number is an exact 64-bit integer, in int_value
    std::int64_t int_value = 0;
    double number = 0.0;  // also set for an integer, converted
    std::string text;     // UTF-8
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in insertion order

    JsonValue() = default;
    JsonValue(std::string&& value);
    JsonValue(const char* value);
    JsonValue(bool value);  // without it, true would become the integer 1
    JsonValue(int value);
    JsonValue(std::optional<std::int64_t> value);  // null when empty
    JsonValue(std::optional<double> value);        // not an integer; null when empty
    // A bare double or 64-bit integer would silently become an int: say which kind is meant
    // by passing an optional.
    JsonValue(double) = delete;
    JsonValue(std::int64_t) = delete;

    static JsonValue array();
    static JsonValue object();

    // The value of the first member with the key; one shared null value when the key is
    // missing or this is not an object.
    const JsonValue& get(std::string_view key) const;
    // The same value, or null when there is none.
    const JsonValue* find(std::string_view key) const;
    JsonValue* find(std::string_view key);
    // For an object: replaces the value of the member with the key where it stands, or adds
    // the member at the end. Answers the stored value.
    JsonValue& set(std::string_view key, JsonValue value);
    // For an array: adds the element at the end and answers it.
    JsonValue& push_back(JsonValue value);
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

}  // namespace trevn::manager

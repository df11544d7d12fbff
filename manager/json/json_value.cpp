/*
 * Makes JSON values of the various kinds and edits arrays and objects in place. Members sit in a
 * plain vector that is scanned from the front, so order is kept and a lookup takes longer as the
 * object grows.
 */
#include "manager/json/json_value.h"

#include <utility>

namespace trevn::manager {

JsonValue::JsonValue(std::string&& value) : kind(JsonKind::String), text(std::move(value)) {}

JsonValue::JsonValue(const char* value) : kind(JsonKind::String), text(value) {}

JsonValue::JsonValue(bool value) : kind(JsonKind::Bool), boolean(value) {}

JsonValue::JsonValue(int value)
    : kind(JsonKind::Number), integer(true), int_value(value), number(value) {}

JsonValue::JsonValue(std::optional<std::int64_t> value) {
    if (!value) return;
    kind = JsonKind::Number;
    integer = true;
    int_value = *value;
    number = static_cast<double>(*value);
}

JsonValue::JsonValue(std::optional<double> value) {
    if (!value) return;
    kind = JsonKind::Number;
    number = *value;
}

JsonValue JsonValue::array() {
    JsonValue value;
    value.kind = JsonKind::Array;
    return value;
}

JsonValue JsonValue::object() {
    JsonValue value;
    value.kind = JsonKind::Object;
    return value;
}

const JsonValue& JsonValue::get(std::string_view key) const {
    // Being static, it outlives the call, so lookups can be chained through missing keys:
    // get("a").get("b") is null when "a" is absent.
    static const JsonValue null;
    const JsonValue* found = find(key);
    return found != nullptr ? *found : null;
}

const JsonValue* JsonValue::find(std::string_view key) const {
    if (kind != JsonKind::Object) return nullptr;
    for (const JsonMember& member : members) {
        if (member.key == key) return &member.value;
    }
    return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) {
    // as_const picks the const overload; without it this function would call itself.
    return const_cast<JsonValue*>(std::as_const(*this).find(key));
}

// The kind is neither checked nor changed, so start from object(). The returned reference holds
// until members next reallocates.
JsonValue& JsonValue::set(std::string_view key, JsonValue value) {
    for (JsonMember& member : members) {
        if (member.key == key) {
            member.value = std::move(value);
            return member.value;
        }
    }
    members.push_back(JsonMember{std::string(key), std::move(value)});
    return members.back().value;
}

JsonValue& JsonValue::push_back(JsonValue value) {
    items.push_back(std::move(value));
    return items.back();
}

}  // namespace trevn::manager

/*
 * Compares two parsed values recursively and stops at the first difference, so that tests can
 * check a round trip through text without caring how a number was spelled.
 */
#pragma once
#include "manager/json/json_value.h"

namespace trevn::manager::test {

// Equal as JSON: numbers by value (so 1 read as an integer equals 1.0, and -0 equals 0),
// objects member by member in order.
inline bool same_json(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case JsonKind::Null:
            return true;
        case JsonKind::Bool:
            return a.boolean == b.boolean;
        case JsonKind::Number:
            // Two integers compare exactly as 64-bit values, since their doubles can coincide:
            // 9007199254740992 and 9007199254740993 round to one double. A mixed pair falls back
            // to the doubles, where NaN equals nothing, itself included.
            if (a.integer && b.integer) return a.int_value == b.int_value;
            return a.number == b.number;
        case JsonKind::String:
            return a.text == b.text;
        case JsonKind::Array:
            if (a.items.size() != b.items.size()) return false;
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                if (!same_json(a.items[i], b.items[i])) return false;
            }
            return true;
        case JsonKind::Object:
            if (a.members.size() != b.members.size()) return false;
            for (std::size_t i = 0; i < a.members.size(); ++i) {
                if (a.members[i].key != b.members[i].key) return false;
                if (!same_json(a.members[i].value, b.members[i].value)) return false;
            }
            return true;
    }
    return false;
}

}  // namespace trevn::manager::test

/*
 * Tells whether a TOML node equals one of a list of retired values; a node that does not convert
 * to such a value is in no list.
 */
#include "core/formats/settings_schema.h"
#include "core/formats/toml_helpers.h"

namespace trevn {

bool value_in_list(const std::vector<RetiredValue>& list, const toml::node& value) {
    const std::optional<RetiredValue> found = retired_value_from_toml(value);
    if (!found) return false;
    for (const RetiredValue& entry : list) {
        if (retired_values_equal(entry, *found)) return true;
    }
    return false;
}

}  // namespace trevn

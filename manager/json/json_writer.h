#pragma once
#include <string>

#include "manager/json/json_value.h"

namespace trevn::manager {

// Appends the JSON text of a value. Compact: no blanks or line breaks at all. Indented: a
// container without nested containers stays on one line when that line, indented by two
// blanks per depth, fits in 80 columns; otherwise each element goes on its own line.
// Numbers that are not finite are written as null.
void write_json(std::string& out, const JsonValue& value, bool indented, int depth);

// The text of a whole document; an indented one ends with a line feed.
std::string dump_json(const JsonValue& value, bool indented);

}  // namespace trevn::manager

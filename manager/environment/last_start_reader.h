#pragma once
// last-start.toml of the loader's data folder, read back by the manager: what the last start
// actually used.
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/toml_library.h"
#include "manager/environment/diagnosis.h"

namespace trevn::manager {

// The record of the text; none with error ("line N: ..." or "not format 1") when it is not
// one. Values of a wrong type are skipped one by one.
std::optional<LastStartRecord> parse_last_start(std::string_view text, std::string& error);

// A value as TOML text (strings quoted, floats with a point); none for arrays, tables and
// dates.
std::optional<std::string> toml_value_text(const toml::node& node);

}  // namespace trevn::manager

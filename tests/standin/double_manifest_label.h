#pragma once
// How the loader names a plugin in its log ("<id> <version>"), read from the plugin's
// plugin.toml by the double's watchdog (double_watchdog.h).
//
// The watchdog's thread starts before the double's C runtime does, and an early plugin whose
// load never returns keeps the runtime from ever starting. So it cannot parse the manifest
// with the loader's own reader: the TOML library under it is C++ that counts on that start-up
// (it reads floats through a stringstream and its locale, and reports errors by throwing).
// This reader needs the text's bytes and the heap only. It takes TOML's strings as that library
// does, in values and in quoted keys: basic and literal, on one line or over several, with
// their escapes; and it steps over every other value whole (arrays and inline tables over
// several lines, strings holding brackets, quotes or "#").
#include <string>
#include <string_view>

namespace trevn::standin {

// "<id> <version>" of the top-level `id` and `version` strings, the version as the loader
// prints it (without the blanks around it and without build metadata). Empty when either is
// missing or the text is not TOML: the loader loads no plugin from such a manifest.
std::string manifest_label(std::string_view text);

}  // namespace trevn::standin

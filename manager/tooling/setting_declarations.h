#pragma once
// settings.gen.h, settings.gen.hpp and settings.gen.rs from a plugin's settings.toml.
#include <string>
#include <string_view>

#include "core/formats/settings_schema.h"
#include "manager/tooling/generated_files.h"

namespace trevn::cli {

// The generators throw the library's refusal on the first name they cannot emit; callers
// outside it use generate_setting_headers.
std::string settings_c_header(const SettingsSchema& schema, std::string_view source_name);
std::string settings_cpp_header(const SettingsSchema& schema, std::string_view source_name);
std::string settings_rust_module(const SettingsSchema& schema, std::string_view source_name);

// Runs the asked generators in the order C, C++, Rust. The first refusal ends the run: the
// result then holds only the problem ("settings.toml: ...") and its line.
GeneratedFiles generate_setting_headers(const SettingsSchema& schema, std::string_view source_name,
                                        bool want_c, bool want_cpp, bool want_rust);

}  // namespace trevn::cli

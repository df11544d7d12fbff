#pragma once
#include <gtest/gtest.h>

#include <string_view>

#include "core/formats/settings_schema.h"
#include "core/image/symbols_toml.h"

namespace trevn::cli::test {

// The generators' inputs as the core's readers make them; a text they refuse fails the test.
inline SymbolsFile symbols_of(std::string_view text) {
    SymbolsResult read = parse_symbols_toml(text);
    EXPECT_TRUE(read.file.has_value()) << read.error << " (line " << read.line << ")";
    return read.file ? std::move(*read.file) : SymbolsFile{};
}

inline SettingsSchema schema_of(std::string_view text) {
    SettingsSchema schema = parse_settings_schema(text);
    EXPECT_TRUE(schema.ok) << schema.error << " (line " << schema.error_line << ")";
    return schema;
}

}  // namespace trevn::cli::test

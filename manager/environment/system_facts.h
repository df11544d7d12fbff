#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "core/formats/settings_schema.h"
#include "net/manager_settings_path.h"

namespace trevn {

struct ProductVersion {
    std::string name;     // ProductName
    std::string version;  // ProductVersion
};

// The ProductName and ProductVersion of a DLL's version resource, read from the file without
// running any of it; nothing when it cannot be read, has no version resource or no ProductName.
std::optional<ProductVersion> read_product_version(const std::filesystem::path& dll);

// A plugin's settings.toml read and parsed; an unreadable file gives "cannot read <path>".
SettingsSchema load_settings_schema(const std::filesystem::path& path);

}  // namespace trevn

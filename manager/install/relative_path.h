#pragma once
#include <string>
#include <string_view>

namespace trevn::manager {

// Why `path` (UTF-8, parts separated by '/' or '\') may not be used as a relative path below
// a folder on Windows, as a text for the player; empty when it may. Every path the manager
// writes, moves or removes below the game folder passes this first.
std::string check_relative_path(std::string_view path);

// True for a path part that Windows reserves for a device (CON, nul.txt, COM1, lpt²...).
bool is_reserved_device_name(std::string_view part);

// The key under which two UTF-8 names are the same on a case-insensitive file system.
std::string fold_case(std::string_view name);

}  // namespace trevn::manager

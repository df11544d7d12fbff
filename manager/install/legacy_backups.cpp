/*
 * Reads from a backup folder's name alone which loader it saved and where it stands in time,
 * without looking at the disk.
 */
#include <windows.h>

#include "manager/install/install_state.h"

namespace trevn::manager {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "2024-05-01" at `at`, standing after a '-'.
bool date_at(std::string_view name, std::size_t at) {
    // The test for 0 comes first because name[at - 1] is read. Only the shape is checked: month
    // and day may be any two digits.
    if (at == 0 || at + 10 > name.size() || name[at - 1] != '-') return false;
    for (std::size_t i = 0; i < 10; ++i) {
        const char c = name[at + i];
        if ((i == 4 || i == 7) ? c != '-' : !is_digit(c)) return false;
    }
    return true;
}

}  // namespace

std::string backup_loader_name(std::string_view folder_name) {
    if (folder_name.starts_with("eu4dll+eu4-unicode-patch-")) return "EU4DLL + EU4 Unicode Patch";
    if (folder_name.starts_with("eu4dll-")) return "EU4DLL";
    if (folder_name.starts_with("eu4-unicode-patch-")) return "EU4 Unicode Patch";
    return "version.dll";
}

std::pair<std::string, std::uint64_t> backup_date_key(std::string_view folder_name) {
    // "eu4dll-2024-05-01" has its date at 7 and gives number 1.
    if (folder_name.size() > 10 && date_at(folder_name, folder_name.size() - 10)) {
        return {std::string(folder_name.substr(folder_name.size() - 10)), 1};
    }
    const std::size_t dash = folder_name.rfind('-');
    // In "eu4dll-2024-05-01-3" the last dash is at 17, so the date starts at 7 and the number is
    // 3.
    if (dash != std::string_view::npos && dash + 1 < folder_name.size() && dash >= 10 &&
        date_at(folder_name, dash - 10)) {
        const std::string_view digits = folder_name.substr(dash + 1);
        std::uint64_t number = 0;
        for (const char c : digits) {
            // Any other ending makes the whole name count as undated.
            if (!is_digit(c)) return {};
            // Saturates: a number that long sorts last of its day either way.
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            // The limit is tested by division before multiplying, so the product cannot wrap
            // round.
            number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
        }
        return {std::string(folder_name.substr(dash - 10, 10)), number};
    }
    return {};
}

}  // namespace trevn::manager

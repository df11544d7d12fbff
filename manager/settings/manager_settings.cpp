/*
 * Loads and saves the manager's small TOML settings. Loading starts from a default ManagerSettings
 * and overwrites one field at a time, so a document that cannot be read or parsed yields plain
 * defaults and no error. Saving renders the whole text first and then hands it to an atomic write.
 * Its outcome is also kept in one string for the process, which settings_error() exposes until the
 * next save replaces it.
 */
#include "manager/settings/manager_settings.h"

#include <optional>
#include <sstream>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/limited_reads.h"
#include "core/formats/toml_library.h"
#include "manager/neighbours.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// Four small values: anything larger is not a file the manager wrote.
constexpr std::uint64_t kSettingsFileLimit = 0x100000;

// A function-local static, so it exists from its first use. It has no lock of its own: saving and
// reading the error must stay on one thread.
std::string& last_error() {
    static std::string error;
    return error;
}

}  // namespace

std::string ManagerSettings::game_folder_utf8() const {
    return utf8_from_wide(game_folder);
}

bool ManagerSettings::save(std::string& error) const {
    return save_manager_settings(*this, neighbours().manager_settings_path(), error);
}

ManagerSettings load_manager_settings() {
    return load_manager_settings(neighbours().manager_settings_path());
}

ManagerSettings load_manager_settings(const std::filesystem::path& file) {
    ManagerSettings settings;
    if (file.empty()) return settings;
    const std::optional<std::string> text = read_file_limited(file, kSettingsFileLimit);
    if (!text) return settings;
    toml::table doc;
    try {
        doc = parse_toml(*text);
    } catch (const toml::parse_error&) {
        return settings;
    }
    // get_as gives null for a missing key and for a value of another type alike, so check_releases
    // = "yes" leaves the default false while the other keys are still taken.
    if (const auto* folder = doc.get_as<std::string>("game_folder")) {
        settings.game_folder = wide_from_utf8(folder->get());
    }
    if (const auto* check = doc.get_as<bool>("check_releases")) {
        settings.check_releases = check->get();
    }
    if (const auto* asked = doc.get_as<bool>("asked_releases")) {
        settings.asked_releases = asked->get();
    }
    if (const auto* arm = doc.get_as<std::string>("benchmark_first_arm")) {
        settings.benchmark_first_arm = arm->get();
    }
    return settings;
}

std::string manager_settings_text(const ManagerSettings& settings) {
    toml::table doc;
    doc.insert("game_folder", settings.game_folder_utf8());
    doc.insert("check_releases", settings.check_releases);
    doc.insert("asked_releases", settings.asked_releases);
    // Left out while empty, so that loading finds no key and keeps the empty default.
    if (!settings.benchmark_first_arm.empty()) {
        doc.insert("benchmark_first_arm", settings.benchmark_first_arm);
    }
    std::ostringstream out;
    out << "# Trevn Manager's settings. The game folder it manages, whether it asks GitHub for "
           "new releases and\n"
           "# the first arm of the last start-up benchmark series.\n"
        << doc << "\n";
    return out.str();
}

bool save_manager_settings(const ManagerSettings& settings, const std::filesystem::path& file,
                           std::string& error) {
    if (file.empty()) {
        error = i18n::tr("no local application data folder");
        last_error() = error;
        return false;
    }
    if (!write_file_atomic(file, manager_settings_text(settings), error)) {
        last_error() = error;
        return false;
    }
    // Otherwise settings_error() would go on reporting an earlier failure.
    last_error().clear();
    return true;
}

const std::string& settings_error() {
    return last_error();
}

}  // namespace trevn::manager

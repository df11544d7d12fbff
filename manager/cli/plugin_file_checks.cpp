/*
 * Turns the reading of a plugin folder into a report of problems, which fail the check, and
 * warnings, which do not. check_plugin_files drives the work: it needs a manifest to go on, then
 * takes the symbols, the settings, the entry DLL, the version rule and the translations in turn,
 * while the helpers append to the shared report. A file that cannot be read ends the run early
 * with the status not_checked. Otherwise the findings are sorted at the end and the status follows
 * from whether there are problems.
 */
#include "manager/cli/plugin_file_checks.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/text.h"
#include "core/formats/translations.h"
#include "core/formats/version.h"
#include "manager/checks/translation_check.h"
#include "manager/cli/dependency_phases.h"
#include "manager/cli/entry_dll.h"
#include "manager/cli/symbols_against_exe.h"
#include "manager/cli/symbols_lock.h"
#include "manager/tooling/setting_declarations.h"
#include "manager/tooling/symbol_declarations.h"

namespace trevn::cli {
namespace {

// The first loader releases that read [[modules]], and the module keys of settings.
constexpr std::string_view kModulesRelease = "1.22.0";
constexpr std::string_view kModuleKeysRelease = "1.23.0";

std::filesystem::path under(const std::filesystem::path& folder, std::string_view relative) {
    return folder / wide_from_utf8(relative);
}

void add(std::vector<CheckProblem>& list, std::string file, std::uint32_t line,
         std::string message) {
    list.push_back(CheckProblem{std::move(file), line, std::move(message)});
}

// Needs entry.symbols to be set. With an executable the symbols are checked against it and the
// lock may be written; without one only the state of symbols.lock is examined. The report may come
// back replaced by a stopped one, so the caller must look at its status before it goes on.
void check_symbols(const PluginEntry& entry, const CheckOptions& options, const GameImage* image,
                   const std::string& symbols_name, const std::string& path, CheckReport& report) {
    const SymbolsFile& symbols = *entry.symbols;
    report.symbols_build = symbols.build;
    report.symbols_builds = symbols.builds;
    report.symbol_count = symbols.symbols.size();
    // Every name must be one each generator can emit; only the refusal counts here.
    const GeneratedFiles generated =
        generate_symbol_headers(symbols, symbols_name, true, true, true, false);
    if (!generated.problem.empty()) {
        // The finding already carries the file's path, so the generator's own file prefix would
        // name the file twice.
        add(report.problems, path, generated.problem_line,
            strip_prefix(generated.problem, "symbols.toml: "));
    }

    if (image != nullptr) {
        report.exe_sha256 = image->sha256;
        report.exe_build = image->build != nullptr ? image->build : "";
        verify_symbols_and_write_lock(options, symbols, entry, *image, path, report);
        return;
    }
    // The lock status needs the file's text, not the parsed symbols, so the file is read again. It
    // may have become unreadable since the folder was read, and that ends the check.
    std::string text;
    if (!read_whole_file(under(options.folder, symbols_name), text)) {
        report = fail_unreadable(std::move(report), entry, path);
        return;
    }
    std::string_view without_bom = text;
    // A leading byte order mark is dropped, so a file gives the same text whether or not it was
    // saved with one.
    if (without_bom.starts_with(kUtf8Bom)) without_bom.remove_prefix(kUtf8Bom.size());
    symbols_lock_status(options.folder, symbols, without_bom, path, report);
}

// The folder's settings.toml when the manifest has no `settings` key and the file parses: the
// settings the author meant, which the loader never reads.
std::optional<SettingsSchema> unnamed_settings(const Manifest& manifest,
                                               const std::filesystem::path& folder) {
    if (!manifest.settings.empty()) return std::nullopt;
    const std::filesystem::path file = folder / L"settings.toml";
    std::error_code error;
    std::string text;
    if (!std::filesystem::is_regular_file(file, error) || !read_whole_file(file, text)) {
        return std::nullopt;
    }
    std::string_view without_bom = text;
    if (without_bom.starts_with(kUtf8Bom)) without_bom.remove_prefix(kUtf8Bom.size());
    SettingsSchema schema = parse_settings_schema(without_bom);
    // A schema that does not parse cannot explain any translation finding, so the caller then
    // keeps them all.
    if (!schema.ok) return std::nullopt;
    return schema;
}

// Compares place and wording only. The two runs being compared get the same
// missing_translations_are_errors option, so how a finding counts need not be looked at.
bool same_finding(const i18n::TranslationProblem& a, const i18n::TranslationProblem& b) {
    return a.file == b.file && a.line == b.line && a.text == b.text;
}

// Checks the translations against the plugin's texts as the loader reads them. Answers the
// translation files (relative names) whose only fault is to translate the texts of a
// settings.toml the manifest does not name: their findings are left out, since the missing
// `settings` key is the mistake and the caller names it.
std::vector<std::string> check_translations(const PluginEntry& entry, const CheckOptions& options,
                                            CheckReport& report) {
    const Manifest& manifest = *entry.manifest.manifest;
    const SettingsSchema* settings = entry.settings ? &*entry.settings : nullptr;
    std::vector<i18n::TranslationProblem> found = i18n::check_plugin_translations(
        options.folder, i18n::collect_plugin_texts(manifest, settings),
        options.missing_translations_are_errors);
    // What the check would find with the unnamed settings named: a finding that goes away then
    // is a text of those settings.
    const std::optional<SettingsSchema> unnamed = unnamed_settings(manifest, options.folder);
    // Second run of the same check, this time with the texts of the unnamed settings added. It
    // stays empty when there are no such settings.
    std::vector<i18n::TranslationProblem> if_named;
    if (unnamed) {
        if_named = i18n::check_plugin_translations(options.folder,
                                                   i18n::collect_plugin_texts(manifest, &*unnamed),
                                                   options.missing_translations_are_errors);
    }
    std::vector<std::string> explained;
    for (i18n::TranslationProblem& finding : found) {
        // The test of unnamed must stay: with an empty if_named, none_of is true for every
        // finding, and all of them would be dropped. With unnamed settings, a finding that both
        // runs give is reported as usual, and one that only the first run gives is put down to the
        // missing key.
        const bool goes_away =
            unnamed.has_value() &&
            std::none_of(if_named.begin(), if_named.end(),
                         [&](const auto& other) { return same_finding(finding, other); });
        if (goes_away) {
            // Each file is listed once, in the order first met, however many of its findings are
            // dropped. settings_key_missing relies on this for its list and for the choice between
            // singular and plural.
            if (std::find(explained.begin(), explained.end(), finding.file) == explained.end()) {
                explained.push_back(finding.file);
            }
            continue;
        }
        add(finding.counts_as_problem ? report.problems : report.warnings,
            path_text(under(options.folder, finding.file)), finding.line, std::move(finding.text));
    }
    // Counts the translation files that exist and also load; a file that is present but does not
    // load is left out of the count.
    for (const std::string_view code : translation_codes()) {
        std::error_code error;
        const std::filesystem::path file =
            options.folder / L"translations" / wide_from_utf8(std::string(code) + ".toml");
        if (std::filesystem::is_regular_file(file, error) &&
            load_plugin_translations(options.folder, code).translations) {
            ++report.translation_count;
        }
    }
    return explained;
}

// The missing `settings` key, said once, where translations carry the settings' texts: the
// author meant the settings to be read, and the translations are not at fault.
std::string settings_key_missing(const std::vector<std::string>& translation_files) {
    // Joins the names as a sentence does. With three files, i = 1 puts ", " before the second name
    // and i = 2, where i + 1 equals the size, puts " and " before the third: "a, b and c
    // translate". The caller passes at least one name.
    std::string files;
    for (std::size_t i = 0; i < translation_files.size(); ++i) {
        if (i > 0) files += i + 1 == translation_files.size() ? " and " : ", ";
        files += translation_files[i];
    }
    return "no settings key, so the loader never reads settings.toml, whose texts " + files +
           (translation_files.size() == 1 ? " translates" : " translate") +
           ": the plugin gets an empty value for each of its settings and players see none of "
           "them; add settings = \"settings.toml\" to plugin.toml";
}

}  // namespace

void check_unnamed_settings(const Manifest& manifest, const std::filesystem::path& folder,
                            std::vector<CheckProblem>& warnings) {
    const std::filesystem::path file = folder / L"settings.toml";
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return;
    std::string named = manifest.settings;
    // Folds ASCII letters only. "Settings.TOML" becomes "settings.toml" and gives no warning,
    // while "cfg/settings.toml" names another file, so the one in the folder's root is still
    // warned about.
    for (char& c : named) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Windows finds the file whatever the case the manifest writes its name in.
    if (named == "settings.toml" || named == "./settings.toml") return;
    const std::string names = manifest.settings.empty()
                                  ? std::string("names no settings file")
                                  : "names settings = \"" + manifest.settings + "\"";
    add(warnings, path_text(file), 0,
        "plugin.toml " + names +
            ", so this file is never read: the plugin gets an empty value for each of its "
            "settings and TREVN_<ID>_<NAME> overrides are ignored; add settings = "
            "\"settings.toml\" to plugin.toml");
}

// Takes the report by value and hands it back, so findings gathered before the stop are kept. The
// callers return at once, which means those findings are not sorted and the folder reading's own
// problems are not added.
CheckReport fail_unreadable(CheckReport report, const PluginEntry& entry,
                            const std::string& file_path_text) {
    report.status = CheckStatus::not_checked;
    report.message = "cannot read " + file_path_text;
    // The folder reading named the file relative to the folder; the report names it whole.
    if (entry.first_problem.code == "cannot_read") {
        // Only a reason that is itself about an unreadable file is reworded. Any other first
        // problem stays as the reason, and the message alone names this file.
        report.reason = i18n::coded_message("cannot_read", {i18n::literal_message(file_path_text)});
        report.reason_text = i18n::render_english(report.reason);
    }
    return report;
}

void add_entry_problems(CheckReport& report, const PluginEntry& entry,
                        const std::filesystem::path& folder) {
    for (const Problem& problem : entry.problems) {
        add(report.problems, path_text(under(folder, problem.file)), problem.line, problem.text);
    }
}

// Needs a loaded manifest. Tries sample versions against the requirement instead of analysing its
// text, so any form that matches() understands is covered. A version that does not parse gives
// false, and so no warning.
bool admits_older_than(const PluginEntry& entry, std::string_view version) {
    const std::optional<VersionReq>& requirement = entry.manifest.manifest->trevn;
    if (!requirement) return true;
    const std::optional<Version> bound = Version::parse(version);
    if (!bound) return false;
    // For 1.22.0 this tries 1.0.0, 1.0.99 and so on up to 1.21.0 and 1.21.99. The late patch
    // matters for a requirement such as ">=1.21.5": 1.21.0 does not match it, but 1.21.99 does, so
    // the answer is true. With ">=1.22.0" no sample matches and the answer is false.
    for (std::uint32_t minor = 0; minor < bound->minor; ++minor) {
        // The first and a late patch of every older minor release.
        for (const std::uint32_t patch : {0u, 99u}) {
            if (requirement->matches(Version{bound->major, minor, patch, {}})) return true;
        }
    }
    return false;
}

std::string version_rule_warning(const PluginEntry& entry, std::string_view what,
                                 std::string_view version, std::string_view key) {
    const std::optional<VersionReq>& requirement = entry.manifest.manifest->trevn;
    // A manifest without a requirement is shown as "*", in line with admits_older_than, which
    // answers true for it.
    const std::string written = requirement ? requirement->text : "*";
    return std::string(what) + " needs Trevn " + std::string(version) + ", but trevn = \"" +
           written + "\" admits older releases, which skip the plugin with \"unknown key '" +
           std::string(key) + "'\": declare trevn = \">=" + std::string(version) + "\"";
}

std::string modules_version_warning(const PluginEntry& entry) {
    if (entry.manifest.manifest->modules.empty() || !admits_older_than(entry, kModulesRelease)) {
        return {};
    }
    return version_rule_warning(entry, "[[modules]]", kModulesRelease, "modules");
}

// Answers one key even when several are used: a module's group first, then retired settings, then
// the first setting in order that uses a newer key. Without settings only the modules are looked
// at.
std::string key_needing_1_23(const PluginEntry& entry, const SettingsSchema* settings) {
    for (const ModuleDecl& module : entry.manifest.manifest->modules) {
        if (!module.group.empty()) return "group";
    }
    if (settings == nullptr) return {};
    if (!settings->retired.empty()) return "retired";
    for (const SettingDecl& setting : settings->settings) {
        if (!setting.module.empty()) return "module";
        if (setting.advanced) return "advanced";
        if (setting.affects_gameplay) return "affects_gameplay";
    }
    return {};
}

// Three independent lints, all of them warnings: retired settings that can contradict each other,
// settings named like a module, and settings that count in multiplayer without saying so. Needs a
// loaded manifest.
void check_module_settings(const PluginEntry& entry, const SettingsSchema& settings,
                           const std::string& settings_path_text,
                           std::vector<CheckProblem>& warnings) {
    const Manifest& manifest = *entry.manifest.manifest;
    const std::vector<RetiredSetting>& retired = settings.retired;
    // Compares each retired setting with those before it and stops at the first conflict, so each
    // gets at most one warning. Take a, b and c retired into one module, with an on list only in
    // b: b is reported against a; c passes a, since neither has a list, and is then reported
    // against b.
    for (std::size_t r = 1; r < retired.size(); ++r) {
        for (std::size_t q = 0; q < r; ++q) {
            const RetiredSetting& earlier = retired[q];
            const RetiredSetting& later = retired[r];
            if (earlier.module != later.module || (earlier.on.empty() && later.on.empty())) {
                continue;
            }
            add(warnings, settings_path_text, later.line,
                "retired " + earlier.name + " and " + later.name + " both name module " +
                    later.module +
                    " and one of them has an on list: when a player's values of the two "
                    "disagree (one in off, the other in on), off wins, whatever their order in "
                    "the file: check that this is what the old settings meant");
            break;
        }
    }

    for (const SettingDecl& setting : settings.settings) {
        for (const ModuleDecl& module : manifest.modules) {
            // This continue belongs to the inner loop. A setting that repeats a module's id is
            // reported here and still goes through the multiplayer test below.
            if (module.id != setting.name) continue;
            add(warnings, settings_path_text, setting.line,
                "setting " + setting.name + " has the name of module " + module.id +
                    ": a setting must not repeat the module's switch, which turns it on and "
                    "off; retire the setting into the module ([retired." +
                    setting.name + "])");
        }
        if (setting.affects_gameplay || setting.type == SettingType::Key) continue;
        // Stays empty unless the module or the plugin that the setting belongs to both affects
        // gameplay and allows multiplayer; an empty owner means no warning.
        std::string owner;
        const ModuleDecl* module = nullptr;
        for (const ModuleDecl& candidate : manifest.modules) {
            if (candidate.id == setting.module) {
                module = &candidate;
                break;
            }
        }
        // A setting inside a module is judged by that module's flags alone, whatever the plugin's
        // own say. The plugin's flags count only for a setting that names no module. A setting
        // that names a module the manifest does not declare matches neither branch and gets no
        // warning here.
        if (module != nullptr) {
            if (module->affects_gameplay && module->allow_multiplayer == 1) {
                owner = "module " + module->id;
            }
        } else if (setting.module.empty() && manifest.affects_gameplay &&
                   manifest.allow_multiplayer == 1) {
            owner = "the plugin";
        }
        if (owner.empty()) continue;
        add(warnings, settings_path_text, setting.line,
            "setting " + setting.name + " of " + owner +
                ", which offers multiplayer, counts in the multiplayer code and is locked in a "
                "multiplayer game: say affects_gameplay = true, or false for a setting that does "
                "not change the result (keys, logging, drawing)");
    }
}

CheckReport check_plugin_files(const PluginEntry& entry, const CheckOptions& options,
                               const GameImage* image) {
    CheckReport report;
    report.exe_given = image != nullptr;
    if (image != nullptr) report.exe = image->exe_name;
    const std::string manifest_path = path_text(options.folder / L"plugin.toml");

    // Recorded before any early return, so that a stopped report has its reason too;
    // fail_unreadable may then replace it with one that names the whole path.
    if (!entry.first_problem.empty()) {
        report.reason = entry.first_problem;
        report.reason_text = i18n::render_english(report.reason);
    }
    // Everything below reads the manifest, so the check ends here with the folder reading's
    // problems. The status is problems even if that list is empty.
    if (!entry.manifest.manifest) {
        add_entry_problems(report, entry, options.folder);
        report.status = CheckStatus::problems;
        return report;
    }
    const Manifest& manifest = *entry.manifest.manifest;
    // Must be set before the symbols are checked: write_lock takes the name of the symbols file
    // from report.manifest and would otherwise look for an empty name.
    report.manifest = manifest;
    if (std::string warning = modules_version_warning(entry); !warning.empty()) {
        add(report.warnings, manifest_path, 0, std::move(warning));
    }
    report.plugin_id = manifest.id;
    report.has_symbols = !manifest.symbols.empty();

    if (!manifest.symbols.empty()) {
        const std::string path = path_text(under(options.folder, manifest.symbols));
        // Tested before the contents are used: a file that could not be read says nothing about
        // its symbols, so the check stops instead of reporting on them.
        if (entry.unreadable_file == relative_name_text(manifest.symbols)) {
            return fail_unreadable(std::move(report), entry, path);
        }
        if (entry.symbols) {
            check_symbols(entry, options, image, manifest.symbols, path, report);
            // Going on would lose the stop, since the end of this method sets the status again to
            // passed or problems.
            if (report.status == CheckStatus::not_checked) return report;
        }
    }

    const SettingsSchema* settings = entry.settings ? &*entry.settings : nullptr;
    if (!manifest.settings.empty()) {
        const std::string path = path_text(under(options.folder, manifest.settings));
        if (entry.unreadable_file == relative_name_text(manifest.settings)) {
            return fail_unreadable(std::move(report), entry, path);
        }
        // Does not depend on the schema: a settings file that was read but gave no schema still
        // counts as present, while setting_count and the lints below are skipped for it.
        report.has_settings = entry.unreadable_file.empty();
        if (settings != nullptr) {
            report.setting_count = settings->settings.size();
            // Run only to learn whether the generators accept every setting name; the generated
            // headers themselves are dropped.
            const GeneratedFiles generated =
                generate_setting_headers(*settings, manifest.settings, true, true, true);
            if (!generated.problem.empty()) {
                add(report.problems, path, generated.problem_line,
                    strip_prefix(generated.problem, "settings.toml: "));
            }
            check_module_settings(entry, *settings, path, report.warnings);
        }
    }

    add_entry_problems(report, entry, options.folder);
    check_dependency_phases(manifest, options.folder, options.exe, manifest_path, report.problems);
    // The loader skips a plugin whose entry DLL is missing without a problem of its files,
    // and a zip install refuses it: to an author it is one, in the loader's words.
    if (!entry.entry_problem.empty()) {
        add(report.problems, manifest_path, 0, i18n::render_english(entry.entry_problem));
    }
    check_entry_dll(options.folder, manifest.entry, options.exe, report.problems, report.warnings,
                    options.in_system_folder);

    // Separate from the [[modules]] warning, and both can appear. Under ">=1.20.0" a module with a
    // group gets both; under ">=1.22.0" only this one, because 1.22.0 reads modules but is older
    // than 1.23.0.
    const std::string key = key_needing_1_23(entry, settings);
    if (!key.empty() && admits_older_than(entry, kModuleKeysRelease)) {
        add(report.warnings, manifest_path, 0,
            version_rule_warning(entry, "'" + key + "' (ADR 0013)", kModuleKeysRelease, key));
    }

    std::vector<std::string> settings_translated;
    // Skipped when the manifest names a settings file that gave no schema: the settings' texts
    // would be missing from the comparison, and their translations could be reported although they
    // are right.
    if (options.check_translations && (manifest.settings.empty() || settings != nullptr)) {
        settings_translated = check_translations(entry, options, report);
    }
    // The unread settings.toml is reported once, in one of two strengths. Translations that carry
    // its texts show that it was meant to be read, which makes it a problem; without that
    // evidence, or with translation checks turned off, it is a warning.
    if (settings_translated.empty()) {
        check_unnamed_settings(manifest, options.folder, report.warnings);
    } else {
        add(report.problems, manifest_path, 0, settings_key_missing(settings_translated));
    }

    // Findings were added check by check, so they are put in order only now that all of them are
    // in.
    sort_problems(report.problems);
    sort_problems(report.warnings);
    report.status = report.problems.empty() ? CheckStatus::passed : CheckStatus::problems;
    return report;
}

}  // namespace trevn::cli

/*
 * Reads one plugin folder into a PluginEntry and collects everything that stands in the plugin's
 * way. Both public overloads build a PluginSource, which hides whether bytes come from a held
 * folder or from disk, and pass it to read_from_source. That reads plugin.toml first, since the
 * manifest names the other files, then symbols, then settings. Findings go two ways: problems
 * gathers the detailed texts with file and line, while set_reason keeps just the first reason. The
 * order of the checks therefore decides which reason is reported.
 */
#include "core/plan/plugin_folder.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/base/text.h"
#include "core/formats/entry_file.h"
#include "core/formats/files.h"
#include "core/plan/held_manifest.h"

namespace trevn {

namespace {

using i18n::coded_with_texts;
using i18n::literal_message;

void add_problem(PluginEntry& entry, std::string file, std::uint32_t line, std::string text) {
    entry.problems.push_back(Problem{std::move(file), line, std::move(text)});
}

// An error while asking the disk, such as denied access, gives false and is reported as a missing
// file.
bool has_plugin_toml(const PluginSource& source) {
    if (source.held != nullptr) return source.held->has(L"plugin.toml");
    std::error_code error;
    return std::filesystem::is_regular_file(source.folder / L"plugin.toml", error);
}

// Reads a named symbols or settings file; on failure records it as unreadable.
bool read_named_file(PluginEntry& entry, const PluginSource& source, const std::string& name,
                     const std::string& shown, std::string& text) {
    // A failed read adds nothing to problems; it shows in unreadable_file and the reason alone. If
    // both files fail, unreadable_file names the symbols file, which is read first.
    if (source.read_file(wide_from_utf8(name), text)) return true;
    if (entry.unreadable_file.empty()) entry.unreadable_file = shown;
    entry.set_reason(coded_with_texts("cannot_read", {shown}));
    return false;
}

void read_symbols(PluginEntry& entry, const PluginSource& source, const Manifest& manifest,
                  const GameImage& image) {
    const std::string shown = generic_path_text(wide_from_utf8(manifest.symbols));
    std::string text;
    if (!read_named_file(entry, source, manifest.symbols, shown, text)) return;
    SymbolsResult parsed = parse_symbols_toml(text);
    if (!parsed.file) {
        add_problem(entry, shown, parsed.line, strip_prefix(parsed.error, "symbols.toml: "));
        entry.set_reason(literal_message(parsed.error));
        return;
    }
    // Must come before the move below: the check works on parsed.file in place and selects the
    // build in it, so the stored symbols carry that selection.
    check_symbols_for_image(entry, *parsed.file, shown, image);
    entry.symbols = std::move(parsed.file);
}

void read_settings(PluginEntry& entry, const PluginSource& source, const Manifest& manifest) {
    const std::string shown = generic_path_text(wide_from_utf8(manifest.settings));
    std::string text;
    if (!read_named_file(entry, source, manifest.settings, shown, text)) return;
    SettingsSchema schema = parse_settings_schema(text);
    if (!schema.ok) {
        add_problem(entry, shown, schema.error_line, strip_prefix(schema.error, "settings.toml: "));
        entry.set_reason(literal_message(schema.error));
        return;
    }
    std::uint32_t line = 0;
    const std::string answer = check_settings_for_manifest(schema, manifest, line);
    if (!answer.empty()) {
        add_problem(entry, shown, line, strip_prefix(answer, "settings.toml: "));
        entry.set_reason(literal_message(answer));
    } else {
        entry.settings_ok = true;
    }
    // Stored even when the schema does not fit the manifest, so a value in settings does not mean
    // settings_ok. A schema that failed to parse is not stored.
    entry.settings = std::move(schema);
}

void sort_problems(PluginEntry& entry) {
    std::stable_sort(entry.problems.begin(), entry.problems.end(),
                     [](const Problem& a, const Problem& b) {
                         if (a.file != b.file) return a.file < b.file;
                         return a.line < b.line;
                     });
}

// fingerprint_problem is set when the folder was to be read through a held folder that
// could not hold it.
PluginEntry read_from_source(const PluginSource& source, const GameImage& image,
                             const std::string& fingerprint_problem) {
    PluginEntry entry;
    if (!has_plugin_toml(source)) {
        entry.plugin_toml_missing = true;
        // Still called although the file is missing, because its error text becomes the reason.
        entry.manifest = source.load_manifest();
        add_problem(entry, "plugin.toml", 0, "plugin.toml not found");
        entry.set_reason(literal_message(entry.manifest.error));
        return entry;
    }
    entry.manifest = source.load_manifest();
    if (!entry.manifest.manifest) {
        add_problem(entry, "plugin.toml", entry.manifest.line,
                    strip_prefix(entry.manifest.error, "plugin.toml: "));
        entry.set_reason(literal_message(entry.manifest.error));
        return entry;
    }
    const Manifest& manifest = *entry.manifest.manifest;
    // Only recorded: a missing entry file does not stop the reading of symbols and settings.
    entry.entry_problem = source.check_entry(manifest);

    // A folder that could not be held cannot load: its other files are not worth reading,
    // and they could be as large as a mod cares to make them.
    if (!fingerprint_problem.empty()) {
        entry.set_reason(literal_message(fingerprint_problem));
        return entry;
    }

    if (!manifest.symbols.empty()) read_symbols(entry, source, manifest, image);
    if (!manifest.settings.empty()) read_settings(entry, source, manifest);
    sort_problems(entry);
    return entry;
}

}  // namespace

ManifestResult PluginSource::load_manifest() const {
    // The trevn:: is needed, since inside the member the plain name would find the member itself
    // and not the free functions.
    if (held != nullptr) return trevn::load_manifest(*held);
    return trevn::load_manifest(folder, close_later);
}

i18n::Message PluginSource::check_entry(const Manifest& manifest) const {
    if (held == nullptr) return check_entry_file(manifest);
    if (held->has(wide_from_utf8(manifest.entry))) return {};
    return coded_with_texts("entry_missing", {manifest.entry});
}

bool PluginSource::read_file(const std::filesystem::path& relative, std::string& out) const {
    if (held == nullptr) {
        // The same limit as through a held folder: a mod's folder is not trusted to be small.
        return read_text_file(folder / relative, out, close_later);
    }
    if (held->read_file(relative, kTextFileLimit, out) != HeldFolder::ReadResult::read) {
        return false;
    }
    // Removed here because the held folder hands over the file's raw bytes; a mark left in place
    // would sit in front of the first key of the TOML text.
    if (std::string_view(out).starts_with(kUtf8Bom)) out.erase(0, kUtf8Bom.size());
    return true;
}

void PluginEntry::set_reason(i18n::Message message) {
    // Later calls are ignored, so a symbols mismatch followed by a settings error reports the
    // mismatch.
    if (first_problem.empty()) first_problem = std::move(message);
}

std::string strip_prefix(std::string_view text, std::string_view prefix) {
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return std::string(text);
}

void check_symbols_for_image(PluginEntry& entry, SymbolsFile& file, const std::string& name,
                             const GameImage& image) {
    // Without an image nothing is compared: no problem is added, and symbols_ok stays false.
    if (image.reader == nullptr) return;
    if (!image.sections) {
        add_problem(entry, name, 0, image.exe_name + ": " + image.section_error);
        entry.set_reason(coded_with_texts("image_unreadable", {image.section_error}));
        return;
    }
    // A null build means the executable was not recognised. Both failing branches go on to the
    // check below instead of returning.
    if (image.build != nullptr) {
        const std::string build = image.build;
        entry.symbols_for_build = file.select_build(build);
        if (!entry.symbols_for_build) {
            add_problem(entry, name, file.builds_line,
                        "symbols.toml is for " + join_comma(file.builds) + ", " + image.exe_name +
                            " is " + build);
            entry.set_reason(build_mismatch_message(file, build));
        }
    } else {
        std::string text = image.exe_name;
        if (!image.sha256.empty()) text += " (SHA-256 " + image.sha256 + ")";
        text += " is not a game build this Trevn knows; symbols.toml declares " +
                join_comma(file.builds);
        add_problem(entry, name, file.builds_line, std::move(text));
        entry.set_reason(image.unknown_reason);
    }

    // Also for a build the file does not name: it shows which declarations would still hold.
    entry.symbol_check = verify_symbols(file, *image.sections);
    const SymbolCheck& check = entry.symbol_check;
    for (std::size_t i = 0; i < check.problems.size(); ++i) {
        std::uint32_t line = 0;
        if (i < check.problem_symbols.size() && check.problem_symbols[i] < file.symbols.size()) {
            const SymbolDecl& symbol = file.symbols[check.problem_symbols[i]];
            line = symbol.build_line != 0 ? symbol.build_line : symbol.line;
        }
        add_problem(
            entry, name, line,
            file.listed ? "in build " + file.build + ": " + check.problems[i] : check.problems[i]);
    }
    // After a build mismatch this changes nothing, as that reason is already set.
    if (!check.problems.empty()) entry.set_reason(symbol_mismatch_message(check.problems));
    // Looks at every reason so far, not just the check's own: a file for another build whose
    // declarations all hold still gives false. Settings are read later, so their errors do not
    // affect it.
    entry.symbols_ok = entry.first_problem.empty();
}

PluginEntry read_plugin_folder(const HeldFolder& held, const GameImage& image) {
    PluginSource source{held.folder, nullptr};
    // A folder with a fingerprint problem leaves held null, so plugin.toml comes from disk, and
    // the problem passed along ends the reading after the manifest.
    if (held.fingerprint.problem.empty()) source.held = &held;
    return read_from_source(source, image, held.fingerprint.problem);
}

PluginEntry read_plugin_folder(const std::filesystem::path& folder, const GameImage& image,
                               DeferredCloses* close_later) {
    return read_from_source(PluginSource{folder, nullptr, close_later}, image, {});
}

}  // namespace trevn

/*
 * Generates C, C++ and Rust declarations from the symbols and settings files that a plugin's
 * manifest names. run_gen parses the arguments, loads the manifest and calls one generator
 * function per named file; these append finished texts to a shared list and report problems on
 * stderr. The list is written out only after both have succeeded, so new generating steps belong
 * before the write loop.
 */
#include "tools/trevn/gen_command.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/manifest.h"
#include "core/formats/settings_schema.h"
#include "core/image/symbols_toml.h"
#include "manager/tooling/setting_declarations.h"
#include "manager/tooling/symbol_declarations.h"

namespace trevn::tool {
namespace {

// The language flags are independent, since --lang may be repeated to ask for several. The folder
// holds the plugin and is read from; out is where the generated files go.
struct GenArguments {
    bool c = false, cpp = false, rust = false, rust_sdk = false;
    std::filesystem::path out;
    std::filesystem::path folder;
};

// Answers nullopt, without printing, for an unknown option or language, a missing value, a second
// --out or a second folder. run_gen turns that into exit code 2.
std::optional<GenArguments> parse(const std::vector<std::wstring>& arguments) {
    GenArguments parsed;
    bool any_lang = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument == L"--lang" && i + 1 < arguments.size()) {
            const std::wstring& lang = arguments[++i];
            if (lang == L"c") {
                parsed.c = true;
            } else if (lang == L"cpp") {
                parsed.cpp = true;
            } else if (lang == L"rust") {
                parsed.rust = true;
            } else if (lang == L"rust-sdk") {
                parsed.rust_sdk = true;
            } else {
                // An unknown language refuses the whole command instead of being skipped.
                return std::nullopt;
            }
            any_lang = true;
        } else if (argument == L"--out" && i + 1 < arguments.size() && parsed.out.empty()) {
            parsed.out = std::filesystem::path(arguments[++i]).make_preferred();
        } else if (parsed.folder.empty() && !argument.empty() && !argument.starts_with(L"--")) {
            parsed.folder = std::filesystem::path(argument).make_preferred();
        } else {
            return std::nullopt;
        }
    }
    if (parsed.folder.empty()) return std::nullopt;
    // Both defaults wait until the loop is done, because options may come in any order. No --lang
    // means C, C++ and Rust, while rust-sdk must be asked for by name; a single --lang c turns the
    // other languages off.
    if (!any_lang) parsed.c = parsed.cpp = parsed.rust = true;
    if (parsed.out.empty()) parsed.out = parsed.folder;
    return parsed;
}

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// "file:LINE: message", or "file: message" without a line. A message that already names
// the file under its usual name has that name taken off.
void print_problem(const std::string& file, std::string_view usual_prefix, std::uint32_t line,
                   std::string_view message) {
    if (message.starts_with(usual_prefix)) message.remove_prefix(usual_prefix.size());
    print(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
          std::string(message) + "\n");
}

// Holds a complete file in memory until it is known that nothing was refused.
struct Output {
    std::filesystem::path path;
    std::string text;
};

// The generated texts to write, or false when a problem was printed.
bool generate_symbols(const GenArguments& args, const Manifest& manifest,
                      std::vector<Output>& outputs) {
    // The path as the manifest gives it, relative to the plugin's folder, used in messages and
    // passed to the generator; the file itself is opened below that folder.
    const std::string shown = generic_path_text(wide_from_utf8(manifest.symbols));
    const SymbolsResult read = read_symbols_toml(args.folder / wide_from_utf8(manifest.symbols));
    if (!read.file) {
        print_problem(shown, "symbols.toml: ", read.line, read.error);
        return false;
    }
    const cli::GeneratedFiles files =
        cli::generate_symbol_headers(*read.file, shown, args.c, args.cpp, args.rust, args.rust_sdk);
    if (!files.problem.empty()) {
        print_problem(shown, "symbols.toml: ", files.problem_line, files.problem);
        return false;
    }
    // Notes are only warnings: they are printed and the generation goes on.
    for (const cli::GeneratorNote& note : files.notes) {
        print(shown + ":" + std::to_string(note.line) + ": warning: " + note.text + "\n");
    }
    if (args.c) outputs.push_back({args.out / L"symbols.gen.h", files.c_header});
    if (args.cpp) outputs.push_back({args.out / L"symbols.gen.hpp", files.cpp_header});
    // Both Rust variants share one output file, so asking for both still adds a single
    // symbols.gen.rs.
    if (args.rust || args.rust_sdk) {
        outputs.push_back({args.out / L"symbols.gen.rs", files.rust_module});
    }
    return true;
}

bool generate_settings(const GenArguments& args, const Manifest& manifest,
                       std::vector<Output>& outputs) {
    const std::string shown = generic_path_text(wide_from_utf8(manifest.settings));
    const std::filesystem::path path = args.folder / wide_from_utf8(manifest.settings);
    std::string text;
    bool too_large = false;
    if (!read_text_file_checked(path, text, too_large)) {
        print_problem(shown, "", 0, too_large ? "larger than 16 MB" : "cannot be read");
        return false;
    }
    const SettingsSchema schema = parse_settings_schema(text);
    if (!schema.ok) {
        print_problem(shown, "settings.toml: ", schema.error_line, schema.error);
        return false;
    }
    // The settings generator takes a single Rust flag, so the two variants are merged here, unlike
    // for symbols, where both are passed on.
    const bool rust = args.rust || args.rust_sdk;
    const cli::GeneratedFiles files =
        cli::generate_setting_headers(schema, shown, args.c, args.cpp, rust);
    if (!files.problem.empty()) {
        print_problem(shown, "settings.toml: ", files.problem_line, files.problem);
        return false;
    }
    if (args.c) outputs.push_back({args.out / L"settings.gen.h", files.c_header});
    if (args.cpp) outputs.push_back({args.out / L"settings.gen.hpp", files.cpp_header});
    if (rust) outputs.push_back({args.out / L"settings.gen.rs", files.rust_module});
    return true;
}

}  // namespace

// The manifest decides what is generated: a key left empty skips its file, and with both empty the
// command writes nothing and still answers 0.
int run_gen(const std::vector<std::wstring>& arguments) {
    const std::optional<GenArguments> args = parse(arguments);
    if (!args) return 2;

    const ManifestResult loaded = load_manifest(args->folder);
    if (!loaded.manifest) {
        // "plugin.toml not found" and the size refusal name the file themselves.
        if (loaded.error.starts_with("plugin.toml: ")) {
            print_problem("plugin.toml", "plugin.toml: ", loaded.line, loaded.error);
        } else {
            // Printed as it is, since adding plugin.toml in front would name the file twice.
            print(loaded.error + "\n");
        }
        return 1;
    }
    const Manifest& manifest = *loaded.manifest;

    // Everything is generated before anything is written, so that a refused file leaves the
    // output folder as it was.
    std::vector<Output> outputs;
    bool ok = true;
    // The call stands to the left of && so that it runs whatever ok already holds. With the
    // operands swapped in the next line, a refused symbols file would hide the problems of the
    // settings file; this way one run reports both.
    if (!manifest.symbols.empty()) ok = generate_symbols(*args, manifest, outputs) && ok;
    if (!manifest.settings.empty()) ok = generate_settings(*args, manifest, outputs) && ok;
    if (!ok) return 1;

    for (const Output& output : outputs) {
        std::string error;
        // The first failed write ends the command with 1; files earlier in the list, symbols
        // before settings, are already written by then.
        if (!write_file_atomic(output.path, output.text, error)) {
            print(error + "\n");
            return 1;
        }
    }
    return 0;
}

}  // namespace trevn::tool

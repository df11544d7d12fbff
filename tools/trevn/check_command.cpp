#include "tools/trevn/check_command.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/text.h"
#include "core/image/build_identity.h"
#include "manager/cli/plugin_check.h"

namespace trevn::tool {
namespace {

struct CheckArguments {
    cli::CheckOptions options;
    const char* assumed_build = nullptr;  // a row of the known-builds table
};

void print(const std::string& text, std::FILE* to = stdout) {
    std::fwrite(text.data(), 1, text.size(), to);
}

// None after printing why the arguments cannot be used.
std::optional<CheckArguments> parse(const std::vector<std::wstring>& arguments) {
    CheckArguments parsed;
    bool folder_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument == L"--exe" && i + 1 < arguments.size() && parsed.options.exe.empty()) {
            parsed.options.exe = std::filesystem::path(arguments[++i]).make_preferred();
        } else if (argument == L"--no-lock") {
            parsed.options.write_lock = false;
        } else if (argument == L"--strict-translations") {
            parsed.options.missing_translations_are_errors = true;
        } else if (argument == L"--assume-build" && i + 1 < arguments.size() &&
                   !parsed.assumed_build) {
            const std::string id = utf8_from_wide(arguments[++i]);
            for (const KnownBuild& row : known_builds()) {
                if (id == row.id) parsed.assumed_build = row.id;
            }
            if (!parsed.assumed_build) {
                print("--assume-build: " + id + " is not a build this Trevn knows\n", stderr);
                return std::nullopt;
            }
        } else if (!folder_given && !argument.empty() && !argument.starts_with(L"--")) {
            parsed.options.folder = std::filesystem::path(argument).make_preferred();
            folder_given = true;
        } else {
            return std::nullopt;
        }
    }
    if (!folder_given) return std::nullopt;
    if (parsed.assumed_build && parsed.options.exe.empty()) {
        print("--assume-build needs --exe\n", stderr);
        return std::nullopt;
    }
    if (const char* build = parsed.assumed_build) {
        // The game double is rebuilt often, so its digest cannot name it; the author says which
        // build the executable is.
        parsed.options.known_build = [build](std::string_view) { return build; };
    }
    return parsed;
}

// "file:LINE: message", or "file: message" for an entry without a line.
void print_entries(const std::vector<cli::CheckProblem>& entries, std::string_view kind) {
    for (const cli::CheckProblem& entry : entries) {
        std::string line = entry.file;
        if (entry.line > 0) line += ":" + std::to_string(entry.line);
        line += ": " + std::string(kind) + entry.message + "\n";
        print(line);
    }
}

std::string count_text(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

void print_report(const cli::CheckReport& report) {
    print_entries(report.problems, "");
    print_entries(report.warnings, "warning: ");
    if (!report.reason_text.empty()) {
        print("the loader would skip the plugin: " + report.reason_text + "\n");
    }
    if (report.exe_given && !report.exe_sha256.empty()) {
        print(report.exe + ": " +
              (report.exe_build.empty() ? std::string("an unknown build")
                                        : "build " + report.exe_build) +
              " (SHA-256 " + report.exe_sha256 + ")\n");
    }
    if (!report.lock_status.empty()) print("symbols.lock: " + report.lock_status + "\n");
    switch (report.status) {
        case cli::CheckStatus::passed:
            print("passed" +
                  (report.warnings.empty() ? std::string()
                                           : ", " + count_text(report.warnings.size(), "warning")) +
                  "\n");
            break;
        case cli::CheckStatus::problems:
            print(count_text(report.problems.size(), "problem") + ", " +
                  count_text(report.warnings.size(), "warning") + "\n");
            break;
        case cli::CheckStatus::not_checked:
            print("not checked: " + report.message + "\n");
            break;
    }
}

}  // namespace

int run_check(const std::vector<std::wstring>& arguments) {
    const std::optional<CheckArguments> args = parse(arguments);
    if (!args) return kBadArguments;
    const cli::CheckReport report = cli::check_plugin(args->options);
    print_report(report);
    switch (report.status) {
        case cli::CheckStatus::passed:
            return 0;
        case cli::CheckStatus::problems:
            return 1;
        default:
            return 2;
    }
}

}  // namespace trevn::tool

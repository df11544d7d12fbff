/*
 * Checks parsed symbols against the executable and records the outcome in symbols.lock. One flag
 * runs through the work: it starts as whether the folder reading found no problem in the symbols
 * file, and a failed boundary or resume check clears it. write_lock then stores it as this
 * executable's result, next to results for other builds that still hold. Only symbols with a
 * verified address are examined.
 */
#include "manager/cli/symbols_against_exe.h"

#include <cstdio>
#include <unordered_set>
#include <utility>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "manager/cli/symbols_lock.h"
#include "manager/environment/instruction_boundaries.h"

namespace trevn::cli {
namespace {

constexpr std::string_view kLockName = "symbols.lock";

// A build_line of 0 means that there is no line of its own for the build, so the symbol's general
// line is used.
std::uint32_t symbol_line(const SymbolDecl& decl) {
    return decl.build_line != 0 ? decl.build_line : decl.line;
}

// Gives upper-case hex without padding, so 4096 becomes "0x1000". The buffer has room for the
// prefix, the 16 digits of a 64-bit value and the terminator.
std::string rva_text(std::uint32_t rva) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(rva));
    return text;
}

// The new lock's checks: for format 2 those of other builds are kept from the old lock while
// symbols.toml is unchanged, in the order of the builds the file names.
std::vector<LockCheck> lock_checks(const SymbolsFile& symbols, const SymbolsLock& lock,
                                   const LockCheck& fresh, const std::string* old_text) {
    if (lock.format != 2) return {fresh};
    std::optional<SymbolsLock> old;
    if (old_text != nullptr) old = read_symbols_lock(*old_text).lock;
    // An old result holds only for the symbols text it was made from, so a different digest drops
    // the results of all other builds.
    const bool keep_old = old && old->format == 2 && old->symbols_sha256 == lock.symbols_sha256;
    std::vector<LockCheck> checks;
    // Walking the file's builds fixes the order and drops builds it no longer names. With builds
    // A, B, C, a fresh result for B and old ones for A and C, the lock lists A, B, C, with B's old
    // result replaced.
    for (const std::string& build : symbols.builds) {
        if (build == fresh.build) {
            checks.push_back(fresh);
        } else if (keep_old) {
            for (const LockCheck& check : old->checks) {
                if (check.build == build) {
                    checks.push_back(LockCheck{check.exe_sha256, check.build, check.ok, 0});
                }
            }
        }
    }
    return checks;
}

void write_lock(const CheckOptions& options, const SymbolsFile& symbols, bool ok,
                const std::string& symbols_path_text, CheckReport& report) {
    std::string symbols_text;
    const std::string symbols_name = report.manifest ? report.manifest->symbols : std::string();
    if (!read_whole_file(options.folder / wide_from_utf8(symbols_name), symbols_text)) {
        report = fail_check(std::move(report), "cannot read " + symbols_path_text);
        return;
    }
    const std::filesystem::path lock_path = options.folder / kLockName;
    std::string old_text;
    const bool had_old = read_whole_file(lock_path, old_text);

    SymbolsLock lock;
    lock.format = symbols.listed ? 2 : 1;
    lock.tool = lock_tool_text();
    lock.symbols_sha256 = symbols_text_sha256(symbols_text);
    const LockCheck fresh{report.exe_sha256, report.exe_build, ok, 0};
    // lock_checks reads the format and the digest from lock, so both must be set before this call.
    lock.checks = lock_checks(symbols, lock, fresh, had_old ? &old_text : nullptr);

    const std::string text = format_symbols_lock(lock);
    // An identical lock is left untouched on disk. had_old is tested too, because an unread file
    // also leaves old_text unusable for comparison.
    if (had_old && text == old_text) {
        report.lock_status = "unchanged";
        return;
    }
    std::string error;
    if (!write_file_atomic(lock_path, text, error)) {
        report = fail_check(std::move(report), "cannot write " + path_text(lock_path));
        return;
    }
    report.lock_status = "written";
}

}  // namespace

// Compares path texts, so symbols_path_text must be built the same way: the folder joined with the
// relative name, then passed through path_text.
bool symbols_file_clean(const PluginEntry& entry, const std::filesystem::path& folder,
                        const std::string& symbols_path_text) {
    for (const Problem& problem : entry.problems) {
        if (path_text(folder / wide_from_utf8(problem.file)) == symbols_path_text) return false;
    }
    return true;
}

void verify_symbols_and_write_lock(const CheckOptions& options, const SymbolsFile& symbols,
                                   const PluginEntry& entry, const GameImage& image,
                                   const std::string& symbols_path_text, CheckReport& report) {
    bool ok = symbols_file_clean(entry, options.folder, symbols_path_text);

    // A symbol without a verification result (the image's sections could not be read) is
    // treated as failed: nothing is known of where it lies.
    const SymbolCheck& check = entry.symbol_check;
    std::unordered_set<std::uint32_t> failed(check.problem_symbols.begin(),
                                             check.problem_symbols.end());
    // decl.id serves as an index into check.symbols, so that list may be read only for symbols
    // this accepts.
    const auto verified = [&](const SymbolDecl& decl) {
        return decl.id < check.symbols.size() && failed.count(decl.id) == 0;
    };

    for (const SymbolDecl& decl : symbols.symbols) {
        if (verified(decl) && decl.memory == MemoryKind::code && !decl.bytes.empty()) {
            // The length is the number of declared bytes: 14 bytes at rva 0x1000 cover 0x1000 to
            // 0x100D.
            report.code_ranges.push_back(CodeRange{decl.name, symbol_line(decl),
                                                   check.symbols[decl.id].rva,
                                                   static_cast<std::uint32_t>(decl.bytes.size())});
        }
    }
    for (const SymbolDecl& decl : symbols.symbols) {
        if (decl.absent) report.absent_symbols.push_back(decl.name);
    }

    for (const SymbolDecl& decl : symbols.symbols) {
        if (!verified(decl) || decl.absent || !image.sections) continue;
        const std::uint32_t rva = check.symbols[decl.id].rva;
        const ImageSection* section = image.sections->find_section(rva, 1);
        if (section == nullptr) continue;
        std::string prefix = symbols.listed ? "in build " + symbols.build + ": " : std::string();
        prefix += "symbol " + decl.name + " (rva " + rva_text(rva) + "): ";

        // A problem found here does not end the work on the symbol: its resume target is still
        // checked, so one symbol can give two findings.
        if (section->kind == MemoryKind::code && decl.needs_boundary_check(decl.absent) &&
            image.reader != nullptr) {
            std::string problem = check_instruction_boundaries(decl, rva, *image.reader);
            if (!problem.empty()) {
                report.problems.push_back(
                    CheckProblem{symbols_path_text, symbol_line(decl), prefix + problem});
                ok = false;
            }
        }
        if (decl.resume.empty()) continue;
        const SymbolDecl* target = symbols.find(decl.resume);
        // A target that is unknown, absent or unverified has no address to judge, so it is passed
        // over without clearing ok.
        if (target == nullptr || target->absent || !verified(*target)) continue;
        const ImageSection* target_section =
            image.sections->find_section(check.symbols[target->id].rva, 1);
        if (target_section != nullptr && target_section->kind != MemoryKind::code) {
            report.problems.push_back(CheckProblem{symbols_path_text, symbol_line(decl),
                                                   prefix + "resume names " + target->name +
                                                       ", which is not in code (section " +
                                                       target_section->name + ")"});
            ok = false;
        }
    }

    // A failed check does not prevent the writing: the lock is written with ok as false, so the
    // failure is on record. Without a build selected in the symbols file there is no result to
    // store.
    if (!options.write_lock || !entry.symbols_for_build) return;
    write_lock(options, symbols, ok, symbols_path_text, report);
}

}  // namespace trevn::cli

/*
 * Turns a SymbolsLock into the text of symbols.lock, parses such text back, and decides whether a
 * folder's lock still vouches for its symbols.toml. symbols_lock_status drives the reading side:
 * it loads the file, has read_symbols_lock parse it, compares the recorded hash with
 * symbols_text_sha256 of the current text, then looks at the results and the builds. The parsing
 * functions share one LockReadResult and stop at the first refusal. Its `lock` is filled only once
 * the whole text has been accepted, so callers test that.
 */
#include "manager/cli/symbols_lock.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/limited_reads.h"
#include "core/image/image_hash.h"
#include "core/plan/start_plan.h"

namespace trevn::cli {
namespace {

constexpr std::string_view kLockFileName = "symbols.lock";

template <std::size_t N>
bool key_allowed(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::uint32_t node_line(const toml::node* node) {
    return node != nullptr ? node->source().begin.line : 0;
}

// The first key of the table, in the parser's order (sorted by key text), that is not
// allowed; false after setting the error.
template <std::size_t N>
bool check_keys(const toml::table& table, const std::array<std::string_view, N>& keys,
                std::string_view prefix, LockReadResult& result) {
    for (const auto& [key, node] : table) {
        if (!key_allowed(keys, key.str())) {
            set_lock_error(result,
                           "unknown key '" + std::string(prefix) + std::string(key.str()) + "'",
                           &node);
            return false;
        }
    }
    return true;
}

// The string value of `key`; none after setting "missing or invalid" at the value's line, or
// at `missing_line` when the key is absent.
std::optional<std::string> required_string(const toml::table& table, std::string_view key,
                                           std::uint32_t missing_line, LockReadResult& result) {
    const toml::node* node = table.get(key);
    if (node != nullptr && node->is_string()) return node->as_string()->get();
    set_lock_error(result, "missing or invalid '" + std::string(key) + "'", node);
    // set_lock_error has just put 0 there for the null node; the caller's line replaces it, for a
    // check the line recorded for its table.
    if (node == nullptr) result.error_line = missing_line;
    return std::nullopt;
}

void add_problem(CheckReport& report, std::string file, std::uint32_t line, std::string message) {
    report.problems.push_back(CheckProblem{std::move(file), line, std::move(message)});
}

}  // namespace

std::string lock_tool_text() {
    return std::string("trevn ") + kTrevnVersionText;
}

std::string toml_quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where plain char is signed, the bytes of UTF-8 characters are negative and would pass
        // the test for control characters below; as unsigned they are 0x80 and up.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\t':
                quoted += "\\t";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", byte);
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
    }
    quoted += '"';
    return quoted;
}

std::string format_symbols_lock(const SymbolsLock& lock) {
    std::string text =
        "# Written by trevn check --exe; trevn check without the game fails when it does not "
        "match\n"
        "# symbols.toml. Commit it with symbols.toml.\n";
    text += "format = " + std::to_string(lock.format) + "\n";
    text += "tool = " + toml_quote(lock.tool) + "\n";
    text += "symbols_sha256 = " + toml_quote(lock.symbols_sha256) + "\n";
    const auto result = [](const LockCheck& check) {
        return std::string("result = ") + (check.ok ? "\"ok\"" : "\"problems\"") + "\n";
    };
    // Every format but 2 takes the flat form, which has room for one check: checks after the first
    // are not written, and with none the three keys are left out, which read_symbols_lock refuses
    // in format 1.
    if (lock.format != 2) {
        if (!lock.checks.empty()) {
            const LockCheck& check = lock.checks.front();
            text += "exe_sha256 = " + toml_quote(check.exe_sha256) + "\n";
            text += "build = " + toml_quote(check.build) + "\n";
            text += result(check);
        }
        return text;
    }
    // The tables come after all the top-level keys because in TOML a key that follows a [[check]]
    // header belongs to that table.
    for (const LockCheck& check : lock.checks) {
        text += "\n[[check]]\n";
        text += "build = " + toml_quote(check.build) + "\n";
        text += "exe_sha256 = " + toml_quote(check.exe_sha256) + "\n";
        text += result(check);
    }
    return text;
}

void set_lock_error(LockReadResult& result, std::string text, const toml::node* node) {
    result.error = std::move(text);
    result.error_line = node_line(node);
}

// For format 1 the table is the document's root, for format 2 one [[check]] element. The lock
// gains a check only after all three values have passed, so a refusal leaves its list as it was.
bool read_lock_check(const toml::table& table, LockReadResult& result, SymbolsLock& lock) {
    const std::uint32_t table_line = node_line(&table);
    const std::optional<std::string> exe_sha256 =
        required_string(table, "exe_sha256", table_line, result);
    if (!exe_sha256) return false;
    const std::optional<std::string> build = required_string(table, "build", table_line, result);
    if (!build) return false;
    const toml::node* value = table.get("result");
    const std::optional<std::string_view> word =
        value != nullptr ? value->value<std::string_view>() : std::nullopt;
    if (!word || (*word != "ok" && *word != "problems")) {
        set_lock_error(result, "result must be \"ok\" or \"problems\"", value);
        if (value == nullptr) result.error_line = table_line;
        return false;
    }
    // The line of `result` is kept so that symbols_lock_status can point at a check that found
    // problems.
    lock.checks.push_back(LockCheck{*exe_sha256, *build, *word == "ok", node_line(value)});
    return true;
}

LockReadResult read_symbols_lock(std::string_view text) {
    LockReadResult result;
    if (text.size() > 2 && text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    toml::table root;
    try {
        root = parse_toml(text);
    } catch (const toml::parse_error& error) {
        result.error = std::string(error.description());
        result.error_line = error.source().begin.line;
        return result;
    }

    const toml::node* format_node = root.get("format");
    const std::optional<std::int64_t> format =
        format_node != nullptr && format_node->is_integer()
            ? std::optional<std::int64_t>(format_node->as_integer()->get())
            : std::nullopt;
    // An absent or non-integer format compares unequal to 2 and so is held to the format 1 keys.
    // Keys are checked before the format, so an unknown key is the error reported even where the
    // format would be refused too.
    const bool keys_ok = format == 2 ? check_keys(root, kLockKeysFormat2, "", result)
                                     : check_keys(root, kLockKeysFormat1, "", result);
    if (!keys_ok) return result;
    if (!format) {
        set_lock_error(result, "missing 'format'", nullptr);
        return result;
    }
    if (*format != 1 && *format != 2) {
        set_lock_error(result,
                       "format " + std::to_string(*format) + " is not supported by " +
                           lock_tool_text() + "; update trevn",
                       format_node);
        return result;
    }

    SymbolsLock lock;
    lock.format = static_cast<std::int32_t>(*format);
    const std::optional<std::string> tool = required_string(root, "tool", 0, result);
    if (!tool) return result;
    lock.tool = *tool;
    const std::optional<std::string> sha256 = required_string(root, "symbols_sha256", 0, result);
    if (!sha256) return result;
    lock.symbols_sha256 = *sha256;

    // Format 1 keeps its one check among the top-level keys, so the root itself is read as the
    // check. In format 2 an absent `check` is accepted and leaves the list empty;
    // symbols_lock_status then reports each build that symbols.toml names.
    if (lock.format == 1) {
        if (!read_lock_check(root, result, lock)) return result;
    } else if (const toml::node* checks = root.get("check")) {
        const toml::array* tables = checks->as_array();
        // An empty array is no array of tables either.
        if (tables == nullptr || !tables->is_array_of_tables()) {
            set_lock_error(result, "check must be [[check]] tables", checks);
            return result;
        }
        for (const toml::node& element : *tables) {
            const toml::table& table = *element.as_table();
            if (!check_keys(table, kLockCheckKeys, "check.", result)) return result;
            if (!read_lock_check(table, result, lock)) return result;
        }
    }
    result.symbols_sha256_line = node_line(root.get("symbols_sha256"));
    result.lock = std::move(lock);
    return result;
}

std::string symbols_text_sha256(std::string_view text) {
    if (text.size() > 2 && text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR goes only when a LF comes right after it, so CR CR LF becomes CR LF: the first CR
        // is followed by another CR and stays. A CR that ends the text stays too.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normal += text[i];
    }
    // The length is passed as 32 bits, so the text must be shorter than 4 GiB.
    return sha256_hex(normal.data(), static_cast<std::uint32_t>(normal.size()));
}

bool read_whole_file(const std::filesystem::path& path, std::string& out) {
    // `out` is assigned only on success; a failed read leaves the caller's string as it was.
    std::optional<std::string> bytes = read_file_limited(path, kTextFileLimit);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

// A lock that cannot be read, one that is refused, a stale hash and a check with problems each
// file one problem and return, in that order. Only the builds are gone through to the end.
// `lock_status` is left untouched unless every test passes.
void symbols_lock_status(const std::filesystem::path& folder, const SymbolsFile& symbols,
                         std::string_view text, const std::string& symbols_path_text,
                         CheckReport& report) {
    const std::string lock_path = path_text(folder / kLockFileName);
    std::string lock_text;
    if (!read_whole_file(folder / kLockFileName, lock_text)) {
        add_problem(report, symbols_path_text, 0,
                    std::string(kLockFileName) +
                        " is missing: run trevn check --exe <eu4.exe> and commit it");
        return;
    }
    const LockReadResult read = read_symbols_lock(lock_text);
    if (!read.lock) {
        add_problem(report, lock_path, read.error_line, read.error);
        return;
    }
    // Compared before the results, since a result recorded for another text says nothing about the
    // present one.
    if (read.lock->symbols_sha256 != symbols_text_sha256(text)) {
        add_problem(report, lock_path, read.symbols_sha256_line,
                    "stale: symbols.toml changed after the last trevn check --exe; run it again "
                    "and commit " +
                        std::string(kLockFileName));
        return;
    }
    for (const LockCheck& check : read.lock->checks) {
        if (!check.ok) {
            add_problem(report, lock_path, check.line,
                        "the last trevn check --exe (eu4.exe " + check.build +
                            ") found problems; fix symbols.toml and run it again");
            return;
        }
    }
    bool missing = false;
    // Every build without a check gets its own problem: with builds A and B and a check of A
    // alone, only B is reported. Checks of builds that symbols.toml does not name are passed over
    // here, though one that found problems has already ended the function above.
    for (const std::string& build : symbols.builds) {
        const bool checked =
            std::any_of(read.lock->checks.begin(), read.lock->checks.end(),
                        [&](const LockCheck& check) { return check.build == build; });
        if (!checked) {
            add_problem(report, lock_path, 0,
                        "no check of build " + build +
                            ": run trevn check --exe with its eu4.exe "
                            "and commit " +
                            std::string(kLockFileName));
            missing = true;
        }
    }
    if (!missing) report.lock_status = "matches";
}

}  // namespace trevn::cli

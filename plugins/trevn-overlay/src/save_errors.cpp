#include "save_errors.h"

#include "ui/i18n/texts.h"

namespace overlay {
namespace {

using trevn::i18n::format;

// What the loader adds when the values file is there but it will not rewrite it blind.
constexpr std::string_view kKept =
    "; not rewritten, so the values in it are kept (fix or delete it while the game is closed)";

bool take_suffix(std::string_view& text, std::string_view suffix) {
    if (!text.ends_with(suffix)) return false;
    text.remove_suffix(suffix.size());
    return true;
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Where the first colon and blank stand; a Windows path holds none, past its drive.
std::size_t colon_at(std::string_view text) {
    for (std::size_t at = text.find(':'); at != std::string_view::npos;
         at = text.find(':', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == ' ') return at;
    }
    return std::string_view::npos;
}

// A path as the loader names a file: whole, from a drive or a server. A refusal that names
// something else there ("cannot replace the damaged copy ...") is another shape.
bool whole_path(std::string_view text) {
    if (text.starts_with("\\\\") || text.starts_with("//")) return true;
    if (text.size() < 3 || text[1] != ':' || (text[2] != '\\' && text[2] != '/')) return false;
    const char drive = static_cast<char>(text[0] | 0x20);
    return drive >= 'a' && drive <= 'z';
}

// "<what> (error <number>)": the what and the number.
bool take_error_code(std::string_view text, std::string_view& what, std::string_view& code) {
    constexpr std::string_view kOpen = " (error ";
    if (!take_suffix(text, ")")) return false;
    const std::size_t open = text.rfind(kOpen);
    if (open == std::string_view::npos || !all_digits(text.substr(open + kOpen.size()))) {
        return false;
    }
    what = text.substr(0, open);
    code = text.substr(open + kOpen.size());
    return true;
}

// Why a values file that is there is kept as it is. The first colon and blank end the path
// (and its line number).
std::optional<std::string> kept_problem(std::string_view problem) {
    std::string_view path;
    std::string_view code;
    if (take_error_code(problem, path, code) && take_suffix(path, " cannot be read")) {
        return format("{0} cannot be read (error {1})", {path, code});
    }
    if (std::string_view whole = problem; take_suffix(whole, " is larger than 16 MB")) {
        return format("{0} is larger than 16 MB", {whole});
    }
    const std::size_t colon = colon_at(problem);
    if (colon == std::string_view::npos) return std::nullopt;
    path = problem.substr(0, colon);
    const std::string_view detail = problem.substr(colon + 2);
    constexpr std::string_view kLine = " line ";
    const std::size_t line = path.rfind(kLine);
    if (line != std::string_view::npos && all_digits(path.substr(line + kLine.size()))) {
        return format("{0} line {1}: {2}",
                      {path.substr(0, line), path.substr(line + kLine.size()), detail});
    }
    return std::string(path) + trevn::i18n::tr(": ") + std::string(detail);
}

// "<verb> <path> (error <number>)" as the loader words it, in the player's language.
std::optional<std::string> verb_path_code(std::string_view text, std::string_view verb,
                                          const char* templ) {
    std::string_view path;
    std::string_view code;
    if (!take_prefix(text, verb) || !take_prefix(text, " ") || !take_error_code(text, path, code) ||
        !whole_path(path)) {
        return std::nullopt;
    }
    return format(templ, {path, code});
}

}  // namespace

std::optional<std::string> file_save_error(std::string_view reason) {
    struct Shape {
        std::string_view verb;
        const char* templ;
    };
    static constexpr Shape kShapes[] = {
        {"cannot lock", "cannot lock {0} (error {1})"},
        {"cannot open", "cannot open {0} (error {1})"},
        {"cannot write", "cannot write {0} (error {1})"},
        {"cannot create", "cannot create {0} (error {1})"},
        {"cannot replace", "cannot replace {0} (error {1})"},
    };
    for (const Shape& shape : kShapes) {
        if (auto said = verb_path_code(reason, shape.verb, shape.templ)) return said;
    }
    std::string_view rest = reason;
    if (take_prefix(rest, "cannot lock ")) {
        constexpr std::string_view kEditing = ": another program has been editing it for ";
        const std::size_t editing = rest.find(kEditing);
        if (editing == std::string_view::npos || !whole_path(rest.substr(0, editing))) {
            return std::nullopt;
        }
        std::string_view seconds = rest.substr(editing + kEditing.size());
        if (!take_suffix(seconds, " s; try again") || !all_digits(seconds)) return std::nullopt;
        return format("cannot lock {0}: another program has been editing it for {1} s; try again",
                      {rest.substr(0, editing), seconds});
    }
    if (rest = reason; take_prefix(rest, "cannot read ")) {
        // Opened, but too large to edit or not read to its end: the loader names no error.
        std::string_view path;
        std::string_view code;
        if (!whole_path(rest) || take_error_code(rest, path, code)) return std::nullopt;
        return format("cannot read {0}", {rest});
    }
    if (rest = reason; take_prefix(rest, "cannot remove ")) {
        const std::size_t colon = colon_at(rest);
        if (colon == std::string_view::npos || !whole_path(rest.substr(0, colon))) {
            return std::nullopt;
        }
        return format("cannot remove {0}: {1}", {rest.substr(0, colon), rest.substr(colon + 2)});
    }
    return std::nullopt;
}

std::string settings_save_error(std::string_view reason) {
    std::string_view problem = reason;
    if (take_suffix(problem, kKept)) {
        if (const std::optional<std::string> kept = kept_problem(problem)) {
            return format(
                "{0}; not rewritten, so the values in it are kept (fix or delete it while the "
                "game is closed)",
                {*kept});
        }
        return std::string(reason);
    }
    return file_save_error(reason).value_or(std::string(reason));
}

}  // namespace overlay

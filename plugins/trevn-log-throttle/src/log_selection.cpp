/*
 * Turns a comma-separated setting into a set of log names and tests paths against it. Names are
 * stored in lower case when parsed, so a match lowers only the path's side, byte by byte and for
 * A-Z alone. The path helpers answer views into the caller's text, which must outlive them.
 */
#include "log_selection.h"

namespace log_throttle {
namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view piece) {
    const size_t first = piece.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string_view file_name_of(std::string_view path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view without_line_ends(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

LogSelection parse_logs(std::string_view text) {
    LogSelection selection;
    while (true) {
        const size_t comma = text.find(',');
        // Without a further comma the piece runs to the end of the text, so the last one is
        // handled before the loop ends: "A.log, ,*" gives the name a.log, skips the blank piece
        // and sets all.
        const std::string_view piece = trimmed(text.substr(0, comma));
        if (piece == "*") {
            selection.all = true;
        } else if (!piece.empty()) {
            std::string name(piece);
            for (char& c : name) c = ascii_lower(c);
            selection.names.push_back(std::move(name));
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return selection;
}

bool LogSelection::matches(std::string_view path) const {
    if (all) return true;
    const std::string_view file = file_name_of(path);
    if (file.empty()) return false;
    for (const std::string& name : names) {
        if (name.size() != file.size()) continue;
        // The equal sizes checked above keep name[i] in range.
        size_t i = 0;
        while (i < file.size() && ascii_lower(file[i]) == name[i]) ++i;
        if (i == file.size()) return true;
    }
    return false;
}

}  // namespace log_throttle

#include "manager/cli/import_name.h"

#include <vector>

namespace trevn::cli {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

ImportPath path_kind(std::string_view name) {
    // "\x.dll" is rooted on the current drive, "\\server\share\x.dll" on a share, "C:x.dll"
    // and "C:\x.dll" on a drive: none of them is looked for in the search's folders.
    if (!name.empty() && is_separator(name.front())) return ImportPath::full;
    if (name.size() >= 2 && name[1] == ':') return ImportPath::full;
    if (name.find_first_of("\\/") == std::string_view::npos) return ImportPath::none;
    return ImportPath::relative;
}

// A relative path with its "." parts and empty parts dropped and each ".." taking away the
// part before it, where there is one; the parts joined with '\'.
std::string resolved(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) continue;
        const std::string_view part = path.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string joined;
    for (const std::string_view part : parts) {
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    return joined;
}

}  // namespace

ImportName read_import_name(std::string_view written) {
    std::string file(written);
    while (!file.empty() && file.back() == ' ') file.pop_back();
    const std::size_t last = file.find_last_of("\\/");
    const std::size_t start = last == std::string::npos ? 0 : last + 1;
    const std::string_view part = std::string_view(file).substr(start);
    if (!part.empty() && part.back() == '.') {
        // "." and ".." name folders, which no trimming makes a file.
        if (part.find_first_not_of('.') != std::string_view::npos) {
            while (file.size() > start && (file.back() == '.' || file.back() == ' ')) {
                file.pop_back();
            }
        }
    } else if (part.find('.') == std::string_view::npos) {
        file += ".dll";
    }
    ImportPath path = path_kind(file);
    if (path == ImportPath::relative) {
        std::string plain = resolved(file);
        if (!plain.empty()) file = std::move(plain);
        if (file.find('\\') == std::string::npos && file != "..") path = ImportPath::none;
    }
    return {std::string(written), std::move(file), path};
}

std::string_view file_name_of(const ImportName& name) {
    const std::size_t last = name.file.find_last_of("\\/");
    return last == std::string::npos ? std::string_view(name.file)
                                     : std::string_view(name.file).substr(last + 1);
}

}  // namespace trevn::cli

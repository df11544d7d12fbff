#include "plugins/common/whole_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "core/formats/files.h"

namespace trevn::plugin_kit {
namespace {

bool write_all(HANDLE file, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, text.data() + at, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        at += written;
    }
    return true;
}

std::string code_text(std::uint32_t code) {
    return " (error " + std::to_string(code) + ")";
}

// What a path that refused to be replaced or made is. Windows answers "access denied" alike
// for a file that can never be replaced (read-only, a folder) and for one that is held for a
// moment (open without delete sharing, or its deletion pending), so the error code alone does
// not tell them apart: the path itself does.
WholeFileWrite judge_denied(const std::filesystem::path& path, std::string& why) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const std::string name = generic_path_text(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            why = name + " is a folder";
            return WholeFileWrite::failed;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            why = name + " is read-only";
            return WholeFileWrite::failed;
        }
    }
    // A plain file, one being deleted (whose attributes are denied too), or none yet: someone
    // holds it or the ".tmp" for now, as a virus scanner holds a file just made.
    why = "another program holds " + name + " open";
    return WholeFileWrite::held_open;
}

WholeFileWrite judge_failure(std::uint32_t code, const std::filesystem::path& path,
                             std::string_view doing, std::string& why) {
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            why = "another program holds " + generic_path_text(path) + " open";
            return WholeFileWrite::held_open;
        case ERROR_ACCESS_DENIED:
            return judge_denied(path, why);
        case ERROR_PATH_NOT_FOUND:
            why = "the folder " + generic_path_text(path.parent_path()) + " does not exist";
            return WholeFileWrite::failed;
        default:
            why = generic_path_text(path) + " cannot be " + std::string(doing) + code_text(code);
            return WholeFileWrite::failed;
    }
}

}  // namespace

WholeFileWrite try_write_file_whole(const std::wstring& path, std::string_view text,
                                    std::string* why) {
    std::string reason;
    const std::filesystem::path target(path);
    const std::filesystem::path temporary(path + L".tmp");
    WholeFileWrite result = WholeFileWrite::written;
    {
        const UniqueHandle file = create_fresh_file(temporary);
        if (!file) {
            result = judge_failure(GetLastError(), temporary, "made", reason);
        } else if (!write_all(file.get(), text)) {
            reason =
                generic_path_text(temporary) + " cannot be written" + code_text(GetLastError());
            result = WholeFileWrite::failed;
        }
    }
    if (result == WholeFileWrite::written) {
        // No wait inside: the game's main thread writes this way, and whether to try again
        // is its caller's choice.
        const std::uint32_t code = replace_file(temporary, target, 0);
        if (code != 0) result = judge_failure(code, target, "replaced", reason);
    }
    if (why != nullptr) *why = std::move(reason);
    return result;
}

bool write_file_whole(const std::wstring& path, std::string_view text, int tries, int pause_ms) {
    for (int attempt = 1;; ++attempt) {
        const WholeFileWrite result = try_write_file_whole(path, text);
        if (result == WholeFileWrite::written) return true;
        if (result != WholeFileWrite::held_open || attempt >= tries) return false;
        Sleep(static_cast<DWORD>(pause_ms));
    }
}

}  // namespace trevn::plugin_kit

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

// The errors of a rename over a file that someone holds open for this moment.
bool held_open(std::uint32_t code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
           code == ERROR_LOCK_VIOLATION;
}

}  // namespace

WholeFileWrite try_write_file_whole(const std::wstring& path, std::string_view text) {
    const std::filesystem::path temporary(path + L".tmp");
    {
        const UniqueHandle file = create_fresh_file(temporary);
        if (!file || !write_all(file.get(), text)) return WholeFileWrite::failed;
    }
    const std::uint32_t code = replace_file(temporary, std::filesystem::path(path));
    if (code == 0) return WholeFileWrite::written;
    return held_open(code) ? WholeFileWrite::held_open : WholeFileWrite::failed;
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

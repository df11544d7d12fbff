#include "core/formats/limited_reads.h"

#include <windows.h>

#include "core/base/unique_handle.h"

namespace trevn {
namespace {

UniqueHandle open_shared(const std::filesystem::path& file) {
    return UniqueHandle(CreateFileW(file.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads up to size bytes at the current position; false only when the read call failed.
bool read_some(HANDLE file, std::uint64_t size, std::string& out) {
    out.assign(static_cast<std::size_t>(size), '\0');
    DWORD got = 0;
    if (size != 0 && !ReadFile(file, out.data(), static_cast<DWORD>(size), &got, nullptr)) {
        return false;
    }
    out.resize(got);
    return true;
}

}  // namespace

std::optional<std::string> read_file_limited(const std::filesystem::path& file,
                                             std::uint64_t max_bytes) {
    const UniqueHandle handle = open_shared(file);
    if (!handle) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0) return std::nullopt;
    const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    // One ReadFile call takes at most a DWORD's worth of bytes.
    if (bytes > max_bytes || bytes > MAXDWORD) return std::nullopt;
    std::string out;
    // A read that ends early was cut short by another program: those bytes are not the file.
    if (!read_some(handle.get(), bytes, out) || out.size() != bytes) return std::nullopt;
    return out;
}

std::string read_file_tail(const std::filesystem::path& file, std::uint64_t max_lines,
                           std::uint64_t max_bytes) {
    if (max_lines == 0 || max_bytes == 0) return {};
    const UniqueHandle handle = open_shared(file);
    if (!handle) return {};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0) return {};
    const auto file_size = static_cast<std::uint64_t>(size.QuadPart);
    std::uint64_t want = file_size < max_bytes ? file_size : max_bytes;
    if (want > MAXDWORD) want = MAXDWORD;
    const std::uint64_t start = file_size - want;
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(start);
    if (!SetFilePointerEx(handle.get(), offset, nullptr, FILE_BEGIN)) return {};
    std::string text;
    if (!read_some(handle.get(), want, text)) return {};

    if (start > 0) {
        // The first line was cut by the byte limit.
        const std::size_t feed = text.find('\n');
        if (feed == std::string::npos) return {};
        text.erase(0, feed + 1);
    } else if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }

    std::uint64_t feeds = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] != '\n' || i + 1 == text.size()) continue;
        if (++feeds == max_lines) return text.substr(i + 1);
    }
    return text;
}

}  // namespace trevn

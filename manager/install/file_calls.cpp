/*
 * Gives the installing code a replaceable table of file operations and the path forms that go with
 * it. Callers take the table from file_calls, pass paths through windows_path before a Windows
 * call, and turn error texts back with plain_path_text. create_folders shows the pattern.
 */
#include "manager/install/file_calls.h"

#include "core/formats/files.h"

namespace trevn::manager {
namespace {

// The classic Windows limit is 260 characters including the closing zero.
constexpr std::size_t kPlainPathLimit = 259;

bool starts_with(std::wstring_view text, std::wstring_view start) {
    return text.substr(0, start.size()) == start;
}

void erase_all(std::string& text, std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so a replacement is not itself searched again.
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

FileCalls::FileCalls()
    : write_file_atomic(trevn::write_file_atomic),
      write_new_file(trevn::write_new_file),
      remove_tree(trevn::remove_tree) {}

FileCalls& file_calls() {
    static FileCalls calls;
    return calls;
}

std::filesystem::path windows_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() <= kPlainPathLimit || starts_with(text, L"\\\\?\\")) return path;
    // "\\?\" turns off the system's own clean-up of the path, so it must be whole already.
    std::wstring plain = text;
    // Windows does not turn '/' into '\' in a path with the prefix.
    for (wchar_t& c : plain) {
        if (c == L'/') c = L'\\';
    }
    if (plain.size() >= 3 && plain[1] == L':' && plain[2] == L'\\') return L"\\\\?\\" + plain;
    if (starts_with(plain, L"\\\\") && !starts_with(plain, L"\\\\.\\")) {
        // The two leading backslashes are dropped: \\server\share\x becomes
        // \\?\UNC\server\share\x.
        return L"\\\\?\\UNC\\" + plain.substr(2);
    }
    return path;
}

std::string plain_path_text(std::string text) {
    // The longer prefix must go first; the other order would leave "UNC\server\share".
    erase_all(text, "\\\\?\\UNC\\", "\\\\");
    erase_all(text, "\\\\?\\", "");
    return text;
}

std::uint32_t create_folders(const std::filesystem::path& folder) {
    const FileCalls& calls = file_calls();
    const DWORD attributes = calls.get_file_attributes(windows_path(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_ALREADY_EXISTS;
    }
    const std::filesystem::path parent = folder.parent_path();
    // A root cannot be created, and its parent is itself, so the recursion has to end here.
    if (!parent.empty() && parent != folder && parent != folder.root_path()) {
        if (const std::uint32_t code = create_folders(parent)) return code;
    }
    if (calls.create_directory(windows_path(folder).c_str(), nullptr)) return 0;
    // Read at once, because the attribute query below can overwrite the thread's last error.
    const DWORD code = GetLastError();
    // Made by someone else meanwhile: there all the same.
    if (code == ERROR_ALREADY_EXISTS) {
        const DWORD now = calls.get_file_attributes(windows_path(folder).c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    }
    return code;
}

}  // namespace trevn::manager

#include "core/plan/folder_fingerprint.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "core/base/sha256.h"
#include "core/base/text.h"

namespace trevn {

namespace {

constexpr DWORD kFingerprintPiece = 1048576;

struct FindHandleCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};
using FindHandle = std::unique_ptr<void, FindHandleCloser>;

std::string error_number(DWORD code) {
    return std::to_string(static_cast<unsigned long>(code));
}

std::string cannot_read(const std::string& name, DWORD code) {
    return "cannot read " + name + " (error " + error_number(code) + ")";
}

std::string cannot_list(const std::filesystem::path& folder, DWORD code) {
    // The listing's error as a signed number, the way an error code carries it.
    return "cannot list " + utf8_from_wide(folder.native()) + " (error " +
           std::to_string(static_cast<int>(code)) + ")";
}

std::string link_inside(const std::string& name) {
    return name + " is a link (junction or symbolic link); a plugin folder may not have one";
}

// True when the UTF-16 text converts to UTF-8 without replacing anything (no unpaired
// surrogate).
bool is_valid_unicode(std::wstring_view text) {
    if (text.empty()) return true;
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr) > 0;
}

bool is_dot_entry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

void lower_ascii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

bool has_drive_prefix(const std::wstring& text) {
    return text.size() >= 6 && text.compare(0, 4, L"\\\\?\\") == 0 &&
           ((text[4] >= L'A' && text[4] <= L'Z') || (text[4] >= L'a' && text[4] <= L'z')) &&
           text[5] == L':';
}

std::string too_large() {
    return "more than " + std::to_string(kFolderByteLimit / 1048576) + " MB";
}

FolderFingerprint& fail(FolderFingerprint& result, std::string problem) {
    result.problem = std::move(problem);
    result.files.clear();
    result.hash.clear();
    return result;
}

}  // namespace

std::uint32_t read_attributes(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str());
}

std::filesystem::path relative_to(const std::filesystem::path& path,
                                  const std::filesystem::path& base) {
    const std::wstring& a = path.native();
    const std::wstring& b = base.native();
    if (has_drive_prefix(a) && has_drive_prefix(b)) {
        return std::filesystem::path(a.substr(4)).lexically_relative(b.substr(4));
    }
    return path.lexically_relative(base);
}

std::string fingerprint_name(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::string name = utf8_from_wide(relative_to(path, root).generic_wstring());
    lower_ascii(name);
    return name;
}

bool walk_plugin_folder(const std::filesystem::path& root, const std::filesystem::path& folder,
                        std::vector<FolderFingerprint::File>& files, std::string& problem,
                        AttributeReader attributes) {
    WIN32_FIND_DATAW found;
    const std::filesystem::path pattern = folder / L"*";
    const HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) {
        problem = cannot_list(folder, GetLastError());
        return false;
    }
    const FindHandle find(first);
    for (;;) {
        if (!is_dot_entry(found.cFileName)) {
            const std::wstring_view own_name(found.cFileName);
            const std::filesystem::path path = folder / found.cFileName;
            const std::string name = fingerprint_name(root, path);
            if (!is_valid_unicode(own_name)) {
                problem = name +
                          " has a name that is not valid Unicode; a plugin folder may not "
                          "have one";
                return false;
            }
            const std::uint32_t attrs = attributes(path);
            if (attrs == INVALID_FILE_ATTRIBUTES) {
                problem = cannot_read(name, GetLastError());
                return false;
            }
            if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
                problem = link_inside(name);
                return false;
            }
            if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
                if (!walk_plugin_folder(root, path, files, problem, attributes)) return false;
            } else {
                if (files.size() >= kFolderFileLimit) {
                    problem = "more than " + std::to_string(kFolderFileLimit) + " files";
                    return false;
                }
                const std::uint64_t listed =
                    (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
                files.push_back({path, name, 0, {}, listed});
            }
        }
        if (!FindNextFileW(find.get(), &found)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NO_MORE_FILES) return true;
            problem = cannot_list(folder, code);
            return false;
        }
    }
}

FolderFingerprint hash_plugin_folder(const std::filesystem::path& folder,
                                     std::vector<UniqueHandle>* held, AttributeReader attributes) {
    FolderFingerprint result;
    const std::uint32_t attrs = attributes(folder);
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        return fail(result, utf8_from_wide(folder.native()) + " is not a folder");
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        return fail(result,
                    utf8_from_wide(folder.native()) + " is a link (junction or symbolic link)");
    }
    std::string problem;
    if (!walk_plugin_folder(folder, folder, result.files, problem, attributes)) {
        return fail(result, problem);
    }

    std::sort(result.files.begin(), result.files.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (std::size_t i = 1; i < result.files.size(); ++i) {
        if (result.files[i].name == result.files[i - 1].name) {
            return fail(result, "two files differ only in case: " + result.files[i].name);
        }
    }

    // The listing already tells a folder too large to take: refused before a byte is read,
    // as a folder of several hundred MB would otherwise be hashed up to the limit first.
    // The bytes read stay the measure below, for a file that grows after the listing.
    std::uint64_t listed = 0;
    for (const auto& file : result.files) {
        listed += file.listed_size;
        if (listed > kFolderByteLimit) return fail(result, too_large());
    }

    // Held handles share reading only, so that the files stay exactly as hashed; a plain
    // fingerprint also lets others delete, to stand in nobody's way.
    const DWORD share = held ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_DELETE;
    // One buffer serves every file, only as large as the pieces read so far needed: Wine makes
    // every page of a read buffer resident before it reads, and paging in a whole MiB for a
    // folder of a few small files cost far more than hashing them.
    std::vector<char> buffer;
    Sha256 folder_hash;
    for (auto& file : result.files) {
        // A file swapped for a link after the walk is opened as the link itself and refused,
        // rather than followed to bytes outside the folder that a retargeted link could
        // change behind the held handle.
        UniqueHandle handle(
            CreateFileW(file.path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!handle) return fail(result, cannot_read(file.name, GetLastError()));
        // Only the attributes: the whole record (GetFileInformationByHandle) also asks for
        // the volume's serial number, which under Wine takes longer than hashing the file.
        FILE_ATTRIBUTE_TAG_INFO opened{};
        if (GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &opened,
                                         sizeof opened) &&
            (opened.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return fail(result, link_inside(file.name));
        }
        // The first piece holds the file as large as it is now and one byte more, so that a
        // full piece means it grew; then pieces double, up to 1 MiB. The bytes read still
        // decide the size and the end.
        std::uint64_t piece = kFingerprintPiece;
        if (LARGE_INTEGER now{}; GetFileSizeEx(handle.get(), &now) && now.QuadPart >= 0) {
            piece = std::min<std::uint64_t>(kFingerprintPiece,
                                            static_cast<std::uint64_t>(now.QuadPart) + 1);
        }

        Sha256 file_hash;
        bool read_failed = false;
        for (;;) {
            if (buffer.size() < piece) buffer.resize(piece);
            DWORD got = 0;
            if (!ReadFile(handle.get(), buffer.data(), static_cast<DWORD>(piece), &got, nullptr)) {
                read_failed = true;
                break;
            }
            if (got == 0) break;
            if (got == piece) piece = std::min<std::uint64_t>(kFingerprintPiece, piece * 2);
            file.size += got;
            result.total_size += got;
            if (result.total_size > kFolderByteLimit) {
                return fail(result, too_large());
            }
            if (!file_hash.add(buffer.data(), got)) break;
        }
        const DWORD error = GetLastError();
        if (held) held->push_back(std::move(handle));

        file.hash = file_hash.hex();
        if (read_failed || file.hash.empty()) return fail(result, cannot_read(file.name, error));

        std::string line = file.name;
        line += '\0';
        line += std::to_string(file.size);
        line += '\0';
        line += file.hash;
        line += '\n';
        if (!folder_hash.add(line)) break;
    }

    result.hash = folder_hash.hex();
    if (result.hash.empty()) return fail(result, "cannot compute SHA-256");
    return result;
}

std::string short_hash(std::string_view hash) {
    if (hash.size() <= 8) return std::string(hash);
    return std::string(hash.substr(0, 8)) + "\xE2\x80\xA6";
}

}  // namespace trevn

/*
 * Settles which folder holds the game's user files for one start. resolve_user_folder looks at the
 * command line first and goes to find_user_folder only when that yields no path; find_user_folder
 * in turn prefers the text of userdir.txt to the Documents folder that Windows reports. Failures
 * on the way come back as an empty path or nullopt instead of an exception of this code's own, so
 * callers test for emptiness. No state is kept between calls.
 */
#include "core/plan/user_folder.h"

#include <windows.h>

#include <array>

#include "core/base/text.h"
#include "core/formats/limited_reads.h"
#include "core/image/build_identity.h"

namespace trevn {

namespace {

// Frees a library loaded for one lookup on every path out of the function.
struct LibraryOwner {
    HMODULE module;
    explicit LibraryOwner(HMODULE m) : module(m) {}
    // A second owner of the same handle would call FreeLibrary twice for one load, so copying is
    // ruled out.
    LibraryOwner(const LibraryOwner&) = delete;
    LibraryOwner& operator=(const LibraryOwner&) = delete;
    ~LibraryOwner() {
        if (module != nullptr) FreeLibrary(module);
    }
};

using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

// Looks the function up at run time and gives an empty path when the library, the function or the
// folder query fails; find_user_folder takes that as no folder found.
std::filesystem::path documents_folder() {
    // Only the system's own shell32: the game folder is writable by mods and installers.
    const LibraryOwner shell(LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (shell.module == nullptr) return {};
    // Through void(*)() so that the compiler accepts the change of signature.
    const auto get_folder_path = reinterpret_cast<GetFolderPath>(
        reinterpret_cast<void (*)()>(GetProcAddress(shell.module, "SHGetFolderPathW")));
    if (get_folder_path == nullptr) return {};
    std::array<wchar_t, MAX_PATH> buffer{};
    constexpr int kPersonal = 5;       // CSIDL_PERSONAL
    constexpr DWORD kTypeCurrent = 0;  // SHGFP_TYPE_CURRENT
    // Failed HRESULTs are negative, so zero and positive results go on to the buffer.
    if (get_folder_path(nullptr, kPersonal, nullptr, kTypeCurrent, buffer.data()) < 0) return {};
    buffer.back() = L'\0';
    return std::filesystem::path(buffer.data());
}

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled out
// before that bit is tested.
bool is_existing_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::optional<std::string> read_small_text_file(const std::filesystem::path& file) {
    std::optional<std::string> bytes = read_file_limited(file, kSmallFileLimit);
    // A mark left in place would become part of the first value read, since trim_whitespace does
    // not count it as blank.
    if (bytes && std::string_view(*bytes).starts_with(kUtf8Bom)) bytes->erase(0, kUtf8Bom.size());
    return bytes;
}

std::string trim_whitespace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kSpace);
    // Both ends are inclusive, hence the + 1: " a b \n" has first 1 and last 3, which gives the
    // three characters "a b".
    return std::string(text.substr(first, last - first + 1));
}

std::filesystem::path find_user_folder(const std::filesystem::path& game_folder) {
    if (const std::optional<std::string> text =
            read_small_text_file(game_folder / L"userdir.txt")) {
        const std::string trimmed = trim_whitespace(*text);
        // A missing, oversized or blank userdir.txt falls through to Documents. The path named
        // here is returned without a check that it exists.
        if (!trimmed.empty()) return std::filesystem::path(wide_from_utf8(trimmed));
    }
    const std::filesystem::path documents = documents_folder();
    if (documents.empty()) return {};
    return documents / L"Paradox Interactive" /
           (is_gog_install(game_folder) ? L"Europa Universalis IV GOG" : L"Europa Universalis IV");
}

// Skips the program path, finds the option at the start of an argument and cuts out its value. For
// "C:\g\eu4.exe" -userdir=D:\my saves -x the result is D:\my saves.
std::optional<std::filesystem::path> userdir_from_command_line(std::wstring_view line) {
    constexpr std::wstring_view kOption = L"-userdir=";
    std::size_t program_end = 0;
    if (line.starts_with(L'"')) {
        program_end = line.find(L'"', 1);
    } else {
        program_end = line.find(L' ');
    }
    // Without an end to the program path there are no arguments. Searching past it keeps a folder
    // name that contains the option's text from matching, and makes line[at - 1] below a valid
    // index.
    if (program_end == std::wstring_view::npos) return std::nullopt;

    std::size_t at = line.find(kOption, program_end + 1);
    while (at != std::wstring_view::npos) {
        const wchar_t before = line[at - 1];
        if (before == L' ' || before == L'\t' || before == L'"') break;
        // The match sat inside another word, as in -x-userdir=, so the search moves on by one
        // character.
        at = line.find(kOption, at + 1);
    }
    if (at == std::wstring_view::npos) return std::nullopt;

    const std::size_t start = at + kOption.size();
    std::wstring_view value;
    if (line[at - 1] == L'"') {
        // The opening quote stands before the whole option, as in "-userdir=D:\my saves". When the
        // closing quote is missing, find gives npos and substr takes the rest of the line.
        value = line.substr(start, line.find(L'"', start) - start);
    } else if (start < line.size() && line[start] == L'"') {
        value = line.substr(start + 1, line.find(L'"', start + 1) - (start + 1));
    } else {
        // An unquoted value may hold blanks; it ends where the next option begins.
        std::size_t end = line.size();
        // The earliest of the four stops wins, whatever their order here. A path that itself
        // contains one of them has to be quoted.
        for (const std::wstring_view stop : {L" -", L" +", L" /", L" continue="}) {
            const std::size_t found = line.find(stop, start);
            if (found != std::wstring_view::npos && found < end) end = found;
        }
        value = line.substr(start, end - start);
    }
    while (!value.empty() && value.back() == L' ') value.remove_suffix(1);
    // An option with nothing after it counts as not given, so resolve_user_folder falls back to
    // find_user_folder.
    if (value.empty()) return std::nullopt;
    return std::filesystem::path(std::wstring(value));
}

UserFolder resolve_user_folder(const std::filesystem::path& game_folder,
                               std::wstring_view command_line) {
    UserFolder result;
    if (std::optional<std::filesystem::path> given = userdir_from_command_line(command_line)) {
        result.folder = std::move(*given);
        result.from_userdir = true;
        const std::string text = utf8_from_wide(result.folder.native());
        // The check decides only the wording of the log line; a file at that path gets the second
        // wording too.
        if (is_existing_folder(result.folder)) {
            result.log_line = "EU4's user folder from -userdir: " + text;
        } else {
            result.log_line = "EU4's user folder from -userdir does not exist yet: " + text +
                              "; an empty playset at this start, so no plugins from mods";
        }
        return result;
    }
    result.folder = find_user_folder(game_folder);
    return result;
}

}  // namespace trevn

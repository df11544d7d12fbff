#pragma once
// Spellings of a playset that every reader of it (the loader with the manager, trevn-map, the
// model reload and the script-errors lookup) must read alike: each names one mod that all four
// read, or none does, in the same order, and none opens a path on another machine. The tests
// of each reader run every row through the reader's own entry point and compare what it read
// with the row.
//
// Under Wine a share is observable: \\host\share\x is read from dosdevices\unc\host\share\x of
// the prefix. The fixture puts a mod there, and descriptors that lead to it the ways a reader
// could be misled; a reader that reached it shows the share among the folders it read. Off
// Wine the share is not made (it would be a name looked up on the network) and the rows judge
// the paths alone.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/text.h"
#include "core/plan/mod_paths.h"

namespace trevn::test {

// What a reader made of a row.
struct SpellingReading {
    // The fixture's names of the existing mod folders it reads, in its order ("share" for the
    // stand-in share, "?" for any other existing folder).
    std::vector<std::string> folders;
    // Entries and descriptors' paths it refused as network, device or NUL paths.
    std::size_t refused = 0;

    bool operator==(const SpellingReading&) const = default;
};

inline std::string spelling_text(const SpellingReading& reading) {
    std::string text = "folders [";
    for (std::size_t i = 0; i < reading.folders.size(); ++i) {
        text += (i ? ", " : "") + reading.folders[i];
    }
    return text + "], refused " + std::to_string(reading.refused);
}

struct SpellingRow {
    std::string what;
    std::vector<std::string> entries;  // of enabled_mods, UTF-8, written into the JSON escaped
    bool long_user_folder = false;     // the reader is given the user folder as \\?\C:\...
    SpellingReading expected;
    // Every character of the entries written as a \uXXXX escape, as JSON allows.
    bool unicode_escaped = false;
};

// Whether a reader's note or message refuses a network, device, NUL or over-long path.
inline bool is_refusal_text(std::string_view text) {
    return text.find("network or device path") != std::string_view::npos ||
           text.find("NUL character") != std::string_view::npos ||
           text.find("longer than") != std::string_view::npos;
}

class PlaysetSpellings {
public:
    PlaysetSpellings() {
        static std::atomic<int> counter{0};
        const std::wstring unique =
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        root_ = std::filesystem::temp_directory_path() / (L"trevn-spellings-" + unique);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        host_ = "trevn-standin-" + utf8_from_wide(unique);
        make_share();
        make_user_folder();
        make_rows();
    }
    ~PlaysetSpellings() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        if (!share_host_folder_.empty()) std::filesystem::remove_all(share_host_folder_, ignored);
    }
    PlaysetSpellings(const PlaysetSpellings&) = delete;
    PlaysetSpellings& operator=(const PlaysetSpellings&) = delete;

    const std::vector<SpellingRow>& rows() const { return rows_; }
    // Whether the stand-in share is there to be reached (under Wine).
    bool share_observed() const { return !share_host_folder_.empty(); }

    // Writes the row's dlc_load.json; answers the user folder to give the reader.
    std::filesystem::path prepare(const SpellingRow& row) const {
        write_playset(row.entries, row.unicode_escaped);
        return row.long_user_folder ? std::filesystem::path(L"\\\\?\\" + user().native()) : user();
    }

    // A playset past the cap of `most` mods: `most` entries whose descriptors do not exist,
    // then three spellings of mods already taken (a trailing dot, the long form of the user
    // folder, other letter case), then one mod more, the only one left out ("m/left.mod").
    std::filesystem::path prepare_past_the_cap(std::size_t most) const {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < most; ++i) entries.push_back("m/" + std::to_string(i) + ".mod");
        entries.push_back("m/0.mod.");
        entries.push_back(utf8_from_wide(L"\\\\?\\" + user().native()) + "\\m\\1.mod");
        entries.push_back("M\\2.MOD");
        entries.push_back("m/left.mod");
        write_playset(entries);
        return user();
    }

    // The fixture's name of an existing folder that a reader reads from; "" when nothing
    // exists there (the loader and the script-errors lookup take a folder by its name alone).
    std::string name_of(const std::wstring& folder) const {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return {};
        if (folder.find(wide_from_utf8(host_)) != std::wstring::npos) return "share";
        const std::wstring key = mod_path_key(folder);
        if (key == mod_path_key((user() / L"mod" / L"local").native())) return "local";
        if (key == mod_path_key((user() / L"mod" / L"other").native())) return "other";
        if (key == mod_path_key((root_ / L"far").native())) return "far";
        if (!share_mod_.empty() && key == mod_path_key(share_mod_.native())) return "share";
        return "?";
    }

    // Appends a folder's name unless nothing exists there.
    void add_folder(SpellingReading& reading, const std::wstring& folder) const {
        std::string name = name_of(folder);
        if (!name.empty()) reading.folders.push_back(std::move(name));
    }

private:
    std::filesystem::path user() const { return root_ / L"user"; }

    static void write(const std::filesystem::path& file, std::string_view bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The text inside a descriptor's quotes: \\ for each backslash.
    static std::string quoted(std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        return out;
    }

    // A mod folder with what each reader looks for: a map-mode file and a model folder.
    static void make_mod_folder(const std::filesystem::path& folder, const std::string& name) {
        write(folder / L"trevn" / L"map_modes" / (wide_from_utf8(name) + L".txt"), "");
        write(folder / L"gfx" / L"models" / L"a.dds", "DDS");
    }

    // Each character as \u00XX: the fixture's escaped entries are ASCII.
    static std::string unicode_escapes(std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        return out;
    }

    void write_playset(const std::vector<std::string>& entries, bool unicode_escaped = false) const {
        std::string json = "{\"enabled_mods\":[";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            json += (i ? ",\"" : "\"") +
                    (unicode_escaped ? unicode_escapes(entries[i]) : quoted(entries[i])) + "\"";
        }
        write(user() / L"dlc_load.json", json + "]}");
    }

    // \\?\C:\..\..\<rest>: a path in long form that climbs above its drive.
    std::string climbing(const std::string& rest) const { return "\\\\?\\C:\\..\\..\\" + rest; }

    void make_share() {
        wchar_t prefix[MAX_PATH] = {};
        if (GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) == 0 || prefix[0] != L'/')
            return;
        std::wstring unix_root = prefix;
        for (wchar_t& c : unix_root) {
            if (c == L'/') c = L'\\';
        }
        share_host_folder_ = std::filesystem::path(L"Z:" + unix_root) / L"dosdevices" / L"unc" /
                             wide_from_utf8(host_);
        const std::filesystem::path share = share_host_folder_ / L"share";
        share_mod_ = share / L"m";
        make_mod_folder(share_mod_, "share");
        // The share's descriptor leads to its folder the way a misled reader would follow.
        write(share / L"m.mod",
              "name=\"Share\"\npath=\"" + quoted(climbing(host_ + "\\share\\m")) + "\"\n");
    }

    void make_user_folder() {
        const std::filesystem::path mod = user() / L"mod";
        make_mod_folder(mod / L"local", "local");
        make_mod_folder(mod / L"other", "other");
        make_mod_folder(root_ / L"far", "far");
        write(mod / L"local.mod", "name=\"Local\"\npath=\"mod/local\"\n");
        write(mod / L"other.mod", "name=\"Other\"\npath=\"mod/other\"\n");
        write(mod / L"dots.mod", "name=\"Dots\"\npath=\"mod/local. .\"\n");
        write(mod / L"share.mod",
              "name=\"On a share\"\npath=\"" + quoted("\\\\" + host_ + "\\share\\m") + "\"\n");
        write(mod / L"climb.mod",
              "name=\"Climb\"\npath=\"" + quoted(climbing(host_ + "\\share\\m")) + "\"\n");
        write(mod / L"device.mod", "name=\"Device\"\npath=\"mod/CON\"\n");
        static constexpr char kNul[] = "name=\"Nul\"\npath=\"mod/\0local\"\n";
        write(mod / L"zero.mod", std::string_view(kNul, sizeof kNul - 1));
        const std::string far_folder = utf8_from_wide(L"\\\\?\\" + (root_ / L"far").native());
        write(mod / L"long_escaped.mod", "name=\"Far\"\npath=\"" + quoted(far_folder) + "\"\n");
        // Written plain, the quoted text takes the first two backslashes for one.
        write(mod / L"long_plain.mod", "name=\"Far plain\"\npath=\"" + far_folder + "\"\n");
    }

    void make_rows() {
        const std::string long_user = utf8_from_wide(L"\\\\?\\" + user().native());
        // Enough ".." after mod\ to climb a long-form user folder's names, its drive and "?".
        std::string out_of_user = "mod/";
        const std::filesystem::path user_folder = user();
        for (const wchar_t c : user_folder.native()) {
            if (c == L'\\') out_of_user += "../";
        }
        out_of_user += "../../../" + host_ + "/share/m.mod";
        rows_ = {
            {"a mod of the user folder", {"mod/local.mod"}, false, {{"local"}, 0}},
            {"listed first in long form, then another mod, then plainly",
             {long_user + "\\mod\\local.mod", "mod/other.mod", "mod/local.mod"},
             false,
             {{"local", "other"}, 0}},
            {"trailing dots and blanks, which Windows drops",
             {"mod/local.mod", "mod/local.mod.", "mod/local.mod ", "mod./local.mod. .",
              "mod/dots.mod", "mod/other.mod"},
             false,
             {{"local", "other"}, 0}},
            {"a long form that climbs above its drive to a share",
             {climbing(host_ + "\\share\\m.mod")},
             false,
             {{}, 0}},
            {"a long form that climbs to \\\\?\\UNC\\",
             {climbing("?\\UNC\\" + host_ + "\\share\\m.mod")},
             false,
             {{}, 0}},
            {"a long form that climbs to \\\\?\\GLOBALROOT\\",
             {climbing("?\\GLOBALROOT\\Device\\Mup\\" + host_ + "\\share\\m.mod")},
             false,
             {{}, 0}},
            {"a descriptor's path that climbs above its drive to a share",
             {"mod/climb.mod"},
             false,
             {{}, 0}},
            {"a share as an entry and as a descriptor's path",
             {"\\\\" + host_ + "\\share\\m.mod", "\\\\?\\UNC\\" + host_ + "\\share\\m.mod",
              "mod/share.mod", "mod/other.mod"},
             false,
             {{"other"}, 3}},
            {"a long-form user folder, and an entry that climbs out of it",
             {"mod/local.mod", out_of_user},
             true,
             {{"local"}, 0}},
            {"device names as entries and as a descriptor's path",
             {"COM1", "AUX", "nul", "mod/aux.txt", "mod/Com1.mod", "mod/NUL .mod", "mod/device.mod",
              "mod/local.mod"},
             false,
             {{"local"}, 7}},
            {"a NUL character in a descriptor's path", {"mod/zero.mod"}, false, {{}, 1}},
            {"a local folder in long form, escaped in its descriptor",
             {"mod/long_escaped.mod"},
             false,
             {{"far"}, 0}},
            {"a local folder in long form, written plain in its descriptor",
             {"mod/long_plain.mod"},
             false,
             {{}, 0}},
        };
        SpellingRow escaped{"entries written with \\u escapes",
                            {"mod/local.mod", "mod/other.mod"},
                            false,
                            {{"local", "other"}, 0}};
        escaped.unicode_escaped = true;
        rows_.push_back(std::move(escaped));
    }

    std::filesystem::path root_;
    std::string host_;
    std::filesystem::path share_host_folder_;  // under Wine: the stand-in host's folder
    std::filesystem::path share_mod_;          // the mod folder on the stand-in share
    std::vector<SpellingRow> rows_;
};

}  // namespace trevn::test

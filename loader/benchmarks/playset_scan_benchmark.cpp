// Milliseconds of the loader's scan of the playset for mods' plugins, which runs before the
// game's code: dlc_load.json, every enabled mod's descriptor and its trevn folder, for
// playsets of 100, 1,000 and 10,000 mods (one of them with a plugin folder), for one mod
// listed 1,000 times, and for one mod whose trevn folder holds 20,000 folders. Not a test:
// run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/plan/mod_plugins.h"

namespace {

namespace fs = std::filesystem;

double now_ms() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart);
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// `mods` entries naming `distinct` mods in turn; each mod has a descriptor and a folder, the
// first a plugin folder.
void make_playset(const fs::path& user, int mods, int distinct) {
    std::string list;
    for (int i = 0; i < distinct; ++i) {
        const std::string name = "m" + std::to_string(i);
        write(user / "mod" / (name + ".mod"),
              "name=\"Mod " + std::to_string(i) + "\"\npath=\"mod/" + name + "\"\n");
        fs::create_directories(user / "mod" / name / "common");
    }
    for (int i = 0; i < mods; ++i)
        list += (i ? ",\"mod/m" : "\"mod/m") + std::to_string(i % distinct) + ".mod\"";
    write(user / "dlc_load.json", "{\"enabled_mods\":[" + list + "],\"disabled_dlcs\":[]}");
    write(user / "mod" / "m0" / "trevn" / "my-plugin" / "plugin.toml",
          "id = \"my-plugin\"\nname = \"P\"\nversion = \"1.0.0\"\napi = 2\nentry = "
          "\"plugin.dll\"\naffects_gameplay = false\n");
}

// One mod whose trevn folder holds `folders` empty folders.
void make_crowded_mod(const fs::path& user, int folders) {
    write(user / "mod" / "crowded.mod", "name=\"Crowded\"\npath=\"mod/crowded\"\n");
    for (int i = 0; i < folders; ++i) {
        fs::create_directories(user / "mod" / "crowded" / "trevn" / ("p" + std::to_string(i)));
    }
    write(user / "dlc_load.json", "{\"enabled_mods\":[\"mod/crowded.mod\"]}");
}

void run(int mods, int distinct) {
    const fs::path user =
        fs::temp_directory_path() /
        ("trevn-scan-bench-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(mods));
    fs::remove_all(user);
    if (distinct > 0) {
        make_playset(user, mods, distinct);
    } else {
        make_crowded_mod(user, mods);
    }
    const double start = now_ms();
    const trevn::ModDiscovery discovery = trevn::scan_mod_plugins(user);
    const double spent = now_ms() - start;
    std::size_t note_bytes = 0;
    for (const std::string& note : discovery.notes) note_bytes += note.size();
    std::printf("%7d entries of %6d mods: %8.1f ms, %zu mods looked at, %zu plugin(s), %zu notes "
                "(%zu bytes)\n",
                mods, distinct, spent, discovery.playset.mods.size(), discovery.plugins.size(),
                discovery.notes.size(), note_bytes);
    std::error_code ignored;
    fs::remove_all(user, ignored);
}

}  // namespace

int main() {
    std::printf("The loader's playset scan, before the game's code:\n");
    for (const int mods : {100, 1000, 10000}) run(mods, mods);
    run(1000, 1);
    std::printf("One mod whose trevn folder holds that many folders (entries):\n");
    run(20000, 0);
    return 0;
}

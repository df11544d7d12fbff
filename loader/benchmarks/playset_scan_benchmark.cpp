// Milliseconds of the loader's scan of the playset for mods' plugins, which runs before the
// game's code: dlc_load.json, every enabled mod's descriptor and its trevn folder, for
// playsets of 100, 1,000 and 10,000 mods (one of them with a plugin folder), for one mod
// listed 1,000 times, for one mod whose trevn folder holds 20,000 folders, for a playset of
// 100,000 entries (as many as the 1 MiB read of dlc_load.json holds), and for a dlc_load.json
// entry and a descriptor's path of 1 MiB. Each with the processor time of the thread, which
// the machine's other work moves less. Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/plan/mod_plugins.h"
#include "core/tests/thread_time.h"

namespace {

namespace fs = std::filesystem;

double thread_cpu_ms() {
    return trevn::test::thread_cpu_seconds() * 1e3;
}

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

// 100,000 entries: one mod listed twice, then short entries without descriptors.
void make_big_playset(const fs::path& user) {
    std::string list = "\"mod/m0.mod\",\"mod/m0.mod\"";
    for (int i = 1; i <= 99998; ++i) list += ",\"" + std::to_string(i) + "\"";
    write(user / "dlc_load.json", "{\"enabled_mods\":[" + list + "]}");
    write(user / "mod" / "m0.mod", "name=\"Mod 0\"\npath=\"mod/m0\"\n");
    write(user / "mod" / "m0" / "trevn" / "my-plugin" / "plugin.toml",
          "id = \"my-plugin\"\nname = \"P\"\nversion = \"1.0.0\"\napi = 2\nentry = "
          "\"plugin.dll\"\naffects_gameplay = false\n");
}

// One entry, or one descriptor's path, of `bytes` of names.
void make_long_path(const fs::path& user, bool entry, int bytes) {
    std::string names;
    while (names.size() + 64 < static_cast<std::size_t>(bytes)) names += "a/";
    if (entry) {
        write(user / "dlc_load.json", "{\"enabled_mods\":[\"mod/" + names + "x.mod\"]}");
    } else {
        write(user / "dlc_load.json", "{\"enabled_mods\":[\"mod/x.mod\"]}");
        write(user / "mod" / "x.mod", "name=\"Long\"\npath=\"" + names + "m\"\n");
    }
}

enum class Kind { playset, crowded, big, long_entry, long_descriptor };

void run(Kind kind, int mods, int distinct, const char* what = nullptr) {
    const fs::path user = fs::temp_directory_path() /
                          ("trevn-scan-bench-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(static_cast<int>(kind)) + "-" + std::to_string(mods));
    fs::remove_all(user);
    switch (kind) {
        case Kind::playset:
            make_playset(user, mods, distinct);
            break;
        case Kind::crowded:
            make_crowded_mod(user, mods);
            break;
        case Kind::big:
            make_big_playset(user);
            break;
        case Kind::long_entry:
        case Kind::long_descriptor:
            make_long_path(user, kind == Kind::long_entry, mods);
            break;
    }
    const double start = now_ms();
    const double start_cpu = thread_cpu_ms();
    const trevn::ModDiscovery discovery = trevn::scan_mod_plugins(user);
    const double spent_cpu = thread_cpu_ms() - start_cpu;
    const double spent = now_ms() - start;
    std::size_t note_bytes = 0;
    for (const std::string& note : discovery.notes) note_bytes += note.size();
    if (what != nullptr) {
        std::printf("%-38s", what);
    } else {
        std::printf("%7d entries of %6d mods:          ", mods, distinct);
    }
    std::printf(
        " %8.1f ms (%8.1f ms of processor time), %zu mods looked at, %zu plugin(s), %zu "
        "notes (%zu bytes)\n",
        spent, spent_cpu, discovery.playset.mods.size(), discovery.plugins.size(),
        discovery.notes.size(), note_bytes);
    std::error_code ignored;
    fs::remove_all(user, ignored);
}

}  // namespace

// The argument, when given, is the longest path tried (default 1 MiB): a build that costs
// the square of a path's length takes hours for 1 MiB.
int main(int argc, char** argv) {
    const int longest = argc > 1 ? std::atoi(argv[1]) : 1048576;
    std::printf("The loader's playset scan, before the game's code:\n");
    for (const int mods : {100, 1000, 10000}) run(Kind::playset, mods, mods);
    run(Kind::playset, 1000, 1);
    run(Kind::big, 100000, 2, "100,000 entries, 1 mod listed twice:");
    for (const int bytes : {8192, 65536, 1048576}) {
        if (bytes > longest) break;
        const std::string size = std::to_string(bytes / 1024) + " KiB";
        run(Kind::long_entry, bytes, 0, ("a dlc_load.json entry of " + size + ":").c_str());
        run(Kind::long_descriptor, bytes, 1, ("a descriptor's path of " + size + ":").c_str());
    }
    std::printf("One mod whose trevn folder holds that many folders (entries):\n");
    run(Kind::crowded, 20000, 0);
    return 0;
}

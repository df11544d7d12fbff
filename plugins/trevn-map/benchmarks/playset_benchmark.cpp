// What a playset of mods' rule files costs the game's main thread, for playsets of 100, 1,000
// and 10,000 mods (the first carries the sample's two rule files, the others a folder without
// any): trevn-game.ready's handler (it waits at most a quarter second for the worker's first
// reading), the frames until the modes are registered, and a month while a file mode is shown
// over a map of EU4's size (4,941 provinces): its colouring on the month and the frames until
// the worker's check answers, with unchanged files and with an edited one. The world answers
// from plain arrays, so the figures are the plugin's cost alone. Not a test: run it by hand
// under Wine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "file_modes.h"
#include "map_state.h"
#include "plugins/common/benchmarks/stopwatch.h"
#include "sdk/host_state.h"

namespace {

using namespace trevn_map;
namespace fs = std::filesystem;

constexpr int32_t kProvinces = 4941;

const char* const kOwners =
    "owners = {\n label = \"Owners\"\n"
    " rule = { owned_by = SWE color = { 30 90 170 } label = Sweden }\n"
    " rule = { owned_by = FRA color = { 35 55 155 } label = France }\n"
    " rule = { owned_by = NOR color = { 170 60 60 } label = Norway }\n}\n";
const char* const kReligions =
    "religions = {\n label = \"Religions\" tab = 2\n"
    " rule = { religion = catholic color = { 200 160 40 } label = Catholic }\n"
    " rule = { value = development scale = { 3 30 } color = { 40 40 40 } high_color = { 250 "
    "250 250 } label = Development }\n}\n";

void no_log(TrevnPlugin*, TrevnLogLevel, const char*) {}

std::string g_user_dir;
const char* user_dir() {
    return g_user_dir.c_str();
}

uint32_t province_count() {
    return kProvinces;
}
TrevnResult province(int32_t id, TrevnGameProvince* out) {
    *out = TrevnGameProvince{};
    out->size = sizeof *out;
    out->id = id;
    static const char* const owners[] = {"SWE", "FRA", "NOR", "ENG", "CAS"};
    std::memcpy(out->owner, owners[id % 5], 4);
    std::memcpy(out->controller, owners[id % 5], 4);
    out->base_tax = 1000 * (id % 12);
    out->base_production = 1000 * (id % 7);
    out->base_manpower = 1000 * (id % 5);
    return TREVN_OK;
}
TrevnResult province_key(int32_t id, uint32_t, char* buffer, uint32_t room, uint32_t* length) {
    const char* key = id % 3 == 0 ? "catholic" : "orthodox";
    *length = static_cast<uint32_t>(std::strlen(key));
    std::memcpy(buffer, key, std::min(room, *length));
    return TREVN_OK;
}

double now_ms() { return trevn::kit::now_us() / 1000.0; }

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The playset: mod 0 with the rule files, the others with a folder and a descriptor each.
void make_playset(const fs::path& user, int mods) {
    std::string list;
    for (int i = 0; i < mods; ++i) {
        const std::string name = "m" + std::to_string(i);
        list += (i ? ",\"mod/" : "\"mod/") + name + ".mod\"";
        write(user / "mod" / (name + ".mod"),
              "name=\"Mod " + std::to_string(i) + "\"\npath=\"mod/" + name + "\"\n");
        fs::create_directories(user / "mod" / name / "common");
    }
    write(user / "dlc_load.json", "{\"enabled_mods\":[" + list + "],\"disabled_dlcs\":[]}");
    write(user / "mod" / "m0" / "trevn" / "map_modes" / "owners.txt", kOwners);
    write(user / "mod" / "m0" / "trevn" / "map_modes" / "religions.txt", kReligions);
}

struct Frames {
    int count = 0;
    double total = 0, longest = 0;
};

// Frames (the frame step's reading part) until `done`, each timed.
template <class Done>
Frames frames_until(Done&& done) {
    Frames frames;
    const double deadline = now_ms() + 120000;
    while (!done() && now_ms() < deadline) {
        const double start = now_ms();
        take_file_reading();
        const double spent = now_ms() - start;
        ++frames.count;
        frames.total += spent;
        frames.longest = std::max(frames.longest, spent);
        Sleep(1);
    }
    return frames;
}

void run(int mods) {
    const fs::path user = fs::temp_directory_path() / ("trevn-playset-bench-" +
                                                       std::to_string(GetCurrentProcessId()) +
                                                       "-" + std::to_string(mods));
    fs::remove_all(user);
    make_playset(user, mods);
    g_user_dir = trevn::utf8_from_wide(user.wstring());

    renew_map_state();
    MapState& state = map_state();
    static TrevnGameWorldApi world{};
    world.size = sizeof world;
    world.province_count = &province_count;
    world.province = &province;
    world.province_key = &province_key;
    static TrevnGameApi game{};
    game.size = sizeof game;
    game.user_dir = &user_dir;

    // Ready, then frames until the modes are registered.
    double start = now_ms();
    register_file_modes(&game);
    const double ready = now_ms() - start;
    const Frames until_registered = frames_until([&] { return state.file_modes.registered; });
    if (state.file_modes.list.empty()) {
        std::printf("%6d mods: no file mode registered\n", mods);
        return;
    }

    // A session with the religions mode shown: a month colours it and asks for a check.
    state.world = &world;
    state.province_count.store(kProvinces);
    state.in_session.store(true);
    FileMode& shown = *state.file_modes.list.back();
    state.shown.store(shown.record);
    const auto month = [&](Frames& frames) {
        const double begin = now_ms();
        refresh_shown_file_mode();
        const double spent = now_ms() - begin;
        frames = frames_until([&] { return !state.file_modes.reader.outstanding(); });
        return spent;
    };
    // The median of nine months with unchanged files; the longest frame of any of them.
    Frames unchanged_frames;
    std::vector<double> months;
    Frames longest;
    for (int i = 0; i < 9; ++i) {
        months.push_back(month(unchanged_frames));
        if (unchanged_frames.longest > longest.longest) longest = unchanged_frames;
    }
    std::sort(months.begin(), months.end());
    const double unchanged = months[months.size() / 2];
    unchanged_frames = longest;
    write(user / "mod" / "m0" / "trevn" / "map_modes" / "religions.txt",
          std::string(kReligions) + "\n# edited\n");
    Frames edited_frames;
    const double edited = month(edited_frames);

    std::printf(
        "%6d mods: ready %7.2f ms, then %4d frames to register (longest %6.3f ms); a month "
        "shown: %5.3f ms at the month (median of 9), its check's frames longest %6.3f ms (%d frames); "
        "with an edited file %5.3f ms + longest frame %6.3f ms (%d frames)\n",
        mods, ready, until_registered.count, until_registered.longest, unchanged,
        unchanged_frames.longest, unchanged_frames.count, edited, edited_frames.longest,
        edited_frames.count);
    state.in_session.store(false);
    std::error_code ignored;
    fs::remove_all(user, ignored);
}

}  // namespace

int main() {
    static TrevnGameInfo game_info{sizeof(TrevnGameInfo), nullptr, nullptr, 0, nullptr};
    static TrevnHost host{};
    host.size = sizeof host;
    host.api_version = TREVN_HOST_API_VERSION;
    host.version = "1.27.0";
    host.game = &game_info;
    host.log = &no_log;
    trevn::keep_host(&host, reinterpret_cast<TrevnPlugin*>(0x1000));
    std::printf("Main-thread time of mods' map modes, %d provinces:\n", kProvinces);
    for (const int mods : {100, 1000, 10000}) run(mods);
    return 0;
}

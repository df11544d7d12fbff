// What a reload costs the game's main thread beyond the game's own work: the steps' logic
// over a game whose operations do nothing (reading a large .gfx file, matching its entries to
// thousands of mesh types), the changed files computed again from the stamps of a scan at its
// limit, and the guarded game access: a walk of a 3D-type table of the size a large mod list
// gives and the clear of every province's objects with functions that do nothing. Not a
// test: run it by hand under Wine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "changed_files.h"
#include "control_file.h"
#include "game_memory.h"
#include "reload_steps.h"
#include "worker.h"

namespace {

// A game whose mesh type table is in memory and whose every operation succeeds at once.
class InstantGame : public model_reload::Game {
public:
    // Filled directly by main; reload_end_benchmark leaves it empty, so its runs have no mesh
    // types to go through.
    std::vector<model_reload::MeshType> types;
    bool mesh_types(std::vector<model_reload::MeshType>& out) override {
        // Copies the whole table, names and paths included, so each call adds that copy to the
        // time measured around it.
        out = types;
        return true;
    }
    bool set_scale(std::uint64_t, float) override { return true; }
    bool set_cull_distance(std::uint64_t, float) override { return true; }
    bool set_file(std::uint64_t, std::string_view) override { return true; }
    bool set_animation_file(std::uint64_t, std::uint64_t, std::string_view) override {
        return true;
    }
    bool reload_mesh_type(std::uint64_t) override { return true; }
    model_reload::ConsoleAnswer& run_console(model_reload::ConsoleAnswer& out,
                                             const std::vector<std::string>&) override {
        // The values go by position: a field added to ConsoleAnswer or moved in it changes what
        // they say, with no error if the types still fit. The same holds for the counts in
        // recreate_map_objects.
        out = {true, true, false, {}};
        return out;
    }
    model_reload::MapObjectCounts& recreate_map_objects(
        model_reload::MapObjectCounts& out) override {
        out = {true, false, 0, 0, 0, 0, 0};
        return out;
    }
};

// The table holds 25000 types, and the walk's builder makes each fifth one a mesh type, which
// gives these 5000. The two counts must keep that ratio of one to four, or the printed number of
// mesh types no longer agrees with kMeshTypes.
constexpr int kMeshTypes = 5000;
constexpr int kOtherTypes = 20000;
constexpr std::uint32_t kBuckets = 8192;
constexpr int kProvinces = 5000;

// Owners of the memory that the built structures point into. They are only ever added to, and a
// deque does so without moving what it holds, so an address taken from them stays good until the
// program ends.
std::deque<std::vector<unsigned char>> g_blocks;
std::deque<std::string> g_texts;

unsigned char* block(std::size_t size) {
    return g_blocks.emplace_back(size).data();
}

// The callers name T where the width matters, as it sets how many bytes are written: the bucket
// count takes 4 bytes at 0x554, and the pointer to the buckets starts right after it at 0x558.
template <class T>
void put(unsigned char* at, std::size_t offset, T value) {
    std::memcpy(at + offset, &value, sizeof value);
}

std::uint64_t address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// Writes the 32 bytes of a string object as Microsoft's 64-bit library lays it out. Up to 15
// characters stay in the first 16 bytes, with the terminator already there because blocks start
// zeroed; longer texts are kept in g_texts and only their address is written. "unit_idle" (9)
// takes the first way, "unit_walk_with_a_long_name" (26) the second, so the walk meets both forms.
void put_text(unsigned char* at, std::size_t offset, const std::string& text) {
    put<std::uint64_t>(at, offset + 16, text.size());
    if (text.size() < 16) {
        std::memcpy(at + offset, text.data(), text.size());
        put<std::uint64_t>(at, offset + 24, 15);
        return;
    }
    put<std::uint64_t>(at, offset, address(g_texts.emplace_back(text).data()));
    put<std::uint64_t>(at, offset + 24, text.size());
}

void nothing_one(void*) {}
void nothing_sprites(void*, void*, void*, bool) {}

double milliseconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // The 1000.0 turns the product into a double before the division, which keeps parts of a
    // millisecond: 25000 ticks at 10000000 a second give 2.5.
    return (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
}

// The guarded walk of the 3D-type table and the map clear.
void game_access_benchmark() {
    // Only the addresses of these arrays matter. Each type starts with one of the two, and the
    // symbols name mesh_vtable as the mark of a mesh type.
    static const void* mesh_vtable[4] = {};
    static const void* other_vtable[4] = {};
    unsigned char* graphics = block(0x600);
    auto* heads = reinterpret_cast<std::uint64_t*>(block(8 * kBuckets));
    put<std::uint32_t>(graphics, 0x554, kBuckets);
    put<std::uint64_t>(graphics, 0x558, address(heads));
    for (int i = 0; i < kMeshTypes + kOtherTypes; ++i) {
        const bool mesh = i % 5 == 0;
        unsigned char* type = block(0x100);
        put<std::uint64_t>(type, 0, address(mesh ? mesh_vtable : other_vtable));
        put<std::uint32_t>(type, 8, 0x180);
        put_text(type, 0x10, "type_number_" + std::to_string(i));
        put_text(type, 0xA0, "gfx/models/units/unit_" + std::to_string(i) + ".mesh");
        if (mesh) {
            // Two records of 64 bytes, each with its text in the last 32, from 0x20 to the
            // record's end.
            unsigned char* animations = block(2 * 64);
            put_text(animations, 0x20, "unit_idle");
            put_text(animations, 64 + 0x20, "unit_walk_with_a_long_name");
            put<std::uint64_t>(type, 0xC0, address(animations));
            put<std::uint64_t>(type, 0xC8, address(animations) + 128);
        }
        unsigned char* node = block(16);
        put<std::uint64_t>(node, 0, address(type));
        // A reference, as the bucket's head is first read into the new node and then overwritten.
        // With the order turned round, the node would point to itself and a walk of the chain
        // would not end.
        std::uint64_t& head = heads[static_cast<std::uint32_t>(i) % kBuckets];
        put<std::uint64_t>(node, 8, head);
        head = address(node);
    }
    unsigned char* global = block(8);
    put<std::uint64_t>(global, 0, address(graphics));

    model_reload::GameSymbols symbols;
    symbols.graphics = address(global);
    symbols.bucket_count = 0x554;
    symbols.buckets = 0x558;
    symbols.type_id = 0x180;
    symbols.mesh_type_vtable = address(mesh_vtable);
    model_reload::GameMemory game(symbols);
    std::vector<model_reload::MeshType> types;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    // This walk is printed apart from the next, which runs over memory and code that have just
    // been used; the outcome and count printed below are those of the second.
    bool read = game.mesh_types(types);
    std::printf("first walk (cold): %.2f ms\n", milliseconds_since(start));
    QueryPerformanceCounter(&start);
    read = game.mesh_types(types);
    std::printf("walk of %d 3D types in %u buckets: %.2f ms (%zu mesh types, %s)\n",
                kMeshTypes + kOtherTypes, kBuckets, milliseconds_since(start), types.size(),
                read ? "read" : "NOT read");

    unsigned char* state = block(0x2000);
    unsigned char* owner = block(0x400);
    unsigned char* application = block(0x400);
    unsigned char* map = block(0x600);
    // 5000 objects of 0x1400 bytes, about 25.6 MB and all zeros, in one block as the map holds a
    // single pointer to them.
    unsigned char* provinces = block(0x1400ull * kProvinces);
    // From here on the global leads to the provinces through state, owner, application and map,
    // each offset written here being repeated in the symbols below. The two sets must agree, and
    // the 3D-type table can no longer be reached this way.
    put<std::uint64_t>(global, 0, address(state));
    put<std::uint64_t>(state, 0x1E00, address(owner));
    put<std::uint64_t>(owner, 0x330, address(application));
    put<std::uint64_t>(application, 0x360, address(map));
    put<std::uint64_t>(map, 0x70, address(provinces));
    put<std::int32_t>(map, 0x7C, kProvinces);
    symbols.game_state = address(global);
    symbols.graphics_owner = 0x1E00;
    symbols.application = 0x330;
    symbols.map = 0x360;
    symbols.provinces = 0x70;
    symbols.province_count = 0x7C;
    symbols.units = 0x1E0;
    symbols.unit_slots = 21;
    symbols.province_graphics_clear = address(reinterpret_cast<void*>(&nothing_one));
    symbols.create_province_sprites = address(reinterpret_cast<void*>(&nothing_sprites));
    std::uint64_t sum = 0;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t value = 0;
        model_reload::read_guarded(address(heads), &value, 8);
        sum += value;
    }
    // Total milliseconds times 1000000, divided by the 100000 reads, is the total times 10.
    std::printf("one guarded read: %.1f ns\n", milliseconds_since(start) * 10.0);
    model_reload::MapObjectCounts counts;
    QueryPerformanceCounter(&start);
    model_reload::GameMemory(symbols).recreate_map_objects(counts);
    std::printf("clear of %d provinces' objects: %.2f ms (%d cleared)\n", kProvinces,
                milliseconds_since(start), counts.provinces);
}

}  // namespace

// Reports the same session at each call and returns 1 even when there is no place to write it.
std::uint32_t single_player_session(TrevnGameSession* out) {
    if (out != nullptr) *out = {24, TREVN_GAME_SESSION_STARTED, 0, 0, 1};
    return 1;
}

// The end of a reload without steps, as often as a tool could ask: what the plugin does on the
// game's frame around the game's own work (the session asked, the report, the baseline swapped,
// the answer made for the control file and its writer woken). The answer is written between
// runs, as the control thread would.
void reload_end_benchmark() {
    constexpr int kRuns = 20000;
    model_reload::PluginState state;
    TrevnGameApi game{};
    // Apart from the size and the session function, all members of the game's interface stay zero.
    game.size = sizeof game;
    game.session = &single_player_session;
    state.game = &game;
    state.symbols_ready = true;
    const auto instant = std::make_shared<InstantGame>();
    // Each call hands out the same game, so the runs do not pay for building one.
    state.make_game = [instant](const model_reload::GameSymbols&) { return instant; };
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends the folder with a backslash, so the name follows at once. If it leaves the
    // buffer empty, the name is relative to the current folder.
    state.control_path = std::wstring(temp) + L"trevn_reload_benchmark_control.txt";
    double total = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The numbers run from 1 to 20000, so no run repeats the command of an earlier one.
        model_reload::take_command(state, {static_cast<std::uint64_t>(run + 1), true});
        auto* item = new model_reload::WorkItem();
        item->state = &state;
        item->answers_up_to = state.shared.commands_taken;  // planned after the command
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        model_reload::reload_work(item);
        // Only reload_work lies between the two clock readings; taking the command, writing the
        // answer and freeing are left out of the total.
        total += milliseconds_since(start);
        model_reload::write_unwritten_answer(state, std::chrono::steady_clock::now());
        // Emptied after each run so that the list does not grow over the 20000 runs.
        state.shared.retired.clear();
    }
    std::printf("end of a reload without steps, answer made: %.2f us (mean of %d)\n",
                total * 1000.0 / kRuns, kRuns);
    DeleteFileW((state.control_path + L".state").c_str());
}

int main() {
    constexpr int kTypes = 5000;
    constexpr int kEntries = 2000;
    InstantGame game;
    std::string gfx = "objectTypes = {\n";
    for (int i = 0; i < kTypes; ++i) {
        const std::string name = "ship_" + std::to_string(i);
        // Handles start at 1, so no type has the handle zero.
        game.types.push_back({static_cast<std::uint64_t>(i + 1),
                              name,
                              "gfx/models/ships/" + name + ".mesh",
                              1.0f,
                              430.0f * 430.0f,
                              {}});
        // The first 2000 of the 5000 types get an entry, with the type's own name and path but a
        // scale of 1.25.
        if (i < kEntries) {
            gfx += "\tpdxmesh = {\n\t\tname = \"" + name + "\"\n\t\tfile = \"gfx/models/ships/" +
                   name + ".mesh\"\n\t\tscale = 1.25\n\t\tmeshsettings = { index = 0 }\n\t}\n";
        }
    }
    gfx += "}\n";
    model_reload::ReloadInput input;
    // Results come back in the order of the steps, so the .gfx step, third here, is read below as
    // results[2].
    input.steps = {{0, "gfx/models/ships/ship_7_diffuse.dds", 0, {}},
                   {1, "gfx/models/ships/ship_7.mesh", 0, {}},
                   {5, "interface/ships.gfx", 0, {}}};
    // Captures gfx by reference: replacing that string later changes what the next run reads,
    // without a new function.
    input.read_file = [&gfx](const model_reload::Step&, std::string& out) {
        out = gfx;
        return true;
    };
    input.read_head = [](std::uint64_t, const std::string& path, std::string& out) {
        // The first bytes of a file, chosen by its ending, so that a texture and a mesh path get
        // different ones.
        out = path.ends_with(".dds") ? "DDS " : "@@b@";
        return true;
    };
    input.file_exists = [](const std::string&) { return true; };
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    const model_reload::ReloadResult result = model_reload::run_steps(game, input);
    std::printf(
        "steps over %d mesh types, a .gfx of %zu bytes with %d entries: %.2f ms (%d updated)\n",
        kTypes, gfx.size(), kEntries, milliseconds_since(start), result.results[2].count);

    // The caps of one reload: a .gfx of the most entries a step applies, and the most changed
    // files one reload takes, each a texture step.
    std::string at_cap = "objectTypes = {\n";
    for (std::size_t i = 0; i < model_reload::kMaxGfxEntries; ++i) {
        // Names start again after the 5000 types: i = 5003 gives "ship_3" once more, so a cap
        // above 5000 brings several entries for one type.
        const std::string name = "ship_" + std::to_string(i % kTypes);
        at_cap += "\tpdxmesh = {\n\t\tname = \"" + name + "\"\n\t\tfile = \"gfx/models/ships/" +
                  name + ".mesh\"\n\t\tscale = 1.25\n\t}\n";
    }
    at_cap += "}\n";
    gfx = at_cap;
    input.steps = {{5, "interface/ships.gfx", 0, {}}};
    QueryPerformanceCounter(&start);
    const model_reload::ReloadResult capped_gfx = model_reload::run_steps(game, input);
    std::printf("a .gfx at the cap (%zu entries, %zu bytes): %.2f ms (status %d)\n",
                model_reload::kMaxGfxEntries, gfx.size(), milliseconds_since(start),
                capped_gfx.results[0].status);
    input.steps.clear();
    for (std::size_t i = 0; i < model_reload::kMaxFilesPerReload; ++i) {
        // The paths differ from each other and from the paths in the type table.
        input.steps.push_back({0, "gfx/models/ships/t" + std::to_string(i) + ".dds", 0, {}});
    }
    QueryPerformanceCounter(&start);
    const model_reload::ReloadResult textures = model_reload::run_steps(game, input);
    std::printf("%zu texture steps (the files one reload takes), %d mesh types: %.2f ms\n",
                model_reload::kMaxFilesPerReload, kTypes, milliseconds_since(start));
    // Their report lines and the control file's answer made of them, as the reload's end
    // makes both on the frame; the least of a few runs.
    double least = 1e9;
    std::size_t answer_bytes = 0;
    for (int run = 0; run < 20; ++run) {
        QueryPerformanceCounter(&start);
        const std::string answer =
            model_reload::reload_answer(false, model_reload::report_lines(textures));
        least = std::min(least, milliseconds_since(start));
        answer_bytes = answer.size();
    }
    std::printf("report and answer of those steps (%zu bytes): %.1f us\n", answer_bytes,
                least * 1000.0);

    model_reload::Stamps baseline;
    for (std::size_t i = 0; i < model_reload::kScanLimit; ++i) {
        // The running number in the file name keeps the keys distinct, so the map reaches the full
        // limit: i = 2001 becomes mod 1, "gfx/models/set2/file2001.dds". Each stamp has size 1000
        // and write time 5.
        baseline[{i % 4, "gfx/models/set" + std::to_string(i / 1000) + "/file" + std::to_string(i) +
                             ".dds"}] = {1000, 5};
    }
    model_reload::Stamps current = baseline;
    int changed_count = 0;
    for (auto& [key, stamp] : current) {
        // Each hundredth stamp in key order gets another write time and keeps its size: 2000
        // changes among 200000 stamps.
        if (++changed_count % 100 == 0) stamp.write_time = 6;
    }
    QueryPerformanceCounter(&start);
    const std::vector<model_reload::ChangedFile> changed =
        model_reload::changed_files(baseline, current);
    std::printf("changed files of %zu stamps: %.2f ms (%zu changed)\n", current.size(),
                milliseconds_since(start), changed.size());
    game_access_benchmark();
    reload_end_benchmark();
    return 0;
}

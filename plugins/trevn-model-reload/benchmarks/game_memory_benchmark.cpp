// What the guarded game access costs the game's main thread during a reload: a walk of a
// 3D-type table of the size a large mod list gives (every read under the guard), and the
// clear of every province's objects with functions that do nothing. Not a test: run it by
// hand under Wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "game_memory.h"

namespace {

// With 25000 types in all, the `i % 5 == 0` test in main picks exactly kMeshTypes of them as mesh
// types, so a change of either count needs a change of that test. Over 8192 buckets they make
// chains of four nodes in the first 424 buckets and of three in the others.
constexpr int kMeshTypes = 5000;
constexpr int kOtherTypes = 20000;
constexpr std::uint32_t kBuckets = 8192;
constexpr int kProvinces = 5000;

// Addresses of these blocks and texts are written into other blocks, so nothing is removed before
// the program ends. A deque that grows at its end leaves its elements where they are.
std::deque<std::vector<unsigned char>> g_blocks;
std::deque<std::string> g_texts;

// The vector fills the block with zeros, and the callers rely on it: a bucket head not yet written
// is the null end of a chain, and a short text needs no terminator written after it.
unsigned char* block(std::size_t size) {
    return g_blocks.emplace_back(size).data();
}

template <class T>
void put(unsigned char* at, std::size_t offset, T value) {
    std::memcpy(at + offset, &value, sizeof value);
}

std::uint64_t address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// Lays a text out as Microsoft's 64-bit std::string does: 16 bytes that hold the characters or a
// pointer, the size at 16, the capacity at 24. Fifteen characters and a terminator fill the inline
// bytes, so "type_number_999" is held inline, while "type_number_1000", one longer, goes through a
// pointer.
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
    return (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
}

}  // namespace

int main() {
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
            unsigned char* animations = block(2 * 64);
            put_text(animations, 0x20, "unit_idle");
            put_text(animations, 64 + 0x20, "unit_walk_with_a_long_name");
            put<std::uint64_t>(type, 0xC0, address(animations));
            // The range ends one past the second 64-byte record, hence 128. Types of the other
            // kind keep zeros in both places.
            put<std::uint64_t>(type, 0xC8, address(animations) + 128);
        }
        unsigned char* node = block(16);
        put<std::uint64_t>(node, 0, address(type));
        // The new node goes to the front of its chain, so it must take the old head before the
        // head is replaced. Bucket 0 ends up as 24576, 16384, 8192, 0.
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
    unsigned char* provinces = block(0x1400ull * kProvinces);
    // The one global now leads to the game state instead of the graphics object, so the table
    // walks have to come before this.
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
    // 100000 reads, and 1000000 ns in a millisecond, leave a factor of 10: 2 ms in all is 20 ns a
    // read, the loop's own cost included.
    std::printf("one guarded read: %.1f ns\n", milliseconds_since(start) * 10.0);
    model_reload::MapObjectCounts counts;
    QueryPerformanceCounter(&start);
    // Made anew from the symbols, as the map's fields were filled in after `game` was made.
    model_reload::GameMemory(symbols).recreate_map_objects(counts);
    std::printf("clear of %d provinces' objects: %.2f ms (%d cleared)\n", kProvinces,
                milliseconds_since(start), counts.provinces);
    return 0;
}

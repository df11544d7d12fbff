// The game access over game memory built in the test process: the 3D-type table, the mesh
// types' values, the console and the map's objects, with test functions in place of the
// game's, some of which fault.
#include "game_memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace model_reload {
namespace {

// A byte block standing in for one of the game's objects.
struct Block {
    std::vector<std::uint8_t> bytes;
    explicit Block(std::size_t size) : bytes(size) {}
    std::uint64_t address() const { return reinterpret_cast<std::uintptr_t>(bytes.data()); }
    template <class T>
    void put(std::size_t offset, T value) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
    template <class T>
    T get(std::size_t offset) const {
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
};

// Address space of the test's own: PAGE_NOACCESS faults on every access; PAGE_READWRITE is
// zeroed and committed lazily by the system, whatever its size.
class Region {
public:
    explicit Region(std::size_t size, DWORD protection)
        : base_(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, protection)) {}
    ~Region() { VirtualFree(base_, 0, MEM_RELEASE); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    std::uint64_t address() const { return reinterpret_cast<std::uintptr_t>(base_); }

private:
    void* base_;
};

struct NoAccess : Region {
    NoAccess() : Region(4096, PAGE_NOACCESS) {}
};

// What the test functions standing in for the game's were called with, in order.
std::vector<std::string> g_calls;
// The address the faulting functions write to.
volatile std::uint64_t g_fault_address = 0;
// What the console dispatcher answers.
struct ConsoleReply {
    bool success = true;
    std::string text;
    std::uint64_t size_override = 0;  // non-zero: the answer claims this size
} g_reply;
// The token records the dispatcher saw: size, capacity, whether the text was inline, and
// where it pointed otherwise.
struct SeenToken {
    std::uint64_t size = 0, capacity = 0;
    bool inline_text = false;
    std::uint64_t pointer = 0;
    std::string text;
};
std::vector<SeenToken> g_tokens;
// Heap answers the dispatcher made and string_free freed.
std::deque<std::string> g_answers;

void fault() {
    *reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(g_fault_address)) = 1;
}

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// A game string's text, as the tests' functions read it.
std::string text_of(const std::uint8_t* string) {
    std::uint64_t size = 0, capacity = 0, pointer = 0;
    std::memcpy(&size, string + 16, 8);
    std::memcpy(&capacity, string + 24, 8);
    std::memcpy(&pointer, string, 8);
    const char* chars = capacity < 16 ? reinterpret_cast<const char*>(string)
                                      : reinterpret_cast<const char*>(pointer);
    return std::string(chars, size);
}

void* test_assign(void* text, const char* chars, std::uint64_t count) {
    g_calls.push_back("assign " + hex(reinterpret_cast<std::uintptr_t>(text)) + " " +
                      std::string(chars, count) + (chars[count] == '\0' ? "" : " (no NUL)"));
    return text;
}
void test_reload(void* type) {
    g_calls.push_back("reload " + hex(reinterpret_cast<std::uintptr_t>(type)));
}
void test_faulting_one(void*) {
    g_calls.push_back("fault");
    fault();
}
void* test_faulting_three(void*, void*, void*) {
    g_calls.push_back("fault");
    fault();
    return nullptr;
}
void* test_dispatch(void* manager, void* result, void* tokens) {
    g_calls.push_back("dispatch " + hex(reinterpret_cast<std::uintptr_t>(manager)));
    std::uint8_t* const* vector = static_cast<std::uint8_t* const*>(tokens);
    EXPECT_EQ(vector[1], vector[2]);
    for (const std::uint8_t* token = vector[0]; token != vector[1]; token += 32) {
        SeenToken seen;
        std::memcpy(&seen.size, token + 16, 8);
        std::memcpy(&seen.capacity, token + 24, 8);
        seen.inline_text = seen.capacity < 16;
        if (!seen.inline_text) std::memcpy(&seen.pointer, token, 8);
        seen.text = text_of(token);
        g_tokens.push_back(seen);
    }
    auto* bytes = static_cast<std::uint8_t*>(result);
    bytes[0] = g_reply.success ? 1 : 0;
    std::uint8_t* answer = bytes + 8;
    std::uint64_t size = g_reply.text.size();
    std::uint64_t capacity = 15;
    if (size < 16) {
        std::memcpy(answer, g_reply.text.data(), size);
    } else {
        g_answers.push_back(g_reply.text);
        const std::uint64_t pointer = reinterpret_cast<std::uintptr_t>(g_answers.back().data());
        std::memcpy(answer, &pointer, 8);
        capacity = size;
    }
    if (g_reply.size_override != 0) size = g_reply.size_override;
    std::memcpy(answer + 16, &size, 8);
    std::memcpy(answer + 24, &capacity, 8);
    return result;
}
void test_free(void* text) {
    const std::string answer = text_of(static_cast<std::uint8_t*>(text));
    g_calls.push_back("free " + answer.substr(0, std::min<std::size_t>(answer.find('\0'), 8)));
}
void test_clear(void* record) {
    g_calls.push_back("clear " + hex(reinterpret_cast<std::uintptr_t>(record)));
}
void test_sprites(void* record, void* province, void* map, bool remove_only) {
    g_calls.push_back("sprites " + hex(reinterpret_cast<std::uintptr_t>(record)) + " " +
                      hex(reinterpret_cast<std::uintptr_t>(province)) + " " +
                      hex(reinterpret_cast<std::uintptr_t>(map)) +
                      (remove_only ? " remove" : " keep"));
}
void test_envoy(void* graphics, std::uint32_t index) {
    g_calls.push_back("envoy " + hex(reinterpret_cast<std::uintptr_t>(graphics)) + " " +
                      std::to_string(index));
}
void test_goods(void* route, std::uint32_t index) {
    g_calls.push_back("goods " + hex(reinterpret_cast<std::uintptr_t>(route)) + " " +
                      std::to_string(index));
}
void test_faulting_index(void*, std::uint32_t) {
    g_calls.push_back("fault");
    fault();
}

template <class F>
std::uint64_t address_of(F* function) {
    return reinterpret_cast<std::uintptr_t>(function);
}

constexpr std::uint32_t kMeshToken = 0x180;

// The game's 3D-type table and the places of its functions.
class TypeTable {
public:
    Block graphics{0x600};
    Block global{8};
    std::vector<std::uint64_t> heads;
    const void* mesh_vtable[4] = {};
    const void* other_vtable[4] = {};
    NoAccess no_access;

    explicit TypeTable(std::size_t buckets) : heads(buckets) {
        global.put<std::uint64_t>(0, graphics.address());
        graphics.put<std::uint32_t>(0x554, static_cast<std::uint32_t>(buckets));
        graphics.put<std::uint64_t>(0x558, reinterpret_cast<std::uintptr_t>(heads.data()));
        g_calls.clear();
        g_tokens.clear();
        g_reply = {};
        g_fault_address = no_access.address();
    }

    GameSymbols symbols() const {
        GameSymbols s;
        s.graphics = global.address();
        s.bucket_count = 0x554;
        s.buckets = 0x558;
        s.type_id = kMeshToken;
        s.mesh_type_vtable = reinterpret_cast<std::uintptr_t>(mesh_vtable);
        s.mesh_type_reload = address_of(test_reload);
        s.string_assign = address_of(test_assign);
        s.string_free = address_of(test_free);
        s.console_dispatch = address_of(test_dispatch);
        return s;
    }

    // A game string at `offset` of the block: inline below 16 characters, else on the heap.
    void put_string(Block& block, std::size_t offset, const std::string& text) {
        block.put<std::uint64_t>(offset + 16, text.size());
        if (text.size() < 16) {
            std::memcpy(block.bytes.data() + offset, text.data(), text.size());
            block.put<std::uint64_t>(offset + 24, 15);
        } else {
            texts_.push_back(text);
            block.put<std::uint64_t>(offset,
                                     reinterpret_cast<std::uintptr_t>(texts_.back().data()));
            block.put<std::uint64_t>(offset + 24, text.size() + 8);
        }
    }

    // A 3D type object.
    Block& add_type(const void* const* vtable, std::uint32_t token, const std::string& name,
                    const std::string& file = "", float scale = 1.0f, float cull_sq = 0.0f) {
        Block& type = blocks_.emplace_back(0x100);
        type.put<std::uint64_t>(0, reinterpret_cast<std::uintptr_t>(vtable));
        type.put<std::uint32_t>(8, token);
        put_string(type, 0x10, name);
        type.put<float>(0x30, scale);
        type.put<float>(0x34, cull_sq);
        put_string(type, 0xA0, file);
        return type;
    }
    Block& add_mesh(const std::string& name, const std::string& file = "gfx/models/a.mesh",
                    float scale = 1.0f, float cull_sq = 0.0f) {
        return add_type(mesh_vtable, kMeshToken, name, file, scale, cull_sq);
    }

    // Animation slots of a type: {hash, name} entries of 64 bytes.
    Block& set_animations(Block& type,
                          const std::vector<std::pair<std::uint32_t, std::string>>& slots) {
        Block& array = blocks_.emplace_back(64 * slots.size() + 64);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            array.put<std::uint64_t>(64 * i + 0x10, 0xFFFFFFFF00000000ull | slots[i].first);
            put_string(array, 64 * i + 0x20, slots[i].second);
        }
        type.put<std::uint64_t>(0xC0, array.address());
        type.put<std::uint64_t>(0xC8, array.address() + 64 * slots.size());
        return array;
    }

    // A node at the end of the bucket's chain holding the type pointer.
    void add_node(std::size_t bucket, std::uint64_t type) {
        Block& node = blocks_.emplace_back(16);
        node.put<std::uint64_t>(0, type);
        std::uint64_t* link = &heads[bucket];
        while (*link != 0) link = reinterpret_cast<std::uint64_t*>(*link + 8);
        *link = node.address();
    }

private:
    std::deque<Block> blocks_;
    std::deque<std::string> texts_;
};

std::vector<std::string> names_of(const std::vector<MeshType>& types) {
    std::vector<std::string> names;
    for (const MeshType& type : types) names.push_back(type.name);
    return names;
}

TEST(GameMemoryMeshTypes, ReadsThePdxmeshTypesInBucketThenChainOrder) {
    TypeTable table(3);
    Block& ship = table.add_mesh("ship", "gfx/models/ships/ship_one.mesh", 1.5f, 250000.0f);
    table.set_animations(ship, {{0x1234, "idle"}, {0x89ABCDEF, "a_rather_long_animation_name"}});
    Block& galley = table.add_mesh("a_galley_with_a_long_key");
    table.add_node(0, ship.address());
    // Other 3D types: another class, another token, no type, a type that cannot be read.
    table.add_node(0, table.add_type(table.other_vtable, kMeshToken, "sprite").address());
    table.add_node(0, table.add_type(table.mesh_vtable, 0x181, "billboard").address());
    table.add_node(0, 0);
    table.add_node(0, table.no_access.address());
    table.add_node(2, galley.address());

    GameMemory game(table.symbols());
    std::vector<MeshType> types{MeshType{}};
    ASSERT_TRUE(game.mesh_types(types));
    ASSERT_EQ(names_of(types), (std::vector<std::string>{"ship", "a_galley_with_a_long_key"}));
    EXPECT_EQ(types[0].handle, ship.address());
    EXPECT_EQ(types[0].file, "gfx/models/ships/ship_one.mesh");
    EXPECT_EQ(types[0].scale, 1.5f);
    EXPECT_EQ(types[0].cull_sq_distance, 250000.0f);
    ASSERT_EQ(types[0].animations.size(), 2u);
    EXPECT_EQ(types[0].animations[0].hash, 0x1234u);
    EXPECT_EQ(types[0].animations[0].name, "idle");
    EXPECT_EQ(types[0].animations[1].hash, 0x89ABCDEFu);
    EXPECT_EQ(types[0].animations[1].name, "a_rather_long_animation_name");
    EXPECT_TRUE(types[1].animations.empty());
    EXPECT_EQ(types[1].file, "gfx/models/a.mesh");
}

TEST(GameMemoryMeshTypes, AnEmptyTableIsRead) {
    TypeTable table(0);
    table.graphics.put<std::uint64_t>(0x558, 0);
    std::vector<MeshType> types;
    EXPECT_TRUE(GameMemory(table.symbols()).mesh_types(types));
    EXPECT_TRUE(types.empty());
}

TEST(GameMemoryMeshTypes, DamagedTablesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(TypeTable&)> damage;
        bool read;
    };
    const auto key_of = [](std::size_t length) {
        return [length](TypeTable& table) {
            table.add_node(0, table.add_mesh(std::string(length, 'k')).address());
        };
    };
    const auto animations = [](std::size_t slots) {
        return [slots](TypeTable& table) {
            Block& type = table.add_mesh("ship");
            table.set_animations(
                type, std::vector<std::pair<std::uint32_t, std::string>>(slots, {1, "idle"}));
            table.add_node(0, type.address());
        };
    };
    const auto animation_span = [](std::uint64_t bytes) {
        return [bytes](TypeTable& table) {
            Block& type = table.add_mesh("ship");
            Block& array = table.set_animations(type, {{1, "idle"}});
            type.put<std::uint64_t>(0xC8, array.address() + bytes);
            table.add_node(0, type.address());
        };
    };
    const Case cases[] = {
        {"no graphics object", [](TypeTable& t) { t.global.put<std::uint64_t>(0, 0); }, false},
        {"a graphics object that cannot be read",
         [](TypeTable& t) { t.global.put<std::uint64_t>(0, t.no_access.address()); }, false},
        {"buckets without an array", [](TypeTable& t) { t.graphics.put<std::uint64_t>(0x558, 0); },
         false},
        {"a bucket array that cannot be read",
         [](TypeTable& t) { t.graphics.put<std::uint64_t>(0x558, t.no_access.address()); }, false},
        {"a node that cannot be read", [](TypeTable& t) { t.heads[1] = t.no_access.address(); },
         false},
        {"a key of 4096 characters", key_of(4096), true},
        {"a key of 4097 characters", key_of(4097), false},
        {"a key larger than its capacity",
         [](TypeTable& t) {
             Block& type = t.add_mesh("ship");
             type.put<std::uint64_t>(0x10 + 16, 16);
             t.add_node(0, type.address());
         },
         false},
        {"a file whose text cannot be read",
         [](TypeTable& t) {
             Block& type = t.add_mesh("ship", "gfx/models/ships/a_long_file.mesh");
             type.put<std::uint64_t>(0xA0, t.no_access.address());
             t.add_node(0, type.address());
         },
         false},
        {"4096 animations", animations(4096), true},
        {"4097 animations", animation_span(4097 * 64), false},
        {"a part of an animation", animation_span(96), false},
        {"animations ending before they begin", animation_span(-64), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeTable table(2);
        c.damage(table);
        std::vector<MeshType> types;
        EXPECT_EQ(GameMemory(table.symbols()).mesh_types(types), c.read);
    }
}

TEST(GameMemoryMeshTypes, TheBucketAndNodeBoundsHoldExactly) {
    // Bucket heads of zeros: up to 0x400000 buckets are walked, one more is refused.
    const Region heads((kMaxBuckets + 1) * 8, PAGE_READWRITE);
    for (const std::uint32_t buckets : {kMaxBuckets, kMaxBuckets + 1}) {
        TypeTable table(0);
        table.graphics.put<std::uint32_t>(0x554, buckets);
        table.graphics.put<std::uint64_t>(0x558, heads.address());
        std::vector<MeshType> types;
        EXPECT_EQ(GameMemory(table.symbols()).mesh_types(types), buckets == kMaxBuckets) << buckets;
    }
    // One chain of typeless nodes: 0x100000 nodes are walked, the next one is refused.
    for (const std::uint32_t nodes : {kMaxNodes, kMaxNodes + 1}) {
        TypeTable table(1);
        std::vector<std::uint64_t> chain(2 * std::size_t{nodes});
        for (std::size_t i = 0; i + 1 < nodes; ++i) {
            chain[2 * i + 1] = reinterpret_cast<std::uintptr_t>(&chain[2 * i + 2]);
        }
        table.heads[0] = reinterpret_cast<std::uintptr_t>(chain.data());
        std::vector<MeshType> types;
        EXPECT_EQ(GameMemory(table.symbols()).mesh_types(types), nodes == kMaxNodes) << nodes;
    }
}

TEST(GameMemoryValues, ScaleCullDistanceAndFileAreWrittenInPlace) {
    TypeTable table(1);
    Block& type = table.add_mesh("ship");
    GameMemory game(table.symbols());
    EXPECT_TRUE(game.set_scale(type.address(), 2.5f));
    EXPECT_TRUE(game.set_cull_distance(type.address(), 90000.0f));
    EXPECT_EQ(type.get<float>(0x30), 2.5f);
    EXPECT_EQ(type.get<float>(0x34), 90000.0f);
    EXPECT_FALSE(game.set_scale(table.no_access.address(), 2.5f));

    EXPECT_TRUE(game.set_file(type.address(), "gfx/models/ships/two.mesh"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"assign " + hex(type.address() + 0xA0) +
                                                 " gfx/models/ships/two.mesh"}));
}

TEST(GameMemoryValues, AnimationSlotsAreAssignedOnlyWithinTheLookup) {
    TypeTable table(1);
    Block& type = table.add_mesh("ship");
    Block& slots = table.set_animations(type, {{1, "idle"}, {2, "move"}});
    GameMemory game(table.symbols());
    EXPECT_TRUE(game.set_animation_file(type.address(), 1, "ship_walk"));
    EXPECT_FALSE(game.set_animation_file(type.address(), 2, "ship_walk"));
    EXPECT_FALSE(game.set_animation_file(table.no_access.address(), 0, "ship_walk"));
    type.put<std::uint64_t>(0xC8, slots.address() - 64);  // last before first
    EXPECT_FALSE(game.set_animation_file(type.address(), 0, "ship_walk"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"assign " + hex(slots.address() + 64 + 0x20) +
                                                 " ship_walk"}));
}

TEST(GameMemoryValues, OnlyAMeshTypeIsReloadedAndAFaultIsAnAnswer) {
    TypeTable table(1);
    Block& mesh = table.add_mesh("ship");
    Block& sprite = table.add_type(table.other_vtable, kMeshToken, "sprite");
    GameSymbols symbols = table.symbols();
    EXPECT_TRUE(GameMemory(symbols).reload_mesh_type(mesh.address()));
    EXPECT_FALSE(GameMemory(symbols).reload_mesh_type(sprite.address()));
    EXPECT_FALSE(GameMemory(symbols).reload_mesh_type(table.no_access.address()));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"reload " + hex(mesh.address())}));

    symbols.mesh_type_reload = address_of(test_faulting_one);
    symbols.string_assign = address_of(test_faulting_three);
    EXPECT_FALSE(GameMemory(symbols).reload_mesh_type(mesh.address()));
    EXPECT_FALSE(GameMemory(symbols).set_file(mesh.address(), "gfx/models/x.mesh"));
}

// The console manager global and the manager it points at.
struct Console {
    Block manager{0x40};
    Block global{8};
    Console() { global.put<std::uint64_t>(0, manager.address()); }
    GameSymbols symbols(const TypeTable& table) const {
        GameSymbols s = table.symbols();
        s.manager = global.address();
        return s;
    }
};

TEST(GameMemoryConsole, TokensUpTo15BytesAreInlineAndLongerOnesPointAtTheCallersText) {
    TypeTable table(1);
    Console console;
    g_reply = {true, "Reloaded"};
    const std::vector<std::string> tokens{"reloadtexture", std::string(15, 'f'),
                                          std::string(16, 's')};
    ConsoleAnswer answer;
    GameMemory(console.symbols(table)).run_console(answer, tokens);
    EXPECT_TRUE(answer.has_console);
    EXPECT_TRUE(answer.ok);
    EXPECT_FALSE(answer.faulted);
    EXPECT_EQ(answer.text, "Reloaded");
    ASSERT_EQ(g_tokens.size(), 3u);
    EXPECT_TRUE(g_tokens[1].inline_text);
    EXPECT_EQ(g_tokens[1].capacity, 15u);
    EXPECT_EQ(g_tokens[1].text, tokens[1]);
    EXPECT_FALSE(g_tokens[2].inline_text);
    EXPECT_EQ(g_tokens[2].capacity, 16u);
    EXPECT_EQ(g_tokens[2].pointer, reinterpret_cast<std::uintptr_t>(tokens[2].data()));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"dispatch " + hex(console.manager.address()),
                                                 "free Reloaded"}));
}

TEST(GameMemoryConsole, AnswersAndFaults) {
    struct Case {
        const char* what;
        ConsoleReply reply;
        std::function<void(GameSymbols&)> change;
        ConsoleAnswer expected;
        std::vector<std::string> calls;
    };
    const std::string long_answer = "Unknown command: reloadtexture needs a path";
    const std::string huge(kMaxConsoleAnswer + 1, 'x');
    const auto none = [](GameSymbols&) {};
    const Case cases[] = {
        {"a long answer without success",
         {false, long_answer},
         none,
         {true, false, false, long_answer},
         {"dispatch", "free Unknown "}},
        {"an answer of exactly 1 MiB",
         {true, std::string(kMaxConsoleAnswer, 'y')},
         none,
         {true, true, false, std::string(kMaxConsoleAnswer, 'y')},
         {"dispatch", "free yyyyyyyy"}},
        {"an answer over 1 MiB is freed, not copied",
         {true, huge},
         none,
         {true, true, false, ""},
         {"dispatch", "free xxxxxxxx"}},
        {"an answer larger than its capacity",
         {true, "short", 20},
         none,
         {true, true, false, ""},
         {"dispatch", "free short"}},
        {"no console manager", {}, [](GameSymbols& s) { s.manager = 0; }, {}, {}},
        {"a dispatcher that faults",
         {},
         [](GameSymbols& s) { s.console_dispatch = address_of(test_faulting_three); },
         {true, false, true, ""},
         {"fault"}},
        {"a free that faults keeps the answer",
         {true, "Done"},
         [](GameSymbols& s) { s.string_free = address_of(test_faulting_one); },
         {true, true, true, "Done"},
         {"dispatch", "fault"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeTable table(1);
        Console console;
        g_reply = c.reply;
        GameSymbols symbols = console.symbols(table);
        c.change(symbols);
        ConsoleAnswer answer{true, true, true, "stale"};
        GameMemory(symbols).run_console(answer, {"reload", "assets"});
        EXPECT_EQ(answer.has_console, c.expected.has_console);
        EXPECT_EQ(answer.ok, c.expected.ok);
        EXPECT_EQ(answer.faulted, c.expected.faulted);
        EXPECT_EQ(answer.text, c.expected.text);
        std::vector<std::string> calls;  // without the manager's address
        for (const std::string& call : g_calls) {
            calls.push_back(call.rfind("dispatch", 0) == 0 ? "dispatch" : call);
        }
        EXPECT_EQ(calls, c.calls);
    }
    // No tokens: the game is not asked.
    TypeTable table(1);
    Console console;
    ConsoleAnswer answer;
    GameMemory(console.symbols(table)).run_console(answer, {});
    EXPECT_FALSE(answer.has_console);
    EXPECT_TRUE(g_calls.empty());
}

// The graphical map: game state -> graphics owner -> application -> map, its province
// graphics records, envoys, trade routes and ambient objects.
struct Map {
    static constexpr std::uint32_t kUnits = 0x1E0;
    static constexpr std::uint32_t kEnvoyList = 0x2A0;
    Block global{8};
    Block state{0x2000};
    Block owner{0x400};
    Block application{0x400};
    Block map{0x600};
    Block provinces;
    std::deque<Block> blocks;
    NoAccess no_access;

    // Records for at most three provinces: a walk of more would fault.
    explicit Map(std::int32_t count) : provinces(0x1400 * std::clamp(count, 1, 3)) {
        global.put<std::uint64_t>(0, state.address());
        state.put<std::uint64_t>(0x1E00, owner.address());
        owner.put<std::uint64_t>(0x330, application.address());
        application.put<std::uint64_t>(0x360, map.address());
        map.put<std::uint64_t>(0x70, provinces.address());
        map.put<std::int32_t>(0x7C, count);
        g_calls.clear();
        g_fault_address = no_access.address();
    }
    GameSymbols symbols() const {
        GameSymbols s;
        s.game_state = global.address();
        s.graphics_owner = 0x1E00;
        s.application = 0x330;
        s.map = 0x360;
        s.provinces = 0x70;
        s.province_count = 0x7C;
        s.units = kUnits;
        s.unit_slots = 21;
        s.province_graphics_clear = address_of(test_clear);
        s.create_province_sprites = address_of(test_sprites);
        s.envoy_graphics = kEnvoyList;
        s.envoys = 0x38;
        s.envoy_recreate = address_of(test_envoy);
        s.trade_routes = 0x4B8;
        s.trade_goods = 0xA0;
        s.trade_goods_recreate = address_of(test_goods);
        s.ambient_objects = 0x4A0;
        return s;
    }
    std::uint64_t record(std::int32_t i) const { return provinces.address() + 0x1400ull * i; }
    void put_span(Block& block, std::size_t offset, const Block& array, std::size_t bytes) {
        block.put<std::uint64_t>(offset, array.address());
        block.put<std::uint64_t>(offset + 8, array.address() + bytes);
    }
    // An envoy graphics object of province i holding envoys {province, entity, owner valid}.
    Block& add_envoys(std::int32_t i, const std::vector<std::array<std::uint64_t, 3>>& envoys) {
        Block& list = blocks.emplace_back(24);
        Block& graphics = blocks.emplace_back(0x50);
        Block& array = blocks.emplace_back(200 * envoys.size() + 8);
        list.put<std::uint64_t>(8, graphics.address());
        for (std::size_t j = 0; j < envoys.size(); ++j) {
            array.put<std::uint64_t>(200 * j + 0x48, envoys[j][0]);
            array.put<std::uint64_t>(200 * j + 0x50, envoys[j][1]);
            array.put<std::uint8_t>(200 * j + 0x65, static_cast<std::uint8_t>(envoys[j][2]));
        }
        put_span(graphics, 0x38, array, 200 * envoys.size());
        const std::size_t offset = static_cast<std::size_t>(record(i) - provinces.address());
        put_span(provinces, offset + kEnvoyList, list, 24);
        return graphics;
    }
};

TEST(GameMemoryMap, ProvincesAreClearedAndEnvoysTradeGoodsAndAmbientObjectsRemade) {
    Map world(3);  // the dummy record 0 and provinces 1 and 2
    // Unit instances: two in province 1, one in province 2, none in the dummy.
    world.provinces.put<std::uint64_t>(0x1400 + Map::kUnits, 0x10);
    world.provinces.put<std::uint64_t>(0x1400 + Map::kUnits + 20 * 8, 0x11);
    world.provinces.put<std::uint64_t>(0x1400 + Map::kUnits + 21 * 8, 0x99);  // past the slots
    world.provinces.put<std::uint64_t>(0x2800 + Map::kUnits + 8, 0x12);
    world.provinces.put<std::uint64_t>(Map::kUnits, 0x13);
    // Envoys: one without a province, one with a province and a valid owner, one with an
    // invalid owner, one without an entity.
    Block& envoys =
        world.add_envoys(2, {{0, 0xE1, 0}, {0x50, 0xE2, 1}, {0x50, 0xE3, 0}, {0, 0, 1}});
    // Trade goods of types 0, 1 and 2, and one without an entity, on one route of two.
    Block& route = world.blocks.emplace_back(0x100);
    Block& goods = world.blocks.emplace_back(144 * 4);
    for (std::uint32_t j = 0; j < 4; ++j) {
        goods.put<std::uint32_t>(144 * j + 0x10, j == 3 ? 0 : j);
        goods.put<std::uint64_t>(144 * j + 0x78, j == 3 ? 0 : 0xF0 + j);
    }
    world.put_span(route, 0xA0, goods, 144 * 4);
    Block& routes = world.blocks.emplace_back(16);
    routes.put<std::uint64_t>(8, route.address());
    world.put_span(world.map, 0x4B8, routes, 16);
    // Ambient objects: one with an entity, one without.
    Block& tree = world.blocks.emplace_back(0x20);
    Block& bare = world.blocks.emplace_back(0x20);
    tree.put<std::uint64_t>(8, 0xA1);
    Block& ambient = world.blocks.emplace_back(24);
    ambient.put<std::uint64_t>(0, tree.address());
    ambient.put<std::uint64_t>(16, bare.address());
    world.put_span(world.map, 0x4A0, ambient, 24);

    MapObjectCounts counts;
    GameMemory(world.symbols()).recreate_map_objects(counts);
    EXPECT_TRUE(counts.ran);
    EXPECT_FALSE(counts.faulted);
    EXPECT_EQ(counts.provinces, 2);
    EXPECT_EQ(counts.unit_instances, 3);
    EXPECT_EQ(counts.envoys, 2);
    EXPECT_EQ(counts.trade_goods, 2);
    EXPECT_EQ(counts.ambient_objects, 1);
    const std::string map = hex(world.map.address());
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "clear " + hex(world.record(1)),
                           "sprites " + hex(world.record(1)) + " 0 " + map + " remove",
                           "clear " + hex(world.record(2)),
                           "sprites " + hex(world.record(2)) + " 0 " + map + " remove",
                           "envoy " + hex(envoys.address()) + " 0",
                           "envoy " + hex(envoys.address()) + " 1",
                           "goods " + hex(route.address()) + " 0",
                           "goods " + hex(route.address()) + " 1",
                       }));
    EXPECT_EQ(tree.get<std::uint8_t>(0x10), 1);
    EXPECT_EQ(bare.get<std::uint8_t>(0x10), 0);
}

TEST(GameMemoryMap, NothingIsTouchedUnlessTheMapIsReachedWithinItsBounds) {
    struct Case {
        const char* what;
        std::int32_t count;
        std::function<void(Map&, GameSymbols&)> change;
        bool ran;
    };
    const auto keep = [](Map&, GameSymbols&) {};
    const Case cases[] = {
        {"one province record: nothing to clear", 1, keep, true},
        {"65537 records", 0x10001, keep, false},
        {"a negative count", 2, [](Map& m, GameSymbols&) { m.map.put<std::int32_t>(0x7C, -5); },
         false},
        {"no application", 2, [](Map& m, GameSymbols&) { m.owner.put<std::uint64_t>(0x330, 0); },
         false},
        {"a map that cannot be read", 2,
         [](Map& m, GameSymbols&) {
             m.application.put<std::uint64_t>(0x360, m.no_access.address());
         },
         false},
        {"no province array", 2, [](Map& m, GameSymbols&) { m.map.put<std::uint64_t>(0x70, 0); },
         false},
        {"0 unit slots", 2, [](Map&, GameSymbols& s) { s.unit_slots = 0; }, false},
        {"64 unit slots", 2, [](Map&, GameSymbols& s) { s.unit_slots = 64; }, true},
        {"65 unit slots", 2, [](Map&, GameSymbols& s) { s.unit_slots = 65; }, false},
        {"no clear function", 2, [](Map&, GameSymbols& s) { s.province_graphics_clear = 0; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map world(c.count);
        GameSymbols symbols = world.symbols();
        c.change(world, symbols);
        MapObjectCounts counts{true, true, 9, 9, 9, 9, 9};
        GameMemory(symbols).recreate_map_objects(counts);
        EXPECT_EQ(counts.ran, c.ran);
        EXPECT_FALSE(counts.faulted);
        if (c.count == 1 || !c.ran) {
            EXPECT_EQ(counts.provinces, 0);
            EXPECT_TRUE(g_calls.empty());
        }
    }
}

TEST(GameMemoryMap, AFaultEndsTheWorkWithTheCountsSoFar) {
    struct Case {
        const char* what;
        std::function<void(Map&, GameSymbols&)> change;
        std::int32_t provinces;
        std::int32_t envoys;
    };
    const Case cases[] = {
        {"the clear faults",
         [](Map&, GameSymbols& s) { s.create_province_sprites = address_of(test_faulting_one); }, 0,
         0},
        {"an envoy's recreation faults",
         [](Map& m, GameSymbols& s) {
             m.add_envoys(1, {{0, 0xE1, 0}});
             s.envoy_recreate = address_of(test_faulting_index);
         },
         2, 0},
        {"an envoy list of a broken span",
         [](Map& m, GameSymbols&) {
             m.provinces.put<std::uint64_t>(0x2800 + Map::kEnvoyList, 8);
             m.provinces.put<std::uint64_t>(0x2800 + Map::kEnvoyList + 8, 8 + 25);
         },
         2, 0},
        {"a trade route array that cannot be read",
         [](Map& m, GameSymbols&) {
             m.map.put<std::uint64_t>(0x4B8, m.no_access.address());
             m.map.put<std::uint64_t>(0x4C0, m.no_access.address() + 8);
         },
         2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map world(3);
        GameSymbols symbols = world.symbols();
        c.change(world, symbols);
        MapObjectCounts counts;
        GameMemory(symbols).recreate_map_objects(counts);
        EXPECT_TRUE(counts.ran);
        EXPECT_TRUE(counts.faulted);
        EXPECT_EQ(counts.provinces, c.provinces);
        EXPECT_EQ(counts.envoys, c.envoys);
    }
}

}  // namespace
}  // namespace model_reload

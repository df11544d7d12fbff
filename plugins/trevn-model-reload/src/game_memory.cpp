/*
 * Reads and changes the game's mesh types, console and map objects through raw addresses, with
 * each access going through read_guarded, write_guarded or one of the guarded calls. Game data is
 * copied into local buffers, checked against bounds and only then decoded, so lengths and counts
 * are tested before they size a read. mesh_types walks the game's hash table and hands out type
 * addresses as handles; the setters and reload_mesh_type take those handles back. run_console
 * builds game-style strings for one dispatch, and recreate_map_objects follows pointers from the
 * game state to the map, then rebuilds provinces, envoys and trade goods and marks ambient
 * objects. The methods share only the symbols given at construction.
 */
#include "game_memory.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/base/guarded_call.h"
#include "plugins/common/game_string.h"

namespace model_reload {
namespace {

// The Windows status code of an access violation, the one exception run_guarded asks the guard to
// catch.
constexpr std::uint32_t kAccessViolation = 0xC0000005;

// The guard takes a plain function pointer and a void*, so the callable travels by address and a
// captureless lambda casts it back to its type. The callables in this code hold only integers and
// raw pointers, so nothing is left undestroyed when a violation cuts one short.
template <class Call>
bool run_guarded(Call& call) {
    return trevn::call_guarded_only(
        kAccessViolation, [](void* argument) { (*static_cast<Call*>(argument))(); }, &call);
}

// Copies raw bytes over `out`, so T must be trivially copyable. A violation midway can leave `out`
// partly written: use it only after true.
template <class T>
bool read_value(std::uint64_t address, T& out) {
    return read_guarded(address, &out, sizeof out);
}

using trevn::kit::GameString;
// text_of and run_console copy game strings as raw bytes of this size, so a GameString of another
// size would shift or cut the fields.
static_assert(sizeof(GameString) == layout::kStringSize);

// The address of a game string's text when it is not inline.
std::uint64_t text_address(const GameString& string) {
    return reinterpret_cast<std::uintptr_t>(string.pointer);
}

// The text of a game string whose 32 bytes were copied to `string`; false when it breaks
// the bounds or its characters cannot be read.
bool text_of(const unsigned char* string, std::string& out) {
    // Copied into a real GameString because the source is a plain byte buffer at some offset, with
    // no promise of type or alignment.
    GameString text;
    std::memcpy(&text, string, sizeof text);
    // Tested before the resize below, so a damaged length can neither ask for a huge allocation
    // nor run past the inline characters.
    if (text.length > text.capacity || text.length > kMaxStringSize) return false;
    // A capacity below 16 means the characters lie in the 32 bytes already copied: capacity 15 and
    // length 5 takes five characters from inline_text with no further read of the game.
    if (text.capacity < layout::kStringInline) {
        out.assign(text.inline_text, static_cast<std::size_t>(text.length));
        return true;
    }
    // A length of 0 succeeds without touching the pointer, so an empty string may carry a stale or
    // null one.
    out.resize(static_cast<std::size_t>(text.length));
    return text.length == 0 || read_guarded(text_address(text), out.data(), out.size());
}

// Takes a T out of a byte buffer with memcpy, which works at unaligned offsets. Nothing is checked
// here: the caller's buffer must reach offset + sizeof(T).
template <class T>
T value_at(const unsigned char* bytes, std::uint64_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// A mesh type's fields, each copied once: one read of the object up to its animation
// lookup, one of the lookup, and one per text that is not inline.
bool read_mesh_type(std::uint64_t type, MeshType& mesh) {
    // Ends just after the animation array's last pointer: 0xC8 + 8 is 208 bytes, which covers
    // every field offset used below.
    std::array<unsigned char, layout::kAnimationsLast + 8> object;
    if (!read_guarded(type, object.data(), object.size())) return false;
    // The handle is the object's own address; the setters add field offsets to it.
    mesh.handle = type;
    mesh.scale = value_at<float>(object.data(), layout::kScale);
    mesh.cull_sq_distance = value_at<float>(object.data(), layout::kCullSq);
    if (!text_of(object.data() + layout::kKey, mesh.name) ||
        !text_of(object.data() + layout::kFile, mesh.file)) {
        return false;
    }
    const auto first = value_at<std::uint64_t>(object.data(), layout::kAnimationsFirst);
    const auto last = value_at<std::uint64_t>(object.data(), layout::kAnimationsLast);
    // The subtraction is unsigned: without this test a last below first would wrap to a huge size.
    if (last < first) return false;
    const std::uint64_t bytes = last - first;
    // 128 bytes are two entries, 130 are refused as a broken span, and the cap of 0x40000 bytes
    // allows 4096 entries.
    if (bytes % layout::kAnimationEntry != 0 || bytes > kMaxAnimationBytes) return false;
    std::vector<unsigned char> lookup(static_cast<std::size_t>(bytes));
    if (bytes != 0 && !read_guarded(first, lookup.data(), lookup.size())) return false;
    for (std::size_t at = 0; at < lookup.size(); at += layout::kAnimationEntry) {
        AnimationSlot slot;
        // The entry holds the hash in eight bytes; the low 32 bits are kept.
        slot.hash = static_cast<std::uint32_t>(
            value_at<std::uint64_t>(lookup.data() + at, layout::kAnimationHash));
        // The name starts at 0x20 and is 32 bytes long, so it ends exactly at the 64-byte entry's
        // end and stays inside `lookup`.
        if (!text_of(lookup.data() + at + layout::kAnimationName, slot.name)) return false;
        // Slots keep the game's order, so a slot's position here is the index set_animation_file
        // expects.
        mesh.animations.push_back(std::move(slot));
    }
    return true;
}

// An array of the game (first and last pointers at `at`) of `entry`-byte entries: its first
// entry and the number of entries. False when it cannot be read, its span is not a whole
// number of entries, it holds more than kMaxListEntries, or it is not empty with a null
// first.
bool read_span(std::uint64_t at, std::uint64_t entry, std::uint64_t& first, std::uint64_t& count) {
    // Both pointers come from one read of 16 bytes, first then last.
    std::array<std::uint64_t, 2> span{};
    if (!read_value(at, span)) return false;
    first = span[0];
    // Keeps the unsigned subtraction from wrapping.
    if (span[1] < span[0]) return false;
    const std::uint64_t bytes = span[1] - span[0];
    // With 200-byte envoy records a span of 600 bytes gives 3 entries, while 500 is refused.
    // `entry` must not be 0, as it is the divisor.
    if (bytes % entry != 0 || bytes / entry > kMaxListEntries) return false;
    count = bytes / entry;
    // Two null pointers are a valid empty array; a null first with entries is not.
    return count == 0 || first != 0;
}

// The game's array of pointers whose first and last pointers lie at `at`, copied; false when
// it cannot be read or breaks read_span's bounds.
bool read_pointers(std::uint64_t at, std::vector<std::uint64_t>& out) {
    std::uint64_t first = 0, count = 0;
    if (!read_span(at, 8, first, count)) return false;
    // read_span has already capped the count, so this allocates at most 0x10000 pointers, or 512
    // KiB.
    out.resize(static_cast<std::size_t>(count));
    return count == 0 || read_guarded(first, out.data(), out.size() * 8);
}

// The pointer at `address`; false when it cannot be read or is null.
bool read_pointer(std::uint64_t address, std::uint64_t& out) {
    // The null test counts only after a successful read, so `out` is not judged on a failed one.
    return read_value(address, out) && out != 0;
}

}  // namespace

// The null test comes before the guard, so a zero address costs no exception. When the range
// becomes unreadable partway, `destination` may already hold some of the bytes; callers drop it on
// false.
bool read_guarded(std::uint64_t address, void* destination, std::size_t n) {
    if (address == 0) return false;
    struct Copy {
        std::uint64_t from;
        void* to;
        std::size_t n;
        void operator()() const {
            std::memcpy(to, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(from)), n);
        }
    } copy{address, destination, n};
    return run_guarded(copy);
}

// False does not prove that the game's memory is unchanged: a violation partway through the copy
// can leave the first bytes written.
bool write_guarded(std::uint64_t address, const void* source, std::size_t n) {
    if (address == 0) return false;
    struct Copy {
        std::uint64_t to;
        const void* from;
        std::size_t n;
        void operator()() const {
            std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(to)), from, n);
        }
    } copy{address, source, n};
    return run_guarded(copy);
}

// True says only that the function returned; the pointer it returns is dropped, so a failure it
// reports that way goes unseen.
bool call_guarded(std::uint64_t function, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    struct Call {
        std::uint64_t function, a, b, c;
        void operator()() const {
            using Fn = void* (*)(std::uint64_t, std::uint64_t, std::uint64_t);
            reinterpret_cast<Fn>(static_cast<std::uintptr_t>(function))(a, b, c);
        }
    } call{function, a, b, c};
    // A symbol that is 0 gives false here without entering the guard.
    return function != 0 && run_guarded(call);
}

bool call_guarded(std::uint64_t function, std::uint64_t a) {
    struct Call {
        std::uint64_t function, a;
        void operator()() const {
            using Fn = void (*)(std::uint64_t);
            reinterpret_cast<Fn>(static_cast<std::uintptr_t>(function))(a);
        }
    } call{function, a};
    return function != 0 && run_guarded(call);
}

// Kept apart from the three-argument form so that the index is passed as the 32-bit value the game
// function takes.
bool call_guarded_index(std::uint64_t function, std::uint64_t object, std::uint32_t index) {
    struct Call {
        std::uint64_t function, object;
        std::uint32_t index;
        void operator()() const {
            using Fn = void (*)(std::uint64_t, std::uint32_t);
            reinterpret_cast<Fn>(static_cast<std::uintptr_t>(function))(object, index);
        }
    } call{function, object, index};
    return function != 0 && run_guarded(call);
}

// Both addresses are tested before either call, so a record is not cleared when there is no
// function to rebuild it. A violation in the first call skips the second, and one in the second
// leaves the record cleared; both cases give false.
bool call_guarded_clear(std::uint64_t clear, std::uint64_t sprites, std::uint64_t record,
                        std::uint64_t map) {
    struct Call {
        std::uint64_t clear, sprites, record, map;
        void operator()() const {
            using Clear = void (*)(std::uint64_t);
            using Sprites = void (*)(std::uint64_t, std::uint64_t, std::uint64_t, bool);
            reinterpret_cast<Clear>(static_cast<std::uintptr_t>(clear))(record);
            reinterpret_cast<Sprites>(static_cast<std::uintptr_t>(sprites))(record, 0, map, true);
        }
    } call{clear, sprites, record, map};
    return clear != 0 && sprites != 0 && run_guarded(call);
}

// Reads the graphics object's bucket count and bucket array, follows each bucket's chain and keeps
// the nodes whose type is a mesh type. On false `out` may hold the types read before the failure,
// so it is not a full list.
bool GameMemory::mesh_types(std::vector<MeshType>& out) {
    out.clear();
    std::uint64_t graphics = 0;
    std::uint32_t count = 0;
    std::uint64_t buckets = 0;
    if (!read_pointer(symbols_.graphics, graphics) ||
        !read_value(graphics + symbols_.bucket_count, count) ||
        !read_value(graphics + symbols_.buckets, buckets)) {
        return false;
    }
    // No buckets and a null array is an empty table, which gives true and no types.
    if (count > kMaxBuckets || (count != 0 && buckets == 0)) return false;

    // The bucket heads in blocks: one guarded read per block rather than per head.
    constexpr std::uint32_t kBlock = 512;
    std::array<std::uint64_t, kBlock> heads{};
    std::uint32_t nodes = 0;
    for (std::uint32_t start = 0; start < count; start += kBlock) {
        // The last block is shorter: 1300 buckets are read as 512, 512 and 276 heads.
        const std::uint32_t n = std::min(kBlock, count - start);
        if (!read_guarded(buckets + std::uint64_t{start} * 8, heads.data(), n * 8u)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            for (std::uint64_t node = heads[i]; node != 0;) {
                // Counted over the whole table, not per bucket, so a chain that loops back on
                // itself ends with false instead of running forever.
                if (++nodes > kMaxNodes) return false;
                std::array<std::uint64_t, 2> entry{};  // {type, next}
                if (!read_value(node, entry)) return false;
                // Moved on before the type is looked at, so the `continue` below goes to the next
                // node rather than back to this one.
                node = entry[1];
                const std::uint64_t type = entry[0];
                // The token id is taken from the second 8-byte word of `head`, which is right only
                // while its offset is 8.
                static_assert(layout::kTokenId == 8);
                std::array<std::uint64_t, 2> head{};  // the virtual table, the token id
                // Both the virtual table and the token id must match before the object is read as
                // a mesh type. A null or unreadable type is skipped here, not treated as a
                // failure.
                if (type == 0 || !read_value(type, head) || head[0] != symbols_.mesh_type_vtable ||
                    static_cast<std::uint32_t>(head[1]) != symbols_.type_id) {
                    continue;  // another kind of 3D type
                }
                MeshType mesh;
                // Once an object has matched, unreadable fields end the whole walk, so true means
                // that no mesh type was left out for them.
                if (!read_mesh_type(type, mesh)) return false;
                out.push_back(std::move(mesh));
            }
        }
    }
    return true;
}

// Changes the one float in place and calls nothing in the game.
bool GameMemory::set_scale(std::uint64_t handle, float scale) {
    return write_guarded(handle + layout::kScale, &scale, sizeof scale);
}

// The value is stored as given, so the caller squares it first: a distance of 100 is passed as
// 10000.
bool GameMemory::set_cull_distance(std::uint64_t handle, float squared_distance) {
    return write_guarded(handle + layout::kCullSq, &squared_distance, sizeof squared_distance);
}

// Hands the text to the game's own assign function, with the count passed beside the pointer.
// `chars` dies when this returns, so its characters are good only during the call.
bool GameMemory::assign_text(std::uint64_t string, std::string_view text) {
    const std::string chars(text);  // NUL-terminated, as the game's assign may expect
    return call_guarded(symbols_.string_assign, string,
                        reinterpret_cast<std::uintptr_t>(chars.c_str()), chars.size());
}

bool GameMemory::set_file(std::uint64_t handle, std::string_view file) {
    return assign_text(handle + layout::kFile, file);
}

bool GameMemory::set_animation_file(std::uint64_t handle, std::uint64_t index,
                                    std::string_view name) {
    std::array<std::uint64_t, 2> animations{};
    // The first and last pointers are neighbours at 0xC0 and 0xC8, so one read fetches both. They
    // are read afresh on each call because the array may have moved since mesh_types saw it.
    if (!read_value(handle + layout::kAnimationsFirst, animations)) return false;
    if (animations[1] < animations[0]) return false;
    // With first at 0x1000 and last at 0x10C0 there are 192 / 64 = 3 entries: index 3 is refused,
    // and index 2 has its name at 0x1000 + 128 + 0x20 = 0x10A0.
    if (index >= (animations[1] - animations[0]) / layout::kAnimationEntry) return false;
    return assign_text(animations[0] + index * layout::kAnimationEntry + layout::kAnimationName,
                       name);
}

bool GameMemory::reload_mesh_type(std::uint64_t handle) {
    std::uint64_t vtable = 0;
    // A handle is a bare address that may have gone stale since mesh_types gave it out, so the
    // object must still carry the mesh type's virtual table before the game is called with it.
    if (!read_value(handle, vtable) || vtable != symbols_.mesh_type_vtable) return false;
    return call_guarded(symbols_.mesh_type_reload, handle);
}

ConsoleAnswer& GameMemory::run_console(ConsoleAnswer& out, const std::vector<std::string>& tokens) {
    // Starts from a blank answer, so no tokens or no console manager returns with has_console
    // still at its default.
    out = ConsoleAnswer{};
    std::uint64_t manager = 0;
    if (tokens.empty() || !read_pointer(symbols_.manager, manager)) return out;
    out.has_console = true;

    // The game only reads the tokens: a long one points at the caller's own characters.
    std::vector<GameString> strings(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        GameString& string = strings[i];
        // Zeroed first, so the bytes after an inline text are zero.
        std::memset(&string, 0, sizeof string);
        string.length = tokens[i].size();
        if (tokens[i].size() <= trevn::kit::kGameStringInlineCapacity) {
            std::memcpy(string.inline_text, tokens[i].data(), tokens[i].size());
            string.capacity = trevn::kit::kGameStringInlineCapacity;
        } else {
            // The pointer is borrowed, so `tokens` must outlive the dispatch. The capacity is
            // above the inline limit, which marks the text as lying behind the pointer.
            string.pointer = tokens[i].data();
            string.capacity = tokens[i].size();
        }
    }
    GameString* const first = strings.data();
    GameString* const last = first + strings.size();
    // The three pointers of a vector: begin, end and end of storage. The last two are equal, so it
    // shows no spare room. `strings` must not grow after this, or they would dangle.
    const std::array<GameString*, 3> vector{first, last, last};
    // Zeroed room for the game to write its result: a success byte at 0 and a 32-byte string from
    // 8, which fills the 40 bytes.
    alignas(8) std::array<unsigned char, layout::kConsoleResult> result{};
    if (!call_guarded(symbols_.console_dispatch, manager, reinterpret_cast<std::uintptr_t>(&result),
                      reinterpret_cast<std::uintptr_t>(&vector))) {
        // After a violation the result may be half written, so it is neither decoded nor passed to
        // the free function.
        out.faulted = true;
        return out;
    }

    out.ok = result[0] != 0;
    GameString answer;
    std::memcpy(&answer, result.data() + layout::kConsoleAnswer, sizeof answer);
    // An answer outside the bounds leaves the text empty, but ok still stands and the string still
    // goes to the free call below.
    if (answer.length <= answer.capacity && answer.length <= kMaxConsoleAnswer) {
        if (answer.capacity < layout::kStringInline) {
            out.text.assign(answer.inline_text, static_cast<std::size_t>(answer.length));
        } else {
            // Read into a local first, so a failed read leaves out.text empty rather than partly
            // filled.
            std::string text(static_cast<std::size_t>(answer.length), '\0');
            if (text.empty() || read_guarded(text_address(answer), text.data(), text.size())) {
                out.text = std::move(text);
            }
        }
    }
    // The game frees its answer with its own allocator.
    if (!call_guarded(symbols_.string_free,
                      reinterpret_cast<std::uintptr_t>(result.data() + layout::kConsoleAnswer))) {
        // The flag and text gathered above stay in `out` even when the free faults.
        out.faulted = true;
    }
    return out;
}

MapObjectCounts& GameMemory::recreate_map_objects(MapObjectCounts& out) {
    out = MapObjectCounts{};
    std::uint64_t state = 0, owner = 0, application = 0, map = 0, provinces = 0;
    std::int32_t count = 0;
    // Each pointer is found at an offset in the object before it: game state, owner, application,
    // map, then the map's province array. A null or unreadable link, as when no map is up, returns
    // with `ran` not set.
    if (!read_pointer(symbols_.game_state, state) ||
        !read_pointer(state + symbols_.graphics_owner, owner) ||
        !read_pointer(owner + symbols_.application, application) ||
        !read_pointer(application + symbols_.map, map) ||
        !read_pointer(map + symbols_.provinces, provinces) ||
        !read_value(map + symbols_.province_count, count)) {
        return out;
    }
    // A count from the game's memory is checked on both sides: a negative one is no map.
    if (count < 0 || count > kMaxProvinces || symbols_.unit_slots == 0 ||
        symbols_.unit_slots > kMaxUnitSlots ||
        symbols_.province_graphics_clear == 0 || symbols_.create_province_sprites == 0) {
        return out;
    }

    // Set before the first change to the game. With `faulted` also set, the work stopped partway
    // and the counters tell how much was done.
    out.ran = true;
    // Only the first unit_slots entries are filled; the test above keeps that number within the
    // array's 64.
    std::array<std::uint64_t, kMaxUnitSlots> slots{};
    // Record 0 is left alone, so a count of 0 or 1 rebuilds no provinces.
    for (std::int32_t i = 1; i < count; ++i) {
        const std::uint64_t record =
            provinces + static_cast<std::uint64_t>(i) * layout::kProvinceRecord;
        if (!read_guarded(record + symbols_.units, slots.data(), symbols_.unit_slots * 8u)) {
            out.faulted = true;
            return out;
        }
        // Counted before the rebuild, so the number is of the slots as they stood, not as the game
        // refills them.
        out.unit_instances += static_cast<std::int32_t>(
            std::count_if(slots.begin(), slots.begin() + symbols_.unit_slots,
                          [](std::uint64_t slot) { return slot != 0; }));
        if (!call_guarded_clear(symbols_.province_graphics_clear, symbols_.create_province_sprites,
                                record, map)) {
            out.faulted = true;
            return out;
        }
        ++out.provinces;
    }
    // A symbol of 0 turns this step off without counting as a fault; the trade goods and ambient
    // steps below work the same way.
    if (symbols_.envoy_recreate != 0 && symbols_.envoy_graphics != 0 && symbols_.envoys != 0 &&
        !recreate_envoys(provinces, count, out)) {
        out.faulted = true;
        return out;
    }
    if (symbols_.trade_goods_recreate != 0 && symbols_.trade_routes != 0 &&
        symbols_.trade_goods != 0 && !recreate_trade_goods(map, out)) {
        out.faulted = true;
        return out;
    }
    if (symbols_.ambient_objects != 0 && !remove_ambient_objects(map, out)) out.faulted = true;
    return out;
}

// Goes from each province record to its envoy list, from each entry to a graphics object, and from
// that to its envoy records, asking the game to recreate those that qualify. The first unreadable
// array, entry or record or faulting call ends the pass, with the envoys done so far still
// counted.
bool GameMemory::recreate_envoys(std::uint64_t provinces, std::int32_t count,
                                 MapObjectCounts& out) {
    for (std::int32_t i = 1; i < count; ++i) {
        const std::uint64_t record =
            provinces + static_cast<std::uint64_t>(i) * layout::kProvinceRecord;
        std::uint64_t first = 0, entries = 0;
        if (!read_span(record + symbols_.envoy_graphics, layout::kEnvoyEntry, first, entries)) {
            return false;
        }
        for (std::uint64_t e = 0; e < entries; ++e) {
            std::uint64_t graphics = 0;
            if (!read_value(first + e * layout::kEnvoyEntry + layout::kEnvoyEntryGraphics,
                            graphics)) {
                return false;
            }
            if (graphics == 0) continue;
            std::uint64_t envoys = 0, envoy_count = 0;
            // Place and count are taken once, before the loop, so they rely on the recreate call
            // leaving this array where it is.
            if (!read_span(graphics + symbols_.envoys, layout::kEnvoyRecord, envoys, envoy_count)) {
                return false;
            }
            for (std::uint64_t j = 0; j < envoy_count; ++j) {
                std::array<unsigned char, layout::kEnvoyRecord> envoy{};
                // Copied whole, so the three fields tested below come from the same read.
                if (!read_guarded(envoys + j * layout::kEnvoyRecord, envoy.data(), envoy.size())) {
                    return false;
                }
                std::uint64_t province = 0, entity = 0;
                std::memcpy(&province, envoy.data() + layout::kEnvoyProvince, 8);
                std::memcpy(&entity, envoy.data() + layout::kEnvoyEntity, 8);
                const bool owner_valid = envoy[layout::kEnvoyOwnerValid] != 0;
                // Without an entity there is nothing to recreate. The owner flag matters only when
                // a province is set: province 0 passes whatever the flag, while a set province
                // with a flag of 0 is skipped.
                if (entity == 0 || (province != 0 && !owner_valid)) continue;
                // The game takes the envoy's position in the array, not its address. read_span
                // caps the count at 0x10000, so the cast to 32 bits loses nothing.
                if (!call_guarded_index(symbols_.envoy_recreate, graphics,
                                        static_cast<std::uint32_t>(j))) {
                    return false;
                }
                ++out.envoys;
            }
        }
    }
    return true;
}

bool GameMemory::recreate_trade_goods(std::uint64_t map, MapObjectCounts& out) {
    std::vector<std::uint64_t> routes;
    // The route pointers are copied before any recreate call, so the loop does not depend on the
    // game's own list staying put.
    if (!read_pointers(map + symbols_.trade_routes, routes)) return false;
    for (const std::uint64_t route : routes) {
        if (route == 0) continue;
        std::uint64_t goods = 0, goods_count = 0;
        if (!read_span(route + symbols_.trade_goods, layout::kTradeGoodsRecord, goods,
                       goods_count)) {
            return false;
        }
        for (std::uint64_t j = 0; j < goods_count; ++j) {
            const std::uint64_t record = goods + j * layout::kTradeGoodsRecord;
            std::uint32_t type = 0;
            std::uint64_t entity = 0;
            if (!read_value(record + layout::kTradeGoodsType, type) ||
                !read_value(record + layout::kTradeGoodsEntity, entity)) {
                return false;
            }
            // Only types 0 and 1 with an entity are recreated; the others are passed over without
            // failing.
            if (entity == 0 || type > 1) continue;
            if (!call_guarded_index(symbols_.trade_goods_recreate, route,
                                    static_cast<std::uint32_t>(j))) {
                return false;
            }
            ++out.trade_goods;
        }
    }
    return true;
}

// Calls no game function: it sets one byte in each listed object that has an entity. The byte is
// not read first, so an object still listed on a later run is marked and counted again.
bool GameMemory::remove_ambient_objects(std::uint64_t map, MapObjectCounts& out) {
    std::vector<std::uint64_t> objects;
    if (!read_pointers(map + symbols_.ambient_objects, objects)) return false;
    for (const std::uint64_t object : objects) {
        if (object == 0) continue;
        std::uint64_t entity = 0;
        if (!read_value(object + layout::kAmbientEntity, entity)) return false;
        if (entity == 0) continue;
        const unsigned char remove = 1;
        if (!write_guarded(object + layout::kAmbientRemove, &remove, 1)) return false;
        ++out.ambient_objects;
    }
    return true;
}

}  // namespace model_reload

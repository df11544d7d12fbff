/*
 * Copies strings, tags, lists and keys out of game memory into the plugin's own containers. Game
 * addresses are read through guarded_copy or read_value, and a failed read ends the call. Sizes
 * and counts found there are checked against a limit before they drive an allocation or a walk. An
 * output may be partly written on failure, so use it only after success.
 */
#include "world_memory.h"

#include <cstring>

#include "game_memory.h"
#include "world_text.h"

namespace trevn_game {
namespace {

// The copy as a callable for read_guarded. It owns nothing, so a copy cut short leaves nothing to
// release.
struct MemoryCopy {
    const void* source;
    void* destination;
    size_t bytes;
    void operator()() const { std::memcpy(destination, source, bytes); }
};

// The text field holds the characters themselves or, in its first eight bytes, a pointer to them;
// capacity decides which.
struct GameStringHeader {
    uint8_t text[16];
    uint64_t size;
    uint64_t capacity;
};
static_assert(sizeof(GameStringHeader) == 32);

}  // namespace

// Zero bytes succeed without touching source, so an empty string or vector may have a null
// pointer.
bool guarded_copy(const void* source, void* destination, size_t bytes) {
    if (bytes == 0) return true;
    MemoryCopy copy{source, destination, bytes};
    return read_guarded(copy);
}

bool read_game_string(uint64_t address, std::string& out) {
    GameStringHeader header;
    if (!read_value(address, header)) return false;
    // Rejects a torn header before its size is used; the cap also bounds the resize below.
    if (header.size > header.capacity || header.size > kGameStringCap) return false;
    // Capacity 15 means the text is inline; capacity 31 means the header holds a pointer.
    if (header.capacity < 16) {
        out.assign(reinterpret_cast<const char*>(header.text), header.size);
        return true;
    }
    uint64_t text = 0;
    std::memcpy(&text, header.text, sizeof text);
    out.resize(header.size);
    return guarded_copy(reinterpret_cast<const void*>(text), out.data(), header.size);
}

// Packs up to three characters with a zero fourth byte: "SWE" becomes 0x00455753 on a
// little-endian machine. Zero means no tag.
uint32_t tag_text(uint64_t tag, const WorldLayout& layout) {
    uint8_t bytes[8];
    std::memcpy(bytes, &tag, sizeof bytes);
    if (layout.tag_valid_byte >= 8 || bytes[layout.tag_valid_byte] == 0) return 0;
    uint8_t text[4] = {};
    for (int i = 0; i < 3 && bytes[i] != 0; ++i) text[i] = bytes[i];
    uint32_t result = 0;
    std::memcpy(&result, text, sizeof result);
    return result;
}

bool read_tag_vector(const WorldLayout& layout, uint64_t object, uint32_t begin_at, uint32_t end_at,
                     uint64_t max_bytes, std::vector<uint32_t>& tags) {
    uint64_t begin = 0;
    uint64_t end = 0;
    if (!read_value(object + begin_at, begin) || !read_value(object + end_at, end)) return false;
    // The order check comes first because the unsigned difference would wrap. 24 bytes make three
    // tags; 20 are refused.
    if (end < begin || (end - begin) % 8 != 0 || end - begin > max_bytes) return false;
    std::vector<uint64_t> values((end - begin) / 8);
    if (!values.empty() &&
        !guarded_copy(reinterpret_cast<const void*>(begin), values.data(), end - begin)) {
        return false;
    }
    tags.clear();
    // A value naming no tag is kept as 0, so positions match the game's vector.
    for (const uint64_t value : values) tags.push_back(tag_text(value, layout));
    return true;
}

bool collect_list(const WorldLayout& layout, uint64_t list, std::vector<uint64_t>& objects) {
    uint64_t node = 0;
    int32_t count = 0;
    if (!read_value(list + layout.list_head, node) ||
        !read_value(list + layout.list_count, count)) {
        return false;
    }
    // The count only rejects an oversized list; the walk itself ends at a null next.
    if (count > static_cast<int32_t>(kListCap)) return false;
    objects.clear();
    // The cap counts nodes, not objects: a torn list can cycle through nodes that hold no
    // object, and the walk must end all the same.
    for (uint32_t walked = 0; node != 0; ++walked) {
        if (walked >= kListCap) return false;
        uint64_t object = 0;
        uint64_t next = 0;
        if (!read_value(node + layout.node_object, object) ||
            !read_value(node + layout.selection_walk.next, next)) {
            return false;
        }
        if (object != 0) objects.push_back(object);
        node = next;
    }
    return true;
}

bool collect_hash_nodes(uint64_t head, uint64_t limit, std::vector<uint64_t>& nodes) {
    uint64_t sentinel = 0;
    uint64_t count = 0;
    if (!read_value(head, sentinel) || !read_value(head + 8, count)) return false;
    if (sentinel == 0 || count > limit) return false;
    uint64_t node = 0;
    if (!read_value(sentinel, node)) return false;
    nodes.clear();
    for (;;) {
        // The list is circular: back at the sentinel, the nodes gathered must equal the stored
        // count. An empty map has a sentinel pointing to itself.
        if (node == sentinel) return nodes.size() == count;
        if (nodes.size() >= count || node == 0) return false;
        nodes.push_back(node);
        if (!read_value(node, node)) return false;
    }
}

// A null pointer or an empty key is NOT_FOUND, a failed read INTERNAL; out changes only on
// success.
TrevnResult object_key(uint64_t pointer_place, uint32_t key_offset, std::string& out) {
    uint64_t object = 0;
    if (!read_value(pointer_place, object)) return TREVN_ERROR_INTERNAL;
    if (object == 0) return TREVN_ERROR_NOT_FOUND;
    std::string key;
    if (!read_game_string(object + key_offset, key)) return TREVN_ERROR_INTERNAL;
    if (key.empty()) return TREVN_ERROR_NOT_FOUND;
    out = game_text_to_utf8(key);
    return TREVN_OK;
}

TrevnResult linked_object_key(uint64_t pointer_place, uint32_t link_offset, uint32_t key_offset,
                              std::string& out) {
    uint64_t object = 0;
    if (!read_value(pointer_place, object)) return TREVN_ERROR_INTERNAL;
    if (object == 0) return TREVN_ERROR_NOT_FOUND;
    // The link is itself a pointer place: an object at 0x5000 with link_offset 0x40 makes
    // object_key read the pointer at 0x5040.
    return object_key(object + link_offset, key_offset, out);
}

}  // namespace trevn_game

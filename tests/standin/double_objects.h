#pragma once
// The game double's objects: zeroed byte blocks that live until the process ends, as the
// game's own objects outlive a frame that may still point at them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace trevn::standin {

inline uint8_t* make_object(size_t size, const void* vtable = nullptr) {
    static std::vector<std::unique_ptr<uint8_t[]>> made;
    made.push_back(std::make_unique<uint8_t[]>(size));
    uint8_t* object = made.back().get();
    if (vtable != nullptr) std::memcpy(object, &vtable, sizeof vtable);
    return object;
}

template <class T>
void put(uint8_t* object, size_t offset, T value) {
    std::memcpy(object + offset, &value, sizeof value);
}

template <class T>
T get(const uint8_t* object, size_t offset) {
    T value;
    std::memcpy(&value, object + offset, sizeof value);
    return value;
}

// A game string at an offset: the text inline below capacity 16, else in a block of its own.
inline void put_game_string(uint8_t* object, size_t offset, std::string_view text) {
    if (text.size() < 16) {
        std::memcpy(object + offset, text.data(), text.size());
        put<uint64_t>(object, offset + 24, 15);
    } else {
        uint8_t* block = make_object(text.size() + 1);
        std::memcpy(block, text.data(), text.size());
        put(object, offset, block);
        put<uint64_t>(object, offset + 24, text.size() + 1);
    }
    put<uint64_t>(object, offset + 16, text.size());
}

}  // namespace trevn::standin

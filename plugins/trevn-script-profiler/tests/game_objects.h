#pragma once
// Owner objects of the game's script built in test memory: each starts with its class word
// and holds game strings, arrays and blocks at the offsets the profiler reads.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/common/game_string.h"

namespace script_profiler::test {

class GameObjects {
public:
    // A zeroed object of `size` bytes whose first 8 bytes are `class_word`.
    std::uint64_t object(std::size_t size, std::uint64_t class_word = 0) {
        auto& block = blocks_.emplace_back(std::make_unique<std::uint64_t[]>((size + 7) / 8 + 1));
        const auto address = reinterpret_cast<std::uint64_t>(block.get());
        put(address, class_word);
        return address;
    }
    void put(std::uint64_t address, std::uint64_t value) {
        std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
    }
    void put32(std::uint64_t address, std::uint32_t value) {
        std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
    }
    // A game string at the address: inline below 16 bytes, else through a pointer.
    void string(std::uint64_t address, std::string_view text) {
        trevn::kit::GameString record{};
        record.length = text.size();
        if (text.size() < 16) {
            std::memcpy(record.inline_text, text.data(), text.size());
            record.capacity = 15;
        } else {
            texts_.push_back(std::make_unique<std::string>(text));
            record.pointer = texts_.back()->c_str();
            record.capacity = text.size();
        }
        std::memcpy(reinterpret_cast<void*>(address), &record, sizeof record);
    }
    // A game array (begin, end, capacity end) at the address over `bytes` new bytes; answers
    // the begin.
    std::uint64_t array(std::uint64_t address, std::size_t bytes) {
        const std::uint64_t begin = bytes == 0 ? 0 : object(bytes);
        put(address, begin);
        put(address + 8, begin + bytes);
        put(address + 16, begin + bytes);
        return begin;
    }

private:
    std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
    std::vector<std::unique_ptr<std::string>> texts_;
};

// Class words: any distinct values do, as the profiler only compares them.
inline constexpr std::uint64_t kClassWords[9] = {0x7001000, 0x7002000, 0x7003000,
                                                 0x7004000, 0x7005000, 0x7006000,
                                                 0x7007000, 0x7008000, 0x7009000};

}  // namespace script_profiler::test

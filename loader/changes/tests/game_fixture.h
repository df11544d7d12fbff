#pragma once
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/registry_internals.h"
#include "loader/hooks/tests/code_fixture.h"

namespace trevn::testing {

// A stand-in game image: 64 KB of code near the test program, read-only and executable as a
// real image's code is, with a change registry over it whose log lines the test can read.
struct GameFixture {
    static constexpr uint32_t kImageSize = 0x10000;

    CodeMemory image = code_near_program();
    std::vector<std::pair<unsigned, std::string>> lines;
    std::vector<std::pair<unsigned, std::string>> dispatch_lines;
    std::unique_ptr<ChangeRegistry> registry;

    GameFixture() {
        DWORD old = 0;
        VirtualProtect(image.base, kImageSize, PAGE_EXECUTE_READ, &old);
        registry = std::make_unique<ChangeRegistry>(image.address(), kImageSize);
        registry->set_log(
            [this](unsigned owner, const std::string& text) { lines.emplace_back(owner, text); });
        registry->set_dispatch_log([this](unsigned owner, const std::string& text) {
            dispatch_lines.emplace_back(owner, text);
        });
    }
    ~GameFixture() { registry.reset(); }

    // Puts code into the image (as the game shipped it) and answers its address.
    uint64_t place(size_t offset, const std::vector<uint8_t>& code) {
        DWORD old = 0;
        VirtualProtect(image.base + offset, code.size(), PAGE_EXECUTE_READWRITE, &old);
        image.put(offset, code);
        VirtualProtect(image.base + offset, code.size(), old, &old);
        std::copy(code.begin(), code.end(), shipped.begin() + offset);
        return image.address(offset);
    }

    // A declared target whose expected bytes are the ones the image shipped with.
    ChangeTarget declared(size_t offset, size_t length) {
        expected.emplace_back(shipped.begin() + offset, shipped.begin() + offset + length);
        ChangeTarget target;
        target.address = image.address(offset);
        target.declared = true;
        target.expected = expected.back().data();
        target.length = length;
        target.symbol = "Game::function";
        return target;
    }

    std::vector<uint8_t> bytes_at(size_t offset, size_t length) const {
        return std::vector<uint8_t>(image.base + offset, image.base + offset + length);
    }

    ChangeSite& site(size_t index = 0) const { return RegistryInternals::site(*registry, index); }
    Change& change(uint64_t id) const { return RegistryInternals::change(*registry, id); }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& line : lines) out.push_back(line.second);
        return out;
    }

    std::vector<uint8_t> shipped = std::vector<uint8_t>(kImageSize, 0xCC);
    std::vector<std::vector<uint8_t>> expected;
};

// A whole function to place in the game image: rax = rcx + 7, ret.
inline const std::vector<uint8_t> kAddSeven = {0x48, 0x89, 0xC8, 0x48, 0x83, 0xC0, 0x07, 0xC3};

// A detour that changes nothing, for tests that only need a hook in place.
inline uint64_t pass_through(uint64_t x) {
    return x;
}

}  // namespace trevn::testing

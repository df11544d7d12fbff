#include "core/base/readable_memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Four pages: readable, no access, guarded, reserved only.
struct Pages {
    std::uint8_t* base = nullptr;
    std::size_t page = 0;

    Pages() {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        page = info.dwPageSize;
        base =
            static_cast<std::uint8_t*>(VirtualAlloc(nullptr, page * 4, MEM_RESERVE, PAGE_NOACCESS));
        VirtualAlloc(base, page * 3, MEM_COMMIT, PAGE_READWRITE);
        std::memset(base, 'r', page);
        DWORD old = 0;
        VirtualProtect(base + page, page, PAGE_NOACCESS, &old);
        VirtualProtect(base + 2 * page, page, PAGE_READWRITE | PAGE_GUARD, &old);
    }
    ~Pages() { VirtualFree(base, 0, MEM_RELEASE); }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
};

TEST(ReadableMemory, CopiesOnlyWhatMayBeRead) {
    const Pages pages;
    ASSERT_NE(pages.base, nullptr);
    const std::size_t page = pages.page;
    struct Case {
        const char* name;
        const void* address;
        std::size_t size;
        bool copied;
    };
    const Case cases[] = {
        {"a readable page", pages.base, page, true},
        {"the end of a readable page", pages.base + page - 8, 8, true},
        {"into a page without access", pages.base + page - 8, 16, false},
        {"a guard page", pages.base + 2 * page, 8, false},
        {"reserved memory", pages.base + 3 * page, 8, false},
        {"null", nullptr, 8, false},
        {"a range that wraps", pages.base, ~std::size_t{0}, false},
        {"nothing", nullptr, 0, true},
    };
    // Memory of no module is not held, and its copies are checked the same way.
    const trevn::HeldModuleMemory not_a_module(pages.base);
    EXPECT_FALSE(not_a_module.holds());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(trevn::copy_readable(c.address, c.size, out), c.copied);
        std::string held;
        EXPECT_EQ(not_a_module.copy(c.address, c.size, held), c.copied);
        EXPECT_EQ(held, out);
        EXPECT_EQ(out.size(), c.copied ? c.size : 0u);
        if (c.copied && c.size > 0) {
            EXPECT_EQ(out, std::string(c.size, 'r'));
        }
    }
    // Looking at a guard page spends nothing: it still guards.
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(pages.base + 2 * page, &info, sizeof info), 0u);
    EXPECT_TRUE(info.Protect & PAGE_GUARD);
}

// A module's own memory is copied as it stands; a range that runs past its image is still
// checked page by page and refused where nothing is mapped.
TEST(ReadableMemory, HeldModuleCopiesItsImage) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetModuleHandleW(nullptr));
    const trevn::HeldModuleMemory memory(base + 0x10);
    ASSERT_TRUE(memory.holds());
    std::string headers;
    ASSERT_TRUE(memory.copy(base, 0x200, headers));
    EXPECT_EQ(headers, std::string(reinterpret_cast<const char*>(base), 0x200));

    const Pages pages;
    ASSERT_NE(pages.base, nullptr);
    std::string out = "kept?";
    EXPECT_FALSE(memory.copy(pages.base + pages.page - 8, 16, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(memory.copy(pages.base, 8, out));
    EXPECT_EQ(out, std::string(8, 'r'));
}

}  // namespace

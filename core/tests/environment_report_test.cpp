#include "core/image/environment_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"

namespace trevn {
namespace {

using test::TempFolder;
using ::testing::ElementsAre;
using ::testing::Pair;

// Build and host each appear only when they are known. A host release without a host name is
// dropped, so "6.8.0" alone adds nothing, and the present flag overrides every other field: the
// last case has all of them filled in and still reads "not detected".
TEST(EnvironmentReport, DescribeWine) {
    const struct {
        WineInfo wine;
        std::string line;
    } cases[] = {
        {{"9.0", "wine-9.0", "Linux", "6.8.0", true},
         "Wine: 9.0 (build wine-9.0, host Linux 6.8.0)"},
        {{"8.0.1", "", "Linux", "6.1.0-13-amd64", true}, "Wine: 8.0.1 (host Linux 6.1.0-13-amd64)"},
        {{"8.0", "", "Darwin", "", true}, "Wine: 8.0 (host Darwin)"},
        {{"8.0", "wine-8.0-42", "", "6.8.0", true}, "Wine: 8.0 (build wine-8.0-42)"},
        {{"", "", "", "", true}, "Wine: (no version)"},
        {{"", "b1", "", "", true}, "Wine: (no version) (build b1)"},
        {{"", "", "", "6.8.0", true}, "Wine: (no version)"},
        {{"9.0", "wine-9.0", "Linux", "6.8.0", false}, "Wine: not detected"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_wine(c.wine), c.line);
}

// ntdll exports wine_get_version only under Wine, so the test asks for that export itself instead
// of trusting detect_wine(). On plain Windows it checks that nothing is detected and then skips
// the rest.
TEST(EnvironmentReport, DetectWineUnderWine) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        EXPECT_FALSE(detect_wine().present);
        GTEST_SKIP() << "not running under Wine";
    }
    const WineInfo wine = detect_wine();
    EXPECT_TRUE(wine.present);
    EXPECT_NE(wine.version, "");
    // Wine runs on a host system and says which.
    EXPECT_NE(wine.host_sysname, "");
    // rfind() from position 0 can match only at the start, which makes this a prefix test. The
    // bracket must follow the version because the host name was just found not to be empty.
    EXPECT_EQ(describe_wine(wine).rfind("Wine: " + wine.version + " (", 0), 0u)
        << describe_wine(wine);
}

TEST(EnvironmentReport, FindDxvkVersion) {
    using namespace std::string_literals;
    // The s suffix keeps the zeros inside the literals, where a plain C string would end at the
    // first one. Some literals are split because an escape would otherwise swallow the next digit:
    // "\0" followed by "2.3" in one literal would be read as the octal escape \02. In the zero-run
    // cases the marker's own zero comes on top of the 16 or 17 that follow. The length limit is 64
    // characters with the v included, "v1" plus 62, and a longer version is refused, not cut.
    const struct {
        const char* name;
        std::string memory;
        std::optional<std::string> version;
    } cases[] = {
        {"plain", "xxDXVK: \0v2.3\0yy"s, "v2.3"},
        {"zero padding", "DXVK: \0\0\0\0\0v1.10.3-async\0"s, "v1.10.3-async"},
        {"sixteen zeros skipped", "DXVK: \0"s + std::string(16, '\0') + "v2.0\0"s, "v2.0"},
        {"seventeen zeros are too many", "DXVK: \0"s + std::string(17, '\0') + "v2.0\0"s,
         std::nullopt},
        {"version up to the end of memory", "DXVK: \0v2.3.1"s, "v2.3.1"},
        {"no v",
         "DXVK: \0"
         "2.3\0"s,
         std::nullopt},
        {"no digit after v", "DXVK: \0vx.3\0"s, std::nullopt},
        {"one character", "DXVK: \0v\0"s, std::nullopt},
        {"control character", "DXVK: \0v2\t3\0"s, std::nullopt},
        {"byte above 0x7E", "DXVK: \0v2\x80\0"s, std::nullopt},
        {"later marker after a bad one",
         "DXVK: \0"
         "1.0\0DXVK: \0v\x01"
         "2\0DXVK: \0v2.1\0"s,
         "v2.1"},
        {"64 characters", "DXVK: \0v1"s + std::string(62, 'a') + "\0"s,
         "v1" + std::string(62, 'a')},
        {"65 characters", "DXVK: \0v1"s + std::string(63, 'a') + "\0"s, std::nullopt},
        {"marker without its zero", "DXVK: v2.3\0"s, std::nullopt},
        {"marker cut at the end", "DXVK: "s, std::nullopt},
        {"empty", ""s, std::nullopt},
    };
    for (const auto& c : cases) {
        // The size leaves out the string's hidden terminator, so the case that ends with the
        // memory really has no zero after its version.
        const std::span<const std::uint8_t> memory(
            reinterpret_cast<const std::uint8_t*>(c.memory.data()), c.memory.size());
        EXPECT_EQ(find_dxvk_version(memory), c.version) << c.name;
    }
}

// Writes version resource blocks in the platform's layout, for damaged-resource cases.
class BlockWriter {
public:
    // Starts a block and answers its offset; finish it with close().
    std::size_t open(std::wstring_view key, std::uint16_t type, std::string_view value,
                     std::uint16_t value_length) {
        // Padding goes in before the start is taken, so it counts towards the enclosing block's
        // length but not towards this one's or that of the block before it.
        pad();
        const std::size_t start = bytes_.size();
        // A placeholder for the block's length, which close() fills in once the children have been
        // written. The header is three 16-bit fields: length at +0, value length at +2, type at
        // +4, with the key from +6.
        put16(0);
        put16(value_length);
        put16(type);
        for (const wchar_t unit : key) put16(static_cast<std::uint16_t>(unit));
        put16(0);
        // The value starts at a multiple of four again. After the root's key that is 6 + 30 + 2 =
        // 38, padded to 40.
        pad();
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return start;
    }
    // The length runs from the block's start to the current end of the bytes, so a block must be
    // closed after its last child and before its next sibling is opened.
    void close(std::size_t start) {
        set16(start, static_cast<std::uint16_t>(bytes_.size() - start));
    }
    // A text value block (a string of a string table) with no children.
    void text(std::wstring_view key, std::wstring_view value) {
        std::string bytes;
        for (const wchar_t unit : value) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        // The terminating zero is stored and counted, and the value length is in 16-bit units, not
        // bytes: "Ash" takes 8 bytes and is given as 4.
        bytes.append(2, '\0');
        close(open(key, 1, bytes, static_cast<std::uint16_t>(value.size() + 1)));
    }
    // Overwrites two bytes already written, low byte first. The offset must come from open(), so
    // that both bytes exist.
    void set16(std::size_t offset, std::uint16_t value) {
        bytes_[offset] = static_cast<std::uint8_t>(value & 0xFF);
        bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    void put16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    // Alignment is measured from the start of the buffer, which is also where the root block
    // begins.
    void pad() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    std::vector<std::uint8_t> bytes_;
};

// Only the first four of the thirteen 32-bit words are filled: signature, structure version and
// the two halves of the file version. Each half holds two 16-bit numbers, so 0x00020003 and
// 0x00040005 give 2.3.4.5.
std::string fixed_info(std::uint32_t most, std::uint32_t least) {
    std::string value(52, '\0');
    const std::uint32_t words[] = {0xFEEF04BDu, 0x00010000u, most, least};
    for (int i = 0; i < 4; ++i) {
        // Shifting by 0, 8, 16 and 24 bits stores each word low byte first, whatever the byte
        // order of the machine.
        for (int b = 0; b < 4; ++b) value[i * 4 + b] = static_cast<char>(words[i] >> (8 * b));
    }
    return value;
}

// A resource with the fixed information, one string table of two strings (the second name
// given twice) and a second table; damage() may change the bytes before they are parsed.
struct Layout {
    // Each field is the offset of a block's header, so the damage cases reach the length at +0,
    // the value length at +2 and the key at +6.
    std::size_t root = 0;
    std::size_t string_file_info = 0;
    std::size_t table = 0;
    std::size_t first_string = 0;
};
std::vector<std::uint8_t> sample_resource(Layout& layout) {
    BlockWriter writer;
    layout.root = writer.open(L"VS_VERSION_INFO", 0, fixed_info(0x00020003, 0x00040005), 52);
    layout.string_file_info = writer.open(L"StringFileInfo", 1, "", 0);
    layout.table = writer.open(L"040904B0", 1, "", 0);
    // The table has no value of its own and open() padded after its key, so the bytes end on a
    // multiple of four here. The next block therefore starts exactly at this offset, with no
    // padding in between.
    layout.first_string = writer.bytes().size();
    writer.text(L"CompanyName", L"Ash");
    writer.text(L"ProductName", L"First");
    // The repeated name must end up with this later value, and its non-ASCII letter shows the
    // conversion to UTF-8.
    writer.text(L"ProductName", L"Caf\u00e9");
    writer.close(layout.table);
    const std::size_t second = writer.open(L"040704B0", 1, "", 0);
    writer.text(L"Comments", L"not read");
    writer.close(second);
    writer.close(layout.string_file_info);
    writer.close(layout.root);
    return writer.bytes();
}

TEST(EnvironmentReport, ParseVersionResource) {
    Layout layout;
    const std::vector<std::uint8_t> good = sample_resource(layout);
    const VersionStrings strings = parse_version_resource(good);
    EXPECT_EQ(strings.file_version, "2.3.4.5");
    EXPECT_THAT(strings.strings,
                ElementsAre(Pair("CompanyName", "Ash"), Pair("ProductName", "Caf\xC3\xA9")));
    EXPECT_EQ(strings.get("CompanyName"), "Ash");
    // Names are matched with their letter case, and a name that is not there gives an empty
    // string.
    EXPECT_EQ(strings.get("companyname"), "");
}

TEST(EnvironmentReport, DamagedVersionResourceIsReadOnlyWithinItsBytes) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>& bytes, const Layout& layout);
        std::string file_version;
        std::size_t string_count;
    };
    // The sample's blocks lie at fixed offsets: root at 0, its value at 40, StringFileInfo at 92,
    // the first table at 128 and its first string at 152. So b[40] is the signature's first byte,
    // and a resize to 36 ends the bytes just before the root key's terminator. A StringFileInfo
    // length of 40 ends at 132, only four bytes into the table's header. Bad fixed information
    // loses the file version but keeps both strings, while a bad root loses everything.
    const Case cases[] = {
        {"root shorter than its header",
         [](std::vector<std::uint8_t>& b, const Layout& l) { b[l.root] = 4, b[l.root + 1] = 0; },
         "", 0},
        {"root longer than the resource",
         [](std::vector<std::uint8_t>& b, const Layout& l) {
             b[l.root] = 0xFF, b[l.root + 1] = 0xFF;
         },
         "", 0},
        {"root key of another name",
         [](std::vector<std::uint8_t>& b, const Layout& l) { b[l.root + 6] = 'W'; }, "", 0},
        {"root key never ends",
         [](std::vector<std::uint8_t>& b, const Layout&) { b.resize(36), b[0] = 36, b[1] = 0; }, "",
         0},
        {"bad signature", [](std::vector<std::uint8_t>& b, const Layout&) { b[40] ^= 1; }, "", 2},
        {"fixed information too short",
         [](std::vector<std::uint8_t>& b, const Layout& l) { b[l.root + 2] = 51; }, "", 2},
        {"string table longer than its parent",
         [](std::vector<std::uint8_t>& b, const Layout& l) {
             b[l.table] = 0xF0, b[l.table + 1] = 0x7F;
         },
         "2.3.4.5", 0},
        {"string longer than its table",
         [](std::vector<std::uint8_t>& b, const Layout& l) {
             b[l.first_string] = 0xF0, b[l.first_string + 1] = 0x0F;
         },
         "2.3.4.5", 0},
        {"string info cut short of its table",
         [](std::vector<std::uint8_t>& b, const Layout& l) {
             b[l.string_file_info] = 40, b[l.string_file_info + 1] = 0;
         },
         "2.3.4.5", 0},
        {"resource cut in the middle",
         [](std::vector<std::uint8_t>& b, const Layout& l) { b.resize(l.first_string + 10); }, "",
         0},
    };
    for (const Case& c : cases) {
        Layout layout;
        // Each case damages its own fresh copy, so no damage carries over to the next one.
        std::vector<std::uint8_t> bytes = sample_resource(layout);
        c.damage(bytes, layout);
        const VersionStrings strings = parse_version_resource(bytes);
        EXPECT_EQ(strings.file_version, c.file_version) << c.name;
        EXPECT_EQ(strings.strings.size(), c.string_count) << c.name;
    }
}

// A stand-in DLL built beside this test program; freed when the owner goes.
class LoadedModule {
public:
    // The altered search path makes the loader look for the DLL's own dependencies beside it and
    // needs an absolute path. A failed load leaves a null handle, so callers check get() first.
    explicit LoadedModule(const std::filesystem::path& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~LoadedModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // Two owners of one handle would release the module twice.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

std::filesystem::path test_program_folder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

std::filesystem::path standin(const wchar_t* name) {
    return test_program_folder() / (std::wstring(name) + L".dll");
}

TEST(EnvironmentReport, DescribeD3d9StandIns) {
    const struct {
        const wchar_t* dll;
        std::string line;
    } cases[] = {
        {L"trevn_d3d9_dxvk",
         "d3d9.dll: DXVK v2.3.1 (version resource: Trevn Tests 2.3.1.0, other folder)"},
        // The system's own library is never searched for the marker, even if it held one.
        {L"trevn_d3d9_windows",
         "d3d9.dll: Microsoft Corporation 10.0.19041.1 (Microsoft Windows Operating System, "
         "other folder)"},
        {L"trevn_d3d9_same_names", "d3d9.dll: Ash Graphics 9.18.0.5 (other folder)"},
        {L"trevn_d3d9_bare", "d3d9.dll: (no version resource) (other folder)"},
    };
    for (const auto& c : cases) {
        const LoadedModule module(standin(c.dll));
        ASSERT_NE(module.get(), nullptr) << standin(c.dll).string() << " " << GetLastError();
        EXPECT_EQ(describe_d3d9(module.get(), L"C:\\Games\\Europa Universalis IV"), c.line);
    }
    EXPECT_EQ(describe_d3d9(nullptr, L"C:\\Games"), "d3d9.dll: not loaded");
}

TEST(EnvironmentReport, VersionStringsOfAStandIn) {
    const LoadedModule module(standin(L"trevn_d3d9_windows"));
    ASSERT_NE(module.get(), nullptr);
    const VersionStrings strings = read_version_strings(module.get());
    EXPECT_EQ(strings.file_version, "10.0.19041.1");
    // Only the first string table counts.
    EXPECT_THAT(strings.strings,
                ElementsAre(Pair("CompanyName", "Microsoft Corporation"),
                            Pair("ProductName", "Microsoft Windows Operating System")));
    // A DLL without a version resource is an ordinary result: no strings and an empty file
    // version.
    const LoadedModule bare(standin(L"trevn_d3d9_bare"));
    ASSERT_NE(bare.get(), nullptr);
    const VersionStrings none = read_version_strings(bare.get());
    EXPECT_TRUE(none.strings.empty());
    EXPECT_EQ(none.file_version, "");
}

// A module laid out in memory as the system loader would, for a d3d9.dll wrapper whose
// memory is not all readable: its first read-only section and its version resource's bytes
// lie on pages without access. Its headers may point outside readable memory too.
class OddModule {
public:
    // Six pages of 0x1000 bytes: the headers at 0, then .rdata, .rdat2 and .rsrc, the version
    // resource's bytes at 0x4000, and one spare page.
    static constexpr std::uint32_t kSize = 0x6000;

    explicit OddModule(bool headers_unreadable) {
        test::PeBuilder pe;
        pe.size_of_image = kSize;
        pe.sections.push_back({".rdata", 0x1000, 0x1000, 0x40000040, {}});
        std::vector<std::uint8_t> constants(0x100);
        const char marker[] = "DXVK: \0v9.9.9";
        // sizeof counts the literal's closing zero as well, so 14 bytes are copied and the version
        // ends properly. The marker lies at RVA 0x2010, in the section after the one that cannot
        // be read, so it is found only if the search carries on past the first.
        std::memcpy(constants.data() + 0x10, marker, sizeof marker);
        pe.sections.push_back({".rdat2", 0x2000, 0x1000, 0x40000040, constants});
        pe.sections.push_back({".rsrc", 0x3000, 0x1000, 0x40000040, resource_directory()});
        std::vector<std::uint8_t> image = pe.memory();
        // In a 64-bit image the data directories start after the 4-byte signature, the 20-byte
        // file header and 112 bytes of optional header. The resource entry is the third of 8 bytes
        // each: 4 + 20 + 112 + 16 = 152, with its size four bytes further on.
        test::put_u32(image, test::PeBuilder::kNtOffset + 152, 0x3000);  // resource directory
        test::put_u32(image, test::PeBuilder::kNtOffset + 156, 88);
        // Offset 60 of the DOS header says where the NT headers are. It now points at the page
        // that loses its access below.
        if (headers_unreadable) test::put_u32(image, 60, 0x1000);
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (base_ == nullptr) return;
        std::memcpy(base_, image.data(), kSize);
        DWORD old = 0;
        // Access is taken away only after the copy, which would otherwise fault on these pages.
        VirtualProtect(base_ + 0x1000, 0x1000, PAGE_NOACCESS, &old);
        VirtualProtect(base_ + 0x4000, 0x1000, PAGE_NOACCESS, &old);
    }
    ~OddModule() {
        // MEM_RELEASE gives back the whole reservation and requires a size of 0.
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
    }
    OddModule(const OddModule&) = delete;
    OddModule& operator=(const OddModule&) = delete;

    // A module handle is the image's base address, so this memory can pass for a loaded module.
    // The system loader has no record of it, which is why the report says "folder unknown".
    HMODULE get() const { return reinterpret_cast<HMODULE>(base_); }
    // Builds the address in the report's notation. The longest one is 2 + 16 digits and a zero, 19
    // characters, which fits.
    std::string at(std::uint32_t rva) const {
        char text[24];
        snprintf(text, sizeof text, "0x%llX",
                 static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(base_) + rva));
        return text;
    }

private:
    // Type 16 (version), name 1, one language, its data at RVA 0x4000.
    static std::vector<std::uint8_t> resource_directory() {
        // Three directories of a 16-byte header and one 8-byte entry make 72 bytes, and the
        // 16-byte data entry after them brings it to 88.
        std::vector<std::uint8_t> d(88);
        const auto directory = [&d](std::size_t at, std::uint32_t id, std::uint32_t target) {
            test::put_u16(d, at + 14, 1);  // one entry with an id
            test::put_u32(d, at + 16, id);
            test::put_u32(d, at + 20, target);
        };
        // The high bit marks a target as another directory, with the rest as its offset. The third
        // target has it clear, so 72 leads to the data entry.
        directory(0, 16, 0x80000000u | 24);
        directory(24, 1, 0x80000000u | 48);
        directory(48, 0x409, 72);
        // The data entry holds an RVA, not an offset into the resources, followed by the size:
        // 0x100 is the 256 bytes named in the expected text.
        test::put_u32(d, 72, 0x4000);
        test::put_u32(d, 76, 0x100);
        return d;
    }

    std::uint8_t* base_ = nullptr;
};

// What cannot be read of the module is named and passed over; nothing faults.
TEST(EnvironmentReport, DescribeD3d9ReadsOnlyReadableMemory) {
    {
        const OddModule module(false);
        ASSERT_NE(module.get(), nullptr);
        std::vector<std::string> unreadable;
        EXPECT_EQ(describe_d3d9(module.get(), L"C:\\Games", &unreadable),
                  "d3d9.dll: DXVK v9.9.9 (version resource: (no version resource), folder "
                  "unknown)");
        // The order matters: the version resource is read before the sections are searched.
        EXPECT_EQ(unreadable, (std::vector<std::string>{
                                  "its version resource (256 bytes at " + module.at(0x4000) + ")",
                                  "its section .rdata (4096 bytes at " + module.at(0x1000) + ")"}));
    }
    {
        const OddModule module(true);
        ASSERT_NE(module.get(), nullptr);
        std::vector<std::string> unreadable;
        EXPECT_EQ(describe_d3d9(module.get(), L"C:\\Games", &unreadable),
                  "d3d9.dll: (no version resource) (folder unknown)");
        // Without headers neither the resource nor the sections can be located, so one entry
        // stands for everything and the marker is not found.
        EXPECT_EQ(unreadable, (std::vector<std::string>{"its headers at " + module.at(0x1000)}));
    }
}

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

TEST(EnvironmentReport, ModuleFolderClass) {
    TempFolder game;
    // Not named d3d9.dll: Wine would load its own built-in library for that name.
    const std::filesystem::path copy = game / L"standin.dll";
    ASSERT_TRUE(CopyFileW(standin(L"trevn_d3d9_bare").c_str(), copy.c_str(), FALSE));
    // Declared after the folder, the module is released before the folder's destructor runs;
    // Windows does not delete the file of a loaded DLL.
    const LoadedModule module(copy);
    ASSERT_NE(module.get(), nullptr);

    // The game folder spelled in other letter cases, with forward slashes, a trailing
    // separator and a detour through "..", is still the game folder.
    std::wstring spelled = upper(game.path().native());
    for (wchar_t& c : spelled) {
        if (c == L'\\') c = L'/';
    }
    // The match is on the folder itself: its parent does not count as the game folder, and neither
    // does an empty path.
    const struct {
        std::wstring game_folder;
        std::string folder_class;
    } cases[] = {
        {game.path().native(), "game folder"},
        {spelled, "game folder"},
        {spelled + L"/", "game folder"},
        {spelled + L"/sub/..", "game folder"},
        {game.path().parent_path().native(), "other folder"},
        {L"", "other folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(module_folder_class(module.get(), c.game_folder), c.folder_class)
            << std::string(c.game_folder.begin(), c.game_folder.end());
    }
    EXPECT_EQ(describe_d3d9(module.get(), spelled),
              "d3d9.dll: (no version resource) (game folder)");

    // A system library, with the game folder spelled as the system folder in upper case.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    EXPECT_EQ(module_folder_class(kernel32, L""), "system folder");
    // The system folder takes precedence, even when the game folder names the same place.
    EXPECT_EQ(module_folder_class(kernel32, upper(std::wstring(system, length))), "system folder");
    // Loading by an upper-case path checks that the spelling used for the load does not change the
    // class either.
    const std::wstring spelled_system = upper(std::wstring(system, length)) + L"\\MSIMG32.DLL";
    const LoadedModule loaded_upper(spelled_system);
    ASSERT_NE(loaded_upper.get(), nullptr);
    EXPECT_EQ(module_folder_class(loaded_upper.get(), L""), "system folder");
}

}  // namespace
}  // namespace trevn

/*
 * Runs verify_symbols against a small synthetic PE image and checks both the problem texts it
 * reports and the facts it returns for symbols that pass. Declarations travel from TOML text
 * through parse_symbols_toml into a SymbolsFile, whose selected build decides what is checked,
 * while game() supplies the image that read_image_sections splits into sections. Offsets in the
 * TOML text match contents written by game(), so the two have to change together. The last test
 * covers message texts and needs no image.
 */
#include "core/image/symbol_check.h"

#include <gtest/gtest.h>

#include "core/image/image_hash.h"
#include "core/tests/pe_builder.h"

namespace trevn {
namespace {

using test::PeBuilder;
using test::put_u32;
using test::put_u64;

// The slots in .rdata hold absolute 64-bit addresses, so a target's RVA is the stored value minus
// this base: 0x140001000 becomes 0x1000.
constexpr std::uint64_t kBase = 0x140000000;

// .text 0x1000 (code), .rdata 0x2000 (read), .data 0x3000 (write), exports at 0x4000, a gap
// at 0x5000, and .bad, which the header says runs past the end of the image.
PeBuilder game() {
    PeBuilder pe;
    // The edge cases lean on this bound: RVA 0x5FFF is the last one inside the image and 0x6000
    // the first outside.
    pe.size_of_image = 0x6000;
    pe.image_base = kBase;
    // The past_end pattern repeats this 0xCC filler, so that symbol can fail only on its range,
    // not on its contents.
    std::vector<std::uint8_t> text(0x100, 0xCC);
    // mov rax, [rip+0x10]. The displacement starts at byte 3 and counts from the end of the 7-byte
    // instruction, giving 0x1000 + 7 + 0x10 = 0x1017.
    const std::uint8_t load[] = {0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00};
    std::copy(std::begin(load), std::end(load), text.begin());
    const std::uint8_t run[] = {0x55, 0x48, 0x89, 0xE5};
    std::copy(std::begin(run), std::end(run), text.begin() + 0x10);
    // Three E8 rel32 calls of five bytes, so their displacements count from 0x1025, 0x1035 and
    // 0x1045.
    text[0x20] = text[0x30] = text[0x40] = 0xE8;
    put_u32(text, 0x21, 0x6000 - 0x1025);  // to SizeOfImage: outside
    put_u32(text, 0x31, 0x5FFF - 0x1035);  // to SizeOfImage - 1: inside
    put_u32(text, 0x41, 0xFFFFE000);       // below the image
    pe.sections.push_back({".text", 0x1000, 0x100, 0x60000020, text});
    std::vector<std::uint8_t> rdata(0x100);
    // One slot points into .text, the next to 0x10000 past the base, beyond the 0x6000-byte image,
    // and the third holds an address below the base, which has no RVA.
    put_u64(rdata, 0x00, kBase + 0x1000);
    put_u64(rdata, 0x08, kBase + 0x10000);
    put_u64(rdata, 0x10, 0x1234);
    pe.sections.push_back({".rdata", 0x2000, 0x100, 0x40000040, rdata});
    pe.sections.push_back({".data", 0x3000, 0x100, 0xC0000040, std::vector<std::uint8_t>(0x100)});
    // Ends at 0x5800 + 0x1000 = 0x6800 by its header while the image stops at 0x6000. A range such
    // as 0x5FF0 plus 17 bytes therefore lies inside a section yet cannot be read, which is a
    // different problem from lying in no section.
    pe.sections.push_back({".bad", 0x5800, 0x1000, 0x40000040, {}});
    pe.add_exports(0x4000, {{"Run", 0x1010, "", 0}, {"Fwd", 0, "other.Run", 1}}, 2);
    return pe;
}

struct Expected {
    const char* symbol;
    std::string problem;  // empty: verified
};

TEST(VerifySymbols, NamesEveryMismatch) {
    const std::uint8_t covered[] = {0x48, 0x00, 0x05, 0x10};  // byte 1 is skipped
    // A skipped byte is hashed as zero, so the digest covers 48 00 05 10 although the image holds
    // 48 8B 05 10.
    const std::string sha_ok = sha256_hex(covered, sizeof covered);
    const std::string sha_other = sha256_hex("abcd", 4);
    const std::string lower_other = [&] {
        std::string s = sha_other;
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();

    // Ranges sit on the edges: past_end covers 0x10F8 to 0x1108 and slot_at_end 0x20FC to 0x2104,
    // each crossing the end of a 0x100-byte section, while unreadable ends at 0x6001, one byte
    // past the image. The call patterns repeat the displacements written by game(), for example
    // 0x6000 - 0x1025 = 0x4FDB stored as DB 4F 00 00, so their bytes match and only the computed
    // target can fail.
    const std::string text =
        "builds = [\"a\", \"b\"]\n"
        "[symbol.load]\nrva = 0x1000\nmemory = \"code\"\nbytes = \"48 8B 05 10 00 00 00\"\n"
        "values.target = { at = 3, rip_relative = 7 }\nvalues.op = { at = 0, size = 2, is = "
        "0x8B48 }\n"
        "[symbol.wildcard]\nrva = 0x1000\nmemory = \"code\"\nbytes = \"48 8B ?? 10\"\n"
        "[symbol.mismatch]\nrva = 0x1000\nmemory = \"code\"\nbytes = \"48 8B 06 10\"\n"
        "[symbol.past_end]\nrva = 0x10F8\nmemory = \"code\"\nbytes = \"" +
        std::string(32, 'C') +
        "\"\n"
        "[symbol.in_gap]\nrva = 0x5000\nmemory = \"read\"\nbytes = \"00\"\n"
        "[symbol.wrong_memory]\nrva = 0x3000\nmemory = \"read\"\nbytes = \"00\"\n"
        "[symbol.hashed]\nrva = 0x1000\nmemory = \"code\"\nsha256 = \"" +
        sha_ok +
        "\"\nsize = 4\nany = [1]\n"
        "[symbol.hashed_wrong]\nrva = 0x1000\nmemory = \"code\"\nsha256 = \"" +
        lower_other +
        "\"\nsize = 4\n"
        "[symbol.slot]\nrva = 0x2000\nmemory = \"read\"\npoints_to = 0x1000\n"
        "[symbol.slot_other]\nrva = 0x2000\nmemory = \"read\"\npoints_to = 0x1010\n"
        "[symbol.slot_far]\nrva = 0x2008\nmemory = \"read\"\npoints_to = 0x1000\n"
        "[symbol.slot_low]\nrva = 0x2010\nmemory = \"read\"\npoints_to = 0x1000\n"
        "[symbol.slot_at_end]\nrva = 0x20FC\nmemory = \"read\"\npoints_to = 0x1000\n"
        "[symbol.run]\nexport = \"Run\"\nmemory = \"code\"\nbytes = \"55 48\"\n"
        "[symbol.nope]\nexport = \"Nope\"\n"
        "[symbol.fwd]\nexport = \"Fwd\"\n"
        "[symbol.op_wrong]\nrva = 0x1000\nmemory = \"code\"\nbytes = \"48 8B\"\n"
        "values.op = { at = 0, size = 2, is = 1 }\n"
        "[symbol.call_end]\nrva = 0x1020\nmemory = \"code\"\nbytes = \"E8 DB 4F 00 00\"\n"
        "values.t = { at = 1, rip_relative = 5 }\n"
        "[symbol.call_last]\nrva = 0x1030\nmemory = \"code\"\nbytes = \"E8 CA 4F 00 00\"\n"
        "values.t = { at = 1, rip_relative = 5 }\n"
        "[symbol.call_low]\nrva = 0x1040\nmemory = \"code\"\nbytes = \"E8 00 E0 FF FF\"\n"
        "values.t = { at = 1, rip_relative = 5 }\n"
        "[symbol.gone]\nabsent = [\"a\"]\nrva = 0x5000\nmemory = \"code\"\nbytes = \"00\"\n"
        "[symbol.unreadable]\nrva = 0x5FF0\nmemory = \"read\"\nbytes = \"00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00\"\n"
        "[symbol.pointer_unreadable]\nrva = 0x5FFC\nmemory = \"read\"\npoints_to = 0x1000\n";
    SymbolsResult parsed = parse_symbols_toml(text);
    ASSERT_TRUE(parsed.file) << parsed.error << " line " << parsed.line;
    SymbolsFile& file = *parsed.file;
    ASSERT_TRUE(file.select_build("a"));

    BufferImageReader reader(game().memory(), kBase);
    std::string error;
    const auto sections = read_image_sections(&reader, error);
    ASSERT_TRUE(sections) << error;
    const SymbolCheck check = verify_symbols(file, *sections);

    // Values are read little-endian, so 48 8B gives 0x8B48 in op_wrong. hashed_wrong has no any
    // list, so its digest includes the 8B that hashed skips. The texts for nope and fwd carry no
    // rva because the export lookup yields none.
    const Expected expected[] = {
        {"load", ""},
        {"wildcard", ""},
        {"mismatch",
         "symbol mismatch (rva 0x1000): byte +0x2 (rva 0x1002) expected 0x06, found 0x05"},
        {"past_end",
         "symbol past_end (rva 0x10F8): 16 B do not lie inside one section of the image"},
        {"in_gap", "symbol in_gap (rva 0x5000): 1 B do not lie inside one section of the image"},
        {"wrong_memory",
         "symbol wrong_memory (rva 0x3000): declared read memory, section .data is write"},
        {"hashed", ""},
        {"hashed_wrong", "symbol hashed_wrong (rva 0x1000): the 4 bytes there have SHA-256 " +
                             sha256_hex("\x48\x8B\x05\x10", 4) + ", expected " + sha_other},
        {"slot", ""},
        {"slot_other", "symbol slot_other (rva 0x2000): points to rva 0x1000, expected rva 0x1010"},
        {"slot_far",
         "symbol slot_far (rva 0x2008): points to 0x140010000 (outside the image), expected rva "
         "0x1000"},
        {"slot_low",
         "symbol slot_low (rva 0x2010): points to 0x1234 (outside the image), expected rva 0x1000"},
        {"slot_at_end",
         "symbol slot_at_end (rva 0x20FC): 8 B do not lie inside one section of the image"},
        {"run", ""},
        {"nope", "symbol nope: export Nope not found in the image"},
        {"fwd", "symbol fwd: export Fwd is forwarded to another module"},
        {"op_wrong", "symbol op_wrong (rva 0x1000): value op is 0x8B48, declared 0x1"},
        {"call_end", "symbol call_end (rva 0x1020): value t points outside the image"},
        {"call_last", ""},
        {"call_low", "symbol call_low (rva 0x1040): value t points outside the image"},
        {"gone", ""},
        {"unreadable", "symbol unreadable (rva 0x5FF0): the bytes cannot be read"},
        {"pointer_unreadable",
         "symbol pointer_unreadable (rva 0x5FFC): the pointer cannot be read"},
    };
    ASSERT_EQ(file.symbols.size(), std::size(expected));
    ASSERT_EQ(check.symbols.size(), std::size(expected));
    std::vector<std::string> problems;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < std::size(expected); ++i) {
        ASSERT_EQ(file.symbols[i].name, expected[i].symbol);
        if (!expected[i].problem.empty()) {
            problems.push_back(expected[i].problem);
            // problem_symbols runs parallel to problems and holds indices into symbols, not names.
            ids.push_back(i);
            // A failed symbol keeps its zero values.
            EXPECT_EQ(check.symbols[i].rva, 0u) << expected[i].symbol;
            // Also true of wrong_memory, whose section .data was found, and of op_wrong, whose
            // bytes matched: a late failure leaves no partial result in these fields.
            EXPECT_FALSE(check.symbols[i].section_kind) << expected[i].symbol;
        }
    }
    EXPECT_EQ(check.problems, problems);
    EXPECT_EQ(check.problem_symbols, ids);
}

// Parses text, which leaves the first listed build selected, and verifies it against game(). The
// reader is static, so the image is built on the first call and reused. A parse failure is
// recorded and returns an empty check with out untouched; otherwise out, when given, receives the
// parsed file.
SymbolCheck verify(const std::string& text, SymbolsFile* out = nullptr) {
    SymbolsResult parsed = parse_symbols_toml(text);
    EXPECT_TRUE(parsed.file) << parsed.error;
    if (!parsed.file) return {};
    static BufferImageReader reader(game().memory(), kBase);
    std::string error;
    const auto sections = read_image_sections(&reader, error);
    SymbolCheck check = verify_symbols(*parsed.file, *sections);
    if (out) *out = *parsed.file;
    return check;
}

TEST(VerifySymbols, GivesWhatVerifiedSymbolsHold) {
    SymbolsFile file;
    const SymbolCheck check = verify(
        "builds = [\"a\", \"b\"]\n"
        "[symbol.load]\nrva = 0x1000\nmemory = \"code\"\nbytes = \"48 8B 05 10 00 00 00\"\n"
        "values.target = { at = 3, rip_relative = 7 }\nvalues.op = { at = 0, size = 2 }\n"
        "values.disp = { at = 3, size = 4, is = 16 }\n"
        "[symbol.gone]\nabsent = [\"a\"]\nrva = 0x5000\nmemory = \"code\"\nbytes = \"00\"\n"
        "[symbol.run]\nexport = \"Run\"\n"
        "[symbol.hashed]\nrva = 0x1000\nmemory = \"code\"\nsha256 = \"" +
            sha256_hex("\x48\x00\x05\x10", 4) + "\"\nsize = 4\nany = [1]\n",
        &file);
    EXPECT_TRUE(check.problems.empty()) << check.problems[0];
    ASSERT_EQ(check.symbols.size(), 4u);

    const VerifiedSymbol& load = check.symbols[0];
    EXPECT_EQ(load.rva, 0x1000u);
    EXPECT_EQ(load.section_kind, MemoryKind::code);
    EXPECT_FALSE(load.absent);
    EXPECT_TRUE(load.bytes.empty());  // kept only for sha256 symbols
    ASSERT_EQ(load.values.size(), 3u);
    EXPECT_EQ(load.values[0].name, "target");
    // 0x1000 + 7 + 0x10: the RVA that target refers to, not the raw displacement, which disp reads
    // from the same four bytes as 16.
    EXPECT_EQ(load.values[0].value, 0x1017u);
    EXPECT_EQ(load.values[1].name, "op");
    EXPECT_EQ(load.values[1].value, 0x8B48u);
    EXPECT_EQ(load.values[2].value, 16u);

    EXPECT_TRUE(check.symbols[1].absent);
    EXPECT_EQ(check.symbols[1].rva, 0u);

    EXPECT_EQ(check.symbols[2].rva, 0x1010u);
    // The declaration gives no memory kind; this one comes from the section that holds 0x1010.
    EXPECT_EQ(check.symbols[2].section_kind, MemoryKind::code);

    // The bytes read include the skipped one, and replace the declaration's zero bytes.
    const std::vector<std::uint8_t> read = {0x48, 0x8B, 0x05, 0x10};
    EXPECT_EQ(check.symbols[3].bytes, read);
    // verify_symbols leaves the zeros in the declaration; take_resolved_values copies the read
    // bytes over them, and the mask still marks byte 1 as skipped.
    EXPECT_EQ(file.symbols[3].bytes, std::vector<std::uint8_t>(4, 0));
    file.take_resolved_values(check.symbols);
    EXPECT_EQ(file.symbols[3].bytes, read);
    EXPECT_EQ(file.symbols[3].mask, (std::vector<std::uint8_t>{0xFF, 0, 0xFF, 0xFF}));
    EXPECT_EQ(file.symbols[0].bytes[3], 0x10);  // not a sha256 symbol: unchanged
}

// The two builds pin the same address with different bytes, so the result shows which one is
// current. An unknown id makes select_build return false and keeps a, whose 48 matches; selecting
// b and verifying the same sections again reports 49 against 48.
TEST(VerifySymbols, VerifiesTheFirstBuildWhenTheGameBuildIsNotListed) {
    SymbolsResult parsed = parse_symbols_toml(
        "builds = [\"a\", \"b\"]\n[symbol.f]\nmemory = \"code\"\n"
        "build.a = { rva = 0x1000, bytes = \"48\" }\nbuild.b = { rva = 0x1000, bytes = \"49\" }\n");
    ASSERT_TRUE(parsed.file);
    EXPECT_FALSE(parsed.file->select_build("c"));
    EXPECT_EQ(parsed.file->build, "a");
    BufferImageReader reader(game().memory(), kBase);
    std::string error;
    const auto sections = read_image_sections(&reader, error);
    EXPECT_TRUE(verify_symbols(*parsed.file, *sections).problems.empty());
    ASSERT_TRUE(parsed.file->select_build("b"));
    EXPECT_EQ(verify_symbols(*parsed.file, *sections).problems,
              std::vector<std::string>{
                  "symbol f (rva 0x1000): byte +0x0 (rva 0x1000) expected 0x49, found 0x48"});
}

TEST(SymbolMessages, NameTheBuildsAndTheMismatches) {
    SymbolsFile one;
    one.builds = {"eu4-a"};
    EXPECT_EQ(build_mismatch_message(one, "eu4-z"),
              i18n::coded_with_texts("symbols_build", {"eu4-a", "eu4-z"}));
    SymbolsFile two;
    two.builds = {"eu4-x", "eu4-y"};
    EXPECT_EQ(build_mismatch_message(two, "eu4-z"),
              i18n::coded_with_texts("symbols_builds", {"eu4-x, eu4-y", "eu4-z"}));
    EXPECT_EQ(i18n::render_english(build_mismatch_message(two, "eu4-z")),
              "symbols.toml is for builds eu4-x, eu4-y, the game is eu4-z");

    EXPECT_EQ(symbol_mismatch_message({"first"}),
              i18n::coded_with_texts("symbol_mismatch", {"first"}));
    // The first problem is quoted and the rest only counted: two problems give 1 more, three give
    // 2 more.
    EXPECT_EQ(symbol_mismatch_message({"first", "second"}),
              i18n::coded_with_texts("symbol_mismatch_more", {"first", "1"}));
    EXPECT_EQ(i18n::render_english(symbol_mismatch_message({"a", "b", "c"})),
              "a (EU4 updated or eu4.exe modified?) and 2 more");

    EXPECT_EQ(join_comma({}), "");
    EXPECT_EQ(join_comma({"a"}), "a");
    EXPECT_EQ(join_comma({"a", "", "c"}), "a, , c");
}

}  // namespace
}  // namespace trevn

/*
 * Checks declared byte patterns against small hand-made images to see whether a hook could be
 * placed there. The helpers turn a text pattern into a SymbolDecl and put raw code at a fixed
 * address in a buffer; check_instruction_boundaries then decodes the image and answers an empty
 * string or the first problem. The remaining tests cover the position text used in such messages
 * and the rule for which symbols are checked at all.
 */
#include "manager/environment/instruction_boundaries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace trevn {
namespace {

// The code's address in the image, so an instruction at +0x5 is reported as rva 0x1005.
constexpr std::uint32_t kCode = 0x1000;
constexpr const char* kPrefix = "instruction boundaries: ";

// A site declared with `pattern` ("48 8B ?? ..."): hex pairs, "??" for a byte that may differ.
SymbolDecl site(const std::string& pattern, SymbolKind kind = SymbolKind::site) {
    SymbolDecl decl;
    decl.kind = kind;
    std::istringstream words(pattern);
    std::string word;
    while (words >> word) {
        const bool wild = word == "??";
        // stoul throws on a word that is not hexadecimal, so a mistyped pattern ends the test
        // instead of passing unnoticed.
        decl.bytes.push_back(wild ? 0 : static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        decl.mask.push_back(wild ? 0x00 : 0xFF);
    }
    return decl;
}

// An image holding `code` at kCode, followed by `tail` bytes of nop.
BufferImageReader image_with(const std::vector<std::uint8_t>& code, std::size_t tail) {
    // The filler before the code makes an index in the buffer equal to the rva.
    std::vector<std::uint8_t> image(kCode, 0xCC);
    image.insert(image.end(), code.begin(), code.end());
    // The tail lets the decoder read on past the code; with a tail of 0 the image ends right
    // behind it.
    image.insert(image.end(), tail, 0x90);
    return BufferImageReader(std::move(image), 0x140000000);
}

// The five-byte limit concerns where an instruction starts. The loopne at +0x4 is refused although
// it runs to +0x6, while the loop at +0x6 passes. A short branch may be moved only as the last
// one: "EB 10" at +0x3 passes, but "74 02" at +0x0 has further moved instructions behind it.
TEST(CheckInstructionBoundaries, AnswersTheFirstProblemOfTheHookedCode) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;  // the image's bytes at the site
        std::string pattern;             // the declared bytes
        std::string problem;             // without the common beginning; empty: passes
    };
    // In the second row a 5-byte and a 4-byte instruction end at 9, past the 7 declared bytes, so
    // 9 is the length advised. In the wildcard rows the first instruction is 7 bytes long, so a
    // hook overwrites 7 bytes rather than 5. The fixed C3 at +0x7 lies outside them and does not
    // help, whereas the fixed 00 at +0x6 does.
    const Case cases[] = {
        {"whole instructions", {0x48, 0x89, 0x5C, 0x24, 0x08}, "48 89 5C 24 08", ""},
        {"bytes ending inside an instruction",
         {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x83, 0xEC, 0x20},
         "48 89 5C 24 08 48 83",
         "the 4-byte instruction at +0x5 (rva 0x1005) ends past the declared 7 bytes; declare "
         "whole instructions (9 bytes)"},
        {"loop first",
         {0xE2, 0xFE, 0x90, 0x90, 0x90},
         "E2 FE 90 90 90",
         "loop at +0x0 (rva 0x1000) lies in the first 5 bytes, which a hook relocates, and "
         "cannot be relocated"},
        {"loope",
         {0x90, 0xE1, 0xFE, 0x90, 0x90},
         "90 E1 FE 90 90",
         "loope at +0x1 (rva 0x1001) lies in the first 5 bytes, which a hook relocates, and "
         "cannot be relocated"},
        {"loopne last of the moved",
         {0x90, 0x90, 0x90, 0x90, 0xE0, 0xFE},
         "90 90 90 90 E0 FE",
         "loopne at +0x4 (rva 0x1004) lies in the first 5 bytes, which a hook relocates, and "
         "cannot be relocated"},
        {"jrcxz",
         {0xE3, 0x00, 0x90, 0x90, 0x90},
         "E3 00 90 90 90",
         "jrcxz at +0x0 (rva 0x1000) lies in the first 5 bytes, which a hook relocates, and "
         "cannot be relocated"},
        {"jecxz",
         {0x67, 0xE3, 0x00, 0x90, 0x90},
         "67 E3 00 90 90",
         "jecxz at +0x0 (rva 0x1000) lies in the first 5 bytes, which a hook relocates, and "
         "cannot be relocated"},
        {"loop after the moved bytes",
         {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xE2, 0xFE},
         "90 90 90 90 90 90 E2 FE",
         ""},
        {"a short branch followed by a moved instruction",
         {0x74, 0x02, 0x90, 0x90, 0x90},
         "74 02 90 90 90",
         "the short branch at +0x0 (rva 0x1000) is not the last of the instructions in the first "
         "5 bytes, which a hook relocates; hook the code at or after it instead"},
        {"a short jump last of the moved instructions",
         {0x90, 0x90, 0x90, 0xEB, 0x10},
         "90 90 90 EB 10",
         ""},
        {"a short branch after the moved bytes",
         {0x90, 0x90, 0x90, 0x90, 0x90, 0x74, 0x02, 0x90},
         "90 90 90 90 90 74 02 90",
         ""},
        {"no instruction",
         {0x90, 0x90, 0x06, 0x90, 0x90},
         "90 90 06 90 90",
         "no valid x86-64 instruction at +0x2 (rva 0x1002)"},
        {"the moved bytes all wildcards",
         {0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00, 0xC3},  // mov rax, [rip + 0x10]; ret
         "?? ?? ?? ?? ?? ?? ?? C3",
         "the 7 bytes a hook overwrites are all \"??\"; at least one of them must be a fixed "
         "byte"},
        {"one fixed byte among the moved ones",
         {0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00, 0xC3},
         "?? ?? ?? ?? ?? ?? 00 ??",
         ""},
    };
    for (const Case& c : cases) {
        // The 0x100 bytes of nop keep the end of the image out of these cases; the next test is
        // about that end.
        BufferImageReader reader = image_with(c.code, 0x100);
        // The common beginning belongs only to a problem; a pass is an entirely empty string.
        const std::string expected = c.problem.empty() ? "" : kPrefix + c.problem;
        EXPECT_EQ(check_instruction_boundaries(site(c.pattern), kCode, reader), expected) << c.what;
    }
}

TEST(CheckInstructionBoundaries, DecodesAsFarAsTheImageReaches) {
    // A 7-byte load begins in the declared bytes and ends two bytes past them, where the
    // image ends: it still decodes whole.
    BufferImageReader at_end = image_with({0x90, 0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, 0);
    // Here the decoder has to look beyond the declared bytes: one nop and the 7-byte load make the
    // 8 bytes that the message advises.
    EXPECT_EQ(check_instruction_boundaries(site("90 48 8B 05 10"), kCode, at_end),
              std::string(kPrefix) +
                  "the 7-byte instruction at +0x1 (rva 0x1001) ends past the declared 5 bytes; "
                  "declare whole instructions (8 bytes)");
    // Declared bytes that end exactly where the image ends pass.
    BufferImageReader exact = image_with({0x90, 0x90, 0x90, 0x90, 0x90}, 0);
    // With no tail, this fails if the check insists on reading a full decoding window behind the
    // last instruction.
    EXPECT_EQ(check_instruction_boundaries(site("90 90 90 90 90"), kCode, exact), "");
    // Bytes past the image cannot be read.
    BufferImageReader short_image = image_with({0x90, 0x90, 0x90}, 0);
    // The image holds three of the five declared bytes, which is an error of its own and not a
    // shorter pattern.
    EXPECT_EQ(check_instruction_boundaries(site("90 90 90 90 90"), kCode, short_image),
              std::string(kPrefix) + "the bytes cannot be read");
}

TEST(BoundaryPositionText, GivesTheOffsetAndTheRvaItReaches) {
    EXPECT_EQ(boundary_position_text(0, 0x1000), "+0x0 (rva 0x1000)");
    EXPECT_EQ(boundary_position_text(0x1F, 0xABC0), "+0x1F (rva 0xABDF)");
    // The sum is made in more than 32 bits: 0xFFFFFFFF + 2 gives 0x100000001 instead of wrapping
    // round to 0x1.
    EXPECT_EQ(boundary_position_text(2, 0xFFFFFFFF), "+0x2 (rva 0x100000001)");
}

TEST(NeedsBoundaryCheck, OnlyFunctionsAndSitesAsLongAsTheJump) {
    struct Case {
        SymbolKind kind;
        std::size_t bytes;
        bool absent;
        bool checked;
    };
    // Five bytes is the length of the jump, so 5 is checked and 4 is not. Data and slots are left
    // out however long they are, and so is a symbol marked absent, even with 16 bytes.
    const Case cases[] = {
        {SymbolKind::site, 5, false, true},      {SymbolKind::function, 9, false, true},
        {SymbolKind::site, 4, false, false},     {SymbolKind::function, 0, false, false},
        {SymbolKind::data, 8, false, false},     {SymbolKind::slot, 8, false, false},
        {SymbolKind::function, 16, true, false},
    };
    for (const Case& c : cases) {
        SymbolDecl decl;
        decl.kind = c.kind;
        // Only the number of bytes matters to the decision, so the same filler serves for every
        // row and the mask stays empty.
        decl.bytes.assign(c.bytes, 0x90);
        EXPECT_EQ(decl.needs_boundary_check(c.absent), c.checked)
            << symbol_kind_name(c.kind) << " " << c.bytes << " " << c.absent;
    }
}

}  // namespace
}  // namespace trevn

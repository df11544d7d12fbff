/*
 * Decodes the machine code built for the hook stubs with Zydis and compares instruction starts,
 * kinds and operands with fixed offsets; the stubs are not run. Each stub is code followed by
 * 64-bit cells, so decoding stops where the code ends and cells are copied out separately. An
 * operand relative to RIP counts from the end of its instruction, which is why the checks add
 * offset, length and displacement to get the cell's offset.
 */
#include "loader/changes/mid_hook_stubs.h"

#include <Zydis/Zydis.h>
#include <gtest/gtest.h>

#include <cstring>

namespace trevn {
namespace {

// The offset counts from the start of the stub, and the displacement and jump checks build on it.
struct Decoded {
    size_t offset;
    ZydisDecodedInstruction instruction;
};

// Decodes code up to `end`; every instruction must decode.
std::vector<Decoded> decode(const std::vector<uint8_t>& code, size_t end) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    std::vector<Decoded> out;
    for (size_t offset = 0; offset < end;) {
        Decoded d{offset, {}};
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code.data() + offset, end - offset,
                                                 &d.instruction, operands))) {
            // ASSERT macros return without a value and cannot be used in a function that returns
            // one. The loop must stop here, since without a length there is no next offset.
            ADD_FAILURE() << "no instruction at " << offset;
            break;
        }
        out.push_back(d);
        offset += d.instruction.length;
    }
    return out;
}

// Gives null when the offset falls inside an instruction, so a shifted layout shows up as a
// missing start. The pointer is into the vector passed in and lasts no longer than it.
const Decoded* at(const std::vector<Decoded>& code, size_t offset) {
    for (const Decoded& d : code)
        if (d.offset == offset) return &d;
    return nullptr;
}

TEST(MidHookStubs, ContextStubHasItsInstructionsAtTheirOffsets) {
    const std::vector<uint8_t> code = context_stub_bytes(0x1122334455667788);
    ASSERT_EQ(code.size(), kContextStubSize);
    const std::vector<Decoded> decoded = decode(code, kContextStubDispatcher);
    ASSERT_FALSE(decoded.empty());
    // The last instruction must end exactly where the dispatcher cell begins: RET at 374 is one
    // byte long, and the cell is at 375.
    EXPECT_EQ(decoded.back().offset + decoded.back().instruction.length, kContextStubDispatcher);
    struct Case {
        size_t offset;
        ZydisMnemonic mnemonic;
    };
    // The calls and saves before 201 are undone after it. The XMM saves from 39 to 166 and the
    // loads from 210 to 337 both take 127 bytes. POPFQ at 344 restores the flags, and the later
    // LEA leaves them alone, where an ADD would change them.
    const Case cases[] = {
        {0, ZYDIS_MNEMONIC_PUSH},     {6, ZYDIS_MNEMONIC_PUSH},    {31, ZYDIS_MNEMONIC_PUSHFQ},
        {32, ZYDIS_MNEMONIC_SUB},     {39, ZYDIS_MNEMONIC_MOVDQU}, {161, ZYDIS_MNEMONIC_MOVDQU},
        {166, ZYDIS_MNEMONIC_MOV},    {174, ZYDIS_MNEMONIC_ADD},   {178, ZYDIS_MNEMONIC_MOV},
        {186, ZYDIS_MNEMONIC_LEA},    {190, ZYDIS_MNEMONIC_MOV},   {193, ZYDIS_MNEMONIC_SUB},
        {197, ZYDIS_MNEMONIC_AND},    {201, ZYDIS_MNEMONIC_CALL},  {207, ZYDIS_MNEMONIC_MOV},
        {210, ZYDIS_MNEMONIC_MOVDQU}, {337, ZYDIS_MNEMONIC_ADD},   {344, ZYDIS_MNEMONIC_POPFQ},
        {345, ZYDIS_MNEMONIC_POP},    {361, ZYDIS_MNEMONIC_POP},   {368, ZYDIS_MNEMONIC_LEA},
        {373, ZYDIS_MNEMONIC_POP},    {374, ZYDIS_MNEMONIC_RET},
    };
    for (const Case& c : cases) {
        const Decoded* d = at(decoded, c.offset);
        ASSERT_NE(d, nullptr) << c.offset;
        EXPECT_EQ(d->instruction.mnemonic, c.mnemonic) << c.offset;
    }
    // The push at 0 and the call at 201 read the two cells at the end.
    EXPECT_EQ(0 + 6 + at(decoded, 0)->instruction.raw.disp.value, 383);
    // The call ends at 207, so its displacement must be 375 - 207 = 168.
    EXPECT_EQ(201 + 6 + at(decoded, 201)->instruction.raw.disp.value, 375);
    uint64_t dispatcher = 0;
    // Copied because 375 is not a multiple of 8, so the cell is not aligned for a direct read.
    std::memcpy(&dispatcher, code.data() + kContextStubDispatcher, 8);
    EXPECT_EQ(dispatcher, 0x1122334455667788u);
    // The push at 0 reads this cell, so code entering at the start pushes 0 where an entry stub
    // pushes its holder.
    EXPECT_EQ(std::vector<uint8_t>(code.begin() + 383, code.end()), std::vector<uint8_t>(8, 0));
    // xmm15 and xmm0 as the table gives them.
    EXPECT_EQ(std::vector<uint8_t>(code.begin() + 39, code.begin() + 49),
              (std::vector<uint8_t>{0xF3, 0x44, 0x0F, 0x7F, 0xBC, 0x24, 0xF0, 0x00, 0x00, 0x00}));
    // Saves are 16 bytes apart: xmm15 goes to 15 * 16 = 0xF0 and xmm0 to the stack pointer itself,
    // which needs no displacement.
    EXPECT_EQ(std::vector<uint8_t>(code.begin() + 161, code.begin() + 166),
              (std::vector<uint8_t>{0xF3, 0x0F, 0x7F, 0x04, 0x24}));
}

TEST(MidHookStubs, EntryStubPushesTheHolderAndEntersPastTheFirstPush) {
    // Plain numbers, not mapped memory; they serve to compute the jump.
    const uint64_t entry = 0x7000000000, context = 0x7000001000;
    const std::vector<uint8_t> code = entry_stub_bytes(entry, context, 0xAABBCCDDEEFF0011);
    ASSERT_EQ(code.size(), kEntryStubSize);
    // A 6-byte push and a 5-byte jump make 11; the holder's cell starts at 16.
    const std::vector<Decoded> decoded = decode(code, 11);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].instruction.mnemonic, ZYDIS_MNEMONIC_PUSH);
    EXPECT_EQ(6 + decoded[0].instruction.raw.disp.value, 16);
    EXPECT_EQ(decoded[1].instruction.mnemonic, ZYDIS_MNEMONIC_JMP);
    // The jump lands behind the context stub's own 6-byte push, so just one value is pushed on
    // this path. The distance is 0x1000 + 6 - 11 = 0xFFB.
    EXPECT_EQ(entry + 11 + decoded[1].instruction.raw.imm[0].value.s, context + 6);
    uint64_t holder = 0;
    std::memcpy(&holder, code.data() + 16, 8);
    EXPECT_EQ(holder, 0xAABBCCDDEEFF0011u);
}

TEST(MidHookStubs, CallStubPushesTheReturnAddressAfterTheCall) {
    const std::vector<uint8_t> code = call_stub_bytes(0x0000000140012340, 0x1234);
    ASSERT_EQ(code.size(), kCallStubSize);
    const std::vector<Decoded> decoded = decode(code, 26);
    ASSERT_EQ(decoded.size(), 4u);
    EXPECT_EQ(decoded[0].instruction.mnemonic, ZYDIS_MNEMONIC_LEA);
    // The return address is the site plus the 5 bytes of a call, 0x140012345. It is written in two
    // halves, low 0x40012345 here and high 0x1 next.
    EXPECT_EQ(decoded[1].instruction.raw.imm[0].value.u, 0x40012345u);
    EXPECT_EQ(decoded[2].instruction.raw.imm[0].value.u, 0x1u);
    EXPECT_EQ(decoded[3].instruction.mnemonic, ZYDIS_MNEMONIC_JMP);
    EXPECT_EQ(26 + decoded[3].instruction.raw.disp.value, 32);
}

TEST(MidHookStubs, CountingStubRaisesTheCountAndJumpsOn) {
    const std::vector<uint8_t> code = counting_stub_bytes(0x1111222233334444, 0x5555666677778888);
    ASSERT_EQ(code.size(), kCountingStubSize);
    const std::vector<Decoded> decoded = decode(code, 22);
    ASSERT_EQ(decoded.size(), 5u);
    // The register that carries the counter's address is pushed first and popped before the jump,
    // so the function gets it back unchanged.
    const ZydisMnemonic mnemonics[] = {ZYDIS_MNEMONIC_PUSH, ZYDIS_MNEMONIC_MOV, ZYDIS_MNEMONIC_INC,
                                       ZYDIS_MNEMONIC_POP, ZYDIS_MNEMONIC_JMP};
    for (size_t i = 0; i < decoded.size(); ++i)
        EXPECT_EQ(decoded[i].instruction.mnemonic, mnemonics[i]) << i;
    EXPECT_EQ(decoded[1].instruction.raw.imm[0].value.u, 0x1111222233334444u);
    // Without the lock prefix, counts from threads entering at the same time could be lost.
    EXPECT_TRUE(decoded[2].instruction.attributes & ZYDIS_ATTRIB_HAS_LOCK);
    EXPECT_EQ(16 + 6 + decoded[4].instruction.raw.disp.value, 24);
    uint64_t function = 0;
    std::memcpy(&function, code.data() + 24, 8);
    EXPECT_EQ(function, 0x5555666677778888u);
}

}  // namespace
}  // namespace trevn

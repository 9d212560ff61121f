#include "bench/blocks.hpp"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstring>

namespace Bench {

int CodeBlock::StepAt(uint32_t linear) const {
    if (linear < Address) return -1;
    auto it = std::lower_bound(Starts.begin(), Starts.end(), linear - Address);
    return it != Starts.end() && *it == linear - Address ? int(it - Starts.begin()) : -1;
}

CodeBlocks::CodeBlocks() {
    csh handle = 0;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) == CS_ERR_OK) Disassembler_ = handle;
}

CodeBlocks::~CodeBlocks() {
    if (Disassembler_) {
        csh handle = Disassembler_;
        cs_close(&handle);
    }
}

bool CodeBlocks::Same(const CodeBlock& block, const uint8_t* memory) {
    return std::memcmp(block.Bytes.data(), memory + block.Address, block.Size) == 0;
}

const CodeBlock& CodeBlocks::Find(uint32_t address, uint32_t size, const uint8_t* memory) {
    std::unique_ptr<CodeBlock>& entry = Blocks_[uint64_t(address) << 32 | size];
    if (entry && Same(*entry, memory)) return *entry;
    entry = std::make_unique<CodeBlock>();
    entry->Address = address;
    entry->Size = size;
    entry->Bytes.assign(memory + address, memory + address + size);
    Decode(*entry);
    return *entry;
}

// Instruction by instruction; what Capstone cannot decode (an invalid
// opcode ends its block) counts as one instruction to the block's end.
void CodeBlocks::Decode(CodeBlock& block) const {
    const uint8_t* code = block.Bytes.data();
    size_t left = block.Size;
    uint64_t at = block.Address;
    csh handle = Disassembler_;
    cs_insn* insn = handle ? cs_malloc(handle) : nullptr;
    while (left > 0) {
        block.Starts.push_back(uint16_t(at - block.Address));
        const size_t before = left;
        if (!insn || !cs_disasm_iter(handle, &code, &left, &at, insn)) break;
        switch (insn->id) {
        case X86_INS_IN:
        case X86_INS_OUT:
        case X86_INS_INSB:
        case X86_INS_INSW:
        case X86_INS_INSD:
        case X86_INS_OUTSB:
        case X86_INS_OUTSW:
        case X86_INS_OUTSD:
            block.PortSteps.push_back(uint16_t(block.Starts.size() - 1));
            break;
        default:
            break;
        }
        if (left >= before) break;
    }
    if (insn) cs_free(insn, 1);
}

}  // namespace Bench

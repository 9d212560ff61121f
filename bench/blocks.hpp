// The blocks of code the CPU emulator runs, as the bench counts them: how
// many instructions each holds, where each instruction starts and which of
// them reach an I/O port. The emulator reports a block's address and size
// as it starts; the bench decodes its bytes once (Capstone) and counts the
// whole block at once instead of hooking every instruction. A port access
// in the middle of a block still happens at its own instruction's time.
//
// A block is kept with its bytes: after a store into its page the bytes
// are compared again, and when the program changed them (the emulator then
// translates the block again) the block is decoded again.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Bench {

struct CodeBlock {
    uint32_t Address = 0;  // linear
    uint32_t Size = 0;     // bytes
    std::vector<uint16_t> Starts;     // each instruction's offset in the block
    std::vector<uint16_t> PortSteps;  // the instructions (by index) that reach a port
    std::vector<uint8_t> Bytes;
    uint32_t Count() const { return uint32_t(Starts.size()); }
    uint32_t LastStart() const { return Address + (Starts.empty() ? 0 : Starts.back()); }
    // The index of the instruction at a linear address; -1 if none starts there.
    int StepAt(uint32_t linear) const;
};

class CodeBlocks {
public:
    CodeBlocks();
    ~CodeBlocks();
    CodeBlocks(const CodeBlocks&) = delete;
    CodeBlocks& operator=(const CodeBlocks&) = delete;

    // The block at [address, address + size) of 'memory' (the megabyte).
    const CodeBlock& At(uint32_t address, uint32_t size, const uint8_t* memory) {
        Slot& slot = Recent_[(address ^ (address >> 11)) & (Recent - 1)];
        const uint32_t first = Page(address), last = Page(address + (size ? size - 1 : 0));
        if (slot.Block && slot.Address == address && slot.Size == size && slot.FirstStores == PageStores_[first] &&
            slot.LastStores == PageStores_[last]) {
            return *slot.Block;
        }
        const CodeBlock& block = Find(address, size, memory);
        slot = {address, size, PageStores_[first], PageStores_[last], &block};
        return block;
    }
    // The program stores at 'linear': blocks on its page are checked again.
    void SeeStore(uint64_t linear, int size) {
        ++PageStores_[Page(linear)];
        if (Page(linear + uint64_t(size) - 1) != Page(linear)) ++PageStores_[Page(linear + uint64_t(size) - 1)];
    }

private:
    struct Slot {
        uint32_t Address = 0, Size = 0;
        uint32_t FirstStores = 0, LastStores = 0;  // the stores into its pages when it was checked
        const CodeBlock* Block = nullptr;
    };
    static constexpr size_t Recent = 4096;
    static constexpr uint32_t Pages = 0x100000 >> 12;
    static uint32_t Page(uint64_t linear) { return uint32_t(linear >> 12) & (Pages - 1); }

    static bool Same(const CodeBlock& block, const uint8_t* memory);
    const CodeBlock& Find(uint32_t address, uint32_t size, const uint8_t* memory);
    void Decode(CodeBlock& block) const;

    size_t Disassembler_ = 0;  // Capstone's handle
    std::unordered_map<uint64_t, std::unique_ptr<CodeBlock>> Blocks_;  // by address and size
    std::array<Slot, Recent> Recent_{};
    std::array<uint32_t, Pages> PageStores_{};  // stores into each page so far (wrapping)
};

}  // namespace Bench

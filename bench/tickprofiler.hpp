// The tick profiler: counts the IRQ 0 deliveries and how many instructions
// each takes, from its delivery to the iret that returns to where it came
// (chained handlers and ticks nested in it included). The machine tells it
// of each delivery and asks, block by block, whether the block is the
// return of the handler in progress.
#pragma once

#include <stdint.h>

#include <vector>

#include "bench/histogram.hpp"

namespace Bench {

class TickProfiler {
public:
    void Reset() { *this = TickProfiler(); }

    // An IRQ 0 delivered with 'instructions' executed: its handler returns
    // to 'returnLinear' with the stack SS:SP had before the delivery.
    void Delivered(uint64_t returnLinear, uint16_t ss, uint16_t sp, uint64_t instructions) {
        ++Count_;
        Frames_.push_back(Frame{returnLinear, ss, sp, instructions});
        WatchReturn_ = returnLinear;
    }

    // Whether the block at 'address' may be the return of the latest
    // handler in progress (asked for every block: keep it cheap).
    bool AtReturn(uint64_t address) const { return address == WatchReturn_; }

    // The block at the return address starts with SS:SP: the handler's
    // iret when the stack is back where it was before the delivery (code
    // of the handler itself may pass through the address on its own stack).
    void Returned(uint16_t ss, uint16_t sp, uint64_t instructions) {
        if (Frames_.empty()) return;
        const Frame& frame = Frames_.back();
        if (ss != frame.Ss || sp != frame.Sp) return;
        Instructions_.Add(instructions - frame.StartInstructions);
        Frames_.pop_back();
        WatchReturn_ = Frames_.empty() ? NoReturn : Frames_.back().ReturnLinear;
    }

    uint64_t Count() const { return Count_; }                        // IRQ 0 deliveries
    const Histogram& Instructions() const { return Instructions_; }  // per tick, to its iret

private:
    static constexpr uint64_t NoReturn = UINT64_MAX;  // no linear address is ever this

    // An IRQ 0 handler in progress: where it returns to, and when it began.
    struct Frame {
        uint64_t ReturnLinear;
        uint16_t Ss;
        uint16_t Sp;
        uint64_t StartInstructions;
    };

    std::vector<Frame> Frames_;
    uint64_t WatchReturn_ = NoReturn;
    Histogram Instructions_;
    uint64_t Count_ = 0;
};

}  // namespace Bench

// The critical errors of a run: the DOS call whose error the program's
// INT 24h handler is deciding (its registers and the answers DOS allows
// for it), the answer DOS acts on when the handler returns, and the counts
// of errors and of the handler's answers for the report. The machine builds
// the handler's frame and carries the answer out (machine_services.cpp).
#pragma once

#include <stdint.h>

#include <array>

#include "bench/files.hpp"
#include "bench/memory.hpp"

namespace Bench {

class CriticalState {
public:
    // The handler's answers, its AL.
    enum Answer : uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };

    void Reset() { *this = CriticalState(); }

    // The DOS call with registers 'caller' (IP at its int 21h) raised
    // 'error': fail and retry are always allowed, ignore only for the data
    // area, as DOS allows them for a disk.
    void Raise(const Cpu& caller, const DosFiles::CriticalError& error);

    // The handler returned 'al': counts it, and gives what DOS does, which
    // turns an answer it does not allow into another (ignore and retry
    // into fail, fail into abort).
    Answer Answered(uint8_t al);

    const Cpu& Caller() const { return Caller_; }  // of the last error raised
    uint8_t Allowed() const { return Allowed_; }   // its answers allowed, as in AH
    uint64_t Count() const { return Count_; }      // INT 24h calls
    const std::array<uint64_t, 4>& Answers() const { return Answers_; }  // by the handler's AL

private:
    Cpu Caller_;
    uint8_t Allowed_ = 0;
    uint64_t Count_ = 0;
    std::array<uint64_t, 4> Answers_{};
};

}  // namespace Bench

// The DOS runtime: start-up, the end of the program, and the handlers that
// turn Ctrl-C, Ctrl-Break, critical disk errors and divide errors into
// orderly ends or result codes.
//
// DOS starts a .COM with CS = DS = ES = SS = the PSP's segment, IP = 100h and
// SP at the top of the segment, but it leaves the high words of the 32-bit
// registers and the memory behind the image as they happen to be. gcc's
// 16-bit code addresses memory through 32-bit registers, so the start code
// clears the high words of ESP and EBP before any C++ runs, and clears the
// BSS itself.
#include <stdint.h>

#include "platform/dos/int21.hpp"
#include "platform/exitproc.hpp"
#include "platform/interrupts.hpp"

void ProgramMain();

extern "C" [[noreturn]] void RuntimeStart();

asm(".pushsection .text.start,\"ax\",@progbits\n"
    ".code16\n"
    ".globl _start\n"
    "_start:\n"
    "    movw %cs, %ax\n"
    "    movw %ax, %ds\n"
    "    movw %ax, %es\n"
    "    movw %ax, %ss\n"  // SS and SP are set by consecutive instructions
    "    movzwl %sp, %esp\n"
    "    xorl %ebp, %ebp\n"
    "    cld\n"
    // DOS puts SP at the top of the memory it gave us; with less than the
    // image, the BSS and the stack reserve, say so and end with code 8.
    "    cmpl $__stack_bottom, %esp\n"
    "    jb 1f\n"
    "    movw $__bss_start, %di\n"
    "    movw $__bss_end, %cx\n"
    "    subw %di, %cx\n"
    "    xorb %al, %al\n"
    "    rep stosb\n"
    "    fninit\n"
    // Round the x87's results to double precision, as the host's arithmetic
    // does, so that both builds compute the same values.
    "    fldcw DoublePrecision\n"
    "    calll RuntimeStart\n"
    "1:  movw $NoMemoryText, %dx\n"
    "    movb $0x09, %ah\n"
    "    int $0x21\n"
    "    movw $0x4C08, %ax\n"
    "    int $0x21\n"
    "NoMemoryText: .ascii \"Not enough memory.\\r\\n$\"\n"
    // Control word: all exceptions masked, round to nearest, 53-bit mantissa.
    "DoublePrecision: .word 0x027F\n"
    ".code16gcc\n"
    ".popsection\n");

// INT 24h, critical error: DOS asks what to do about a write-protected,
// removed or unready medium. AL = 3 fails the DOS call, so the program gets
// an error code instead of the "Abort, Retry, Fail?" prompt. It runs on DOS's
// stack and may not call DOS, so it is a two-instruction handler.
extern "C" char CriticalErrorCode[];
asm(".pushsection .text.CriticalError,\"ax\",@progbits\n"
    ".code16\n"
    ".globl CriticalErrorCode\n"
    "CriticalErrorCode:\n"
    "    movb $3, %al\n"
    "    iretw\n"
    ".code16gcc\n"
    ".popsection\n");

INTERRUPT_ENTRY(BreakEntry, BreakHandler)
INTERRUPT_ENTRY(DivideErrorEntry, DivideErrorHandler)

namespace {
constexpr uint8_t DivideErrorVector = 0x00;
constexpr uint8_t BreakVector = 0x23;
constexpr uint8_t CriticalErrorVector = 0x24;

FarAddress PreviousDivideErrorHandler;

// The runtime's own exit procedure, registered first and so run last: DOS
// gives vectors 22h to 24h back from the PSP, but vector 0 is ours to restore.
void RestoreDivideErrorVector() { SetVector(DivideErrorVector, PreviousDivideErrorHandler); }
}  // namespace

// DOS calls INT 23h when it acts on Ctrl-C or Ctrl-Break. Ending through the
// chain gives the timer and the vectors back; DOS allows its services here.
extern "C" void BreakHandler() { Terminate(ExitCodeBreak); }

// The processor raises INT 0 on a division by zero or a quotient too large.
extern "C" void DivideErrorHandler() { Terminate(ExitCodeDivideError); }

extern "C" void RuntimeStart() {
    PreviousDivideErrorHandler = GetVector(DivideErrorVector);
    RegisterExitProcedure(RestoreDivideErrorVector);
    SetVector(DivideErrorVector, DivideErrorEntry());
    SetVector(BreakVector, BreakEntry());
    SetVector(CriticalErrorVector, FarAddress{NearOffset(CriticalErrorCode), CodeSegment()});
    ProgramMain();
    Terminate(0);
}

void EndProgram(uint8_t code) {
    Registers r{};
    r.Ax = uint16_t(0x4C00 | code);
    Int21(r);
    __builtin_unreachable();
}

// DOS build of INTERRUPT_ENTRY: a trampoline in 16-bit code.
//
// It pushes every 32-bit general register and DS and ES (the program's code
// never uses FS and GS; CallAsInterrupt keeps them for a chained handler), loads the
// program's segment (CS, in the tiny model) into DS and ES, and unless it is
// already on its own stack (a nested entry) switches SS:ESP to the top of its
// private stack. The interrupted SS and ESP are pushed onto the new stack, so
// a nested entry restores correctly. The usual case, an interrupt of the
// program's own stack (above the private stacks, at the top of the segment),
// is decided by the first two comparisons. ESP is loaded whole, so its high word is
// 0, as gcc's 32-bit addressing of the stack requires. The handler is called
// with calll (gcc's functions return with retl).
#pragma once

#define PLATFORM_DOS_STACK_BYTES 1024

#define PLATFORM_DOS_STR2(x) #x
#define PLATFORM_DOS_STR(x) PLATFORM_DOS_STR2(x)

#define INTERRUPT_ENTRY(Entry, Handler)                                        \
    extern "C" void Handler();                                                 \
    extern "C" char Entry##Code[];                                             \
    asm(".pushsection .text." #Entry ",\"ax\",@progbits\n"                   \
        ".code16\n"                                                            \
        ".globl " #Entry "Code\n"                                              \
        #Entry "Code:\n"                                                       \
        "    pushal\n"                                                         \
        "    pushw %ds\n"                                                      \
        "    pushw %es\n"                                                      \
        "    movw %ss, %dx\n"                                                  \
        "    movl %esp, %ebx\n"                                                \
        "    movw %cs, %ax\n"                                                  \
        "    movw %ax, %ds\n"                                                  \
        "    movw %ax, %es\n"                                                  \
        "    cmpw %ax, %dx\n"                                                  \
        "    jne 1f\n"                                                         \
        "    cmpl $" #Entry "Stack+" PLATFORM_DOS_STR(PLATFORM_DOS_STACK_BYTES) \
        ", %ebx\n"                                                             \
        "    ja 1f\n"                                                          \
        "    cmpl $" #Entry "Stack, %ebx\n"                                    \
        "    jae 2f\n"                                                         \
        "1:  movw %ax, %ss\n"                                                  \
        "    movl $" #Entry "Stack+" PLATFORM_DOS_STR(PLATFORM_DOS_STACK_BYTES) \
        ", %esp\n"                                                             \
        "2:  pushw %dx\n"                                                      \
        "    pushl %ebx\n"                                                     \
        "    cld\n"                                                            \
        "    calll " #Handler "\n"                                             \
        "    popl %ebx\n"                                                      \
        "    popw %dx\n"                                                       \
        "    movw %dx, %ss\n"                                                  \
        "    movl %ebx, %esp\n"                                                \
        "    popw %es\n"                                                       \
        "    popw %ds\n"                                                       \
        "    popal\n"                                                          \
        "    iretw\n"                                                          \
        ".code16gcc\n"                                                         \
        ".popsection\n"                                                        \
        ".pushsection .bss." #Entry "Stack,\"aw\",@nobits\n"                  \
        ".balign 4\n"                                                          \
        #Entry "Stack:\n"                                                      \
        ".skip " PLATFORM_DOS_STR(PLATFORM_DOS_STACK_BYTES) "\n"             \
        ".popsection\n");                                                      \
    inline FarAddress Entry() {                                                \
        return FarAddress{uint16_t(uintptr_t(Entry##Code)), CodeSegment()};   \
    }

// The segment the program runs in (CS = DS = ES = SS in the tiny model).
inline uint16_t CodeSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

static_assert(PLATFORM_DOS_STACK_BYTES == InterruptStackBytes,
              "the trampoline's stack is InterruptStackBytes long");

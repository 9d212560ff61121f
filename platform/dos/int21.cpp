#include "platform/dos/int21.hpp"

// DOS and the BIOS are 16-bit code: they keep the high words of the 32-bit
// registers, which gcc's code relies on across the call.
void Int21(Registers& r) {
    uint8_t carry;
    asm volatile("int $0x21\n\tsetc %6"
                 : "+a"(r.Ax), "+b"(r.Bx), "+c"(r.Cx), "+d"(r.Dx), "+S"(r.Si), "+D"(r.Di),
                   "=m"(carry)
                 :
                 : "memory", "cc");
    r.Carry = carry != 0;
}

void Int10(Registers& r) {
    // Some video BIOSes change BP on function 0 (mode set); keep it.
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(r.Ax), "+b"(r.Bx), "+c"(r.Cx), "+d"(r.Dx), "+S"(r.Si), "+D"(r.Di)
                 :
                 : "memory", "cc");
    r.Carry = false;
}

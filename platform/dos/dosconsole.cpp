#include "platform/dosconsole.hpp"

#include "platform/dos/int21.hpp"

uint8_t DosInputStatus() {
    Registers r{};
    r.Ax = 0x0B00;
    Int21(r);
    return uint8_t(r.Ax);
}

uint8_t DosReadCharacter() {
    Registers r{};
    r.Ax = 0x0700;
    Int21(r);
    return uint8_t(r.Ax);
}

void DosFlushInput() {
    Registers r{};
    r.Ax = 0x0C06;
    r.Dx = 0x00FF;
    Int21(r);
}

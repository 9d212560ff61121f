#include "platform/dosclock.hpp"

#include "platform/dos/int21.hpp"

DosDate DosGetDate() {
    Registers r{};
    r.Ax = 0x2A00;
    Int21(r);
    return DosDate{r.Cx, uint8_t(r.Dx >> 8), uint8_t(r.Dx), uint8_t(r.Ax)};
}

DosTime DosGetTime() {
    Registers r{};
    r.Ax = 0x2C00;
    Int21(r);
    return DosTime{uint8_t(r.Cx >> 8), uint8_t(r.Cx), uint8_t(r.Dx >> 8), uint8_t(r.Dx)};
}

#include "platform/filehandle.hpp"

#include "platform/dos/int21.hpp"

namespace {
// Runs a handle service; on failure DOS gives its error code in AX.
uint16_t Call(Registers& r) {
    Int21(r);
    return r.Carry ? r.Ax : 0;
}

uint16_t OpenWith(uint16_t function, uint16_t cx, const char* name, uint16_t& handle) {
    Registers r{};
    r.Ax = function;
    r.Cx = cx;
    r.Dx = NearOffset(name);
    uint16_t error = Call(r);
    if (error == 0) handle = r.Ax;
    return error;
}
}  // namespace

uint16_t HandleOpen(const char* name, uint8_t access, uint16_t& handle) {
    return OpenWith(uint16_t(0x3D00 | access), 0, name, handle);
}

uint16_t HandleCreate(const char* name, uint16_t& handle) {
    return OpenWith(0x3C00, 0, name, handle);  // CX = 0: a normal file
}

uint16_t HandleCreateNew(const char* name, uint16_t& handle) {
    return OpenWith(0x5B00, 0, name, handle);
}

uint16_t HandleWrite(uint16_t handle, const char* chars, uint16_t count, uint16_t& written) {
    Registers r{};
    r.Ax = 0x4000;
    r.Bx = handle;
    r.Cx = count;
    r.Dx = NearOffset(chars);
    uint16_t error = Call(r);
    written = error == 0 ? r.Ax : 0;
    return error;
}

uint16_t HandleSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t& position) {
    Registers r{};
    r.Ax = uint16_t(0x4200 | origin);
    r.Bx = handle;
    r.Cx = uint16_t(offset >> 16);
    r.Dx = uint16_t(offset);
    uint16_t error = Call(r);
    position = error == 0 ? (uint32_t(r.Dx) << 16 | r.Ax) : 0;
    return error;
}

uint16_t HandleClose(uint16_t handle) {
    Registers r{};
    r.Ax = 0x3E00;
    r.Bx = handle;
    return Call(r);
}

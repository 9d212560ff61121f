// DOS's handle services for the host build: INT 21h functions 3Ch, 3Dh,
// 3Eh, 40h, 42h and 5Bh of the board's DOS over the test's folder, with the
// names and bytes copied into the board's memory, so names, handles,
// devices, read-only files, free space and DOS's error codes are the
// bench's.
//
// What stays here: each service costs a DOS call of simulated time; a test
// can make the n-th next use of a service give an error code, and the
// service then does nothing, except Close, which still gives the handle
// back (DOS releases it even when the last write-back failed); without a
// folder, every name is a path that is not found. The console handles 0 to
// 2 and the CON device are standard output for writes (which the tests
// capture) and take no seek or close.
//
// Not handled: reading (the program only writes its files), the disk
// schedules of the bench (a failure is injected instead).
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/board.hpp"
#include "platform/filehandle.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/stdstream.hpp"

namespace {

using namespace Host::Internal;
using Bench::DosFiles;
using Host::FileService;

constexpr uint16_t ConsoleHandles = 3;  // standard input, output and error

struct Injection {
    FileService Service;
    uint16_t Code;
    int UsesLeft;
};

DosFiles& Files() { return MachineBoard().Files; }
bool HasFolder = false;
std::vector<Injection> Injections;

bool IsConsole(uint16_t handle) { return handle < ConsoleHandles; }

// Counts a use of service against every failure waiting for it; the first
// that falls due gives its code.
bool InjectedFailure(FileService service, uint16_t& code) {
    bool failed = false;
    for (auto injection = Injections.begin(); injection != Injections.end();) {
        if (injection->Service == service && --injection->UsesLeft == 0) {
            if (!failed) code = injection->Code;
            failed = true;
            injection = Injections.erase(injection);
        } else {
            ++injection;
        }
    }
    return failed;
}

// The start every service that takes a name shares: the call's time, an
// injected failure, a missing folder.
bool NameServiceFails(FileService service, uint16_t& code) {
    DosService();
    if (InjectedFailure(service, code)) return true;
    code = DosErrorPathNotFound;
    return !HasFolder;
}

// An INT 21h function, its name or bytes at DS:DX in the transfer buffer:
// the error code when DOS sets the carry flag, else 0.
uint16_t Int21(Bench::Cpu& cpu) {
    Service(0x21, cpu);
    return cpu.Flag(Bench::Cpu::CarryFlag) ? cpu.Ax() : 0;
}

// A name function: the name goes with its terminating zero.
uint16_t NameCall(uint16_t ax, const char* name, uint16_t& handle) {
    const FarAddress at = Transfer(name, strlen(name) + 1);
    Bench::Cpu cpu = Registers(ax, 0, 0, at.Offset, at.Segment);
    const uint16_t error = Int21(cpu);
    if (!error) handle = cpu.Ax();
    return error;
}

}  // namespace

namespace Host::Internal {

void ResetFiles() {
    Files().Reset();
    Files().SetFolder(std::filesystem::path());
    Files().SetDiskFree(-1);
    HasFolder = false;
    Injections.clear();
}

}  // namespace Host::Internal

namespace Host {

void SetFileFolder(const std::string& folder) {
    Files().SetFolder(folder);
    HasFolder = !folder.empty();
}

void FailFileService(FileService service, uint16_t code, int nth) {
    Injections.push_back(Injection{service, code, nth < 1 ? 1 : nth});
}

void SetDiskFree(int64_t bytes) { Files().SetDiskFree(bytes < 0 ? -1 : bytes); }

int OpenHandles() { return Files().OpenFiles(); }

}  // namespace Host

uint16_t HandleOpen(const char* name, uint8_t access, uint16_t& handle) {
    uint16_t code;
    if (NameServiceFails(FileService::Open, code)) return code;
    return NameCall(uint16_t(0x3D00 | access), name, handle);
}

uint16_t HandleCreate(const char* name, uint16_t& handle) {
    uint16_t code;
    if (NameServiceFails(FileService::Create, code)) return code;
    return NameCall(0x3C00, name, handle);
}

uint16_t HandleCreateNew(const char* name, uint16_t& handle) {
    uint16_t code;
    if (NameServiceFails(FileService::CreateNew, code)) return code;
    return NameCall(0x5B00, name, handle);
}

uint16_t HandleWrite(uint16_t handle, const char* chars, uint16_t count, uint16_t& written) {
    written = 0;
    if (IsConsole(handle)) {
        StdWrite(chars, count);
        written = count;
        return 0;
    }
    DosService();
    uint16_t code;
    if (InjectedFailure(FileService::Write, code)) return code;
    if (Files().DeviceOf(handle) == DosFiles::Device::Console) {
        if (uint16_t error = Files().CheckAccess(handle, true)) return error;
        StdWrite(chars, count);
        written = count;
        return 0;
    }
    const FarAddress at = Transfer(chars, count);
    Bench::Cpu cpu = Registers(0x4000, handle, count, at.Offset, at.Segment);
    const uint16_t error = Int21(cpu);
    written = error == 0 ? cpu.Ax() : 0;  // as the DOS build gives it
    return error;
}

uint16_t HandleSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t& position) {
    DosService();
    position = 0;
    if (IsConsole(handle)) return 0;
    uint16_t code;
    if (InjectedFailure(FileService::Seek, code)) return code;
    Bench::Cpu cpu = Registers(uint16_t(0x4200 | origin), handle, uint16_t(offset >> 16), uint16_t(offset));
    const uint16_t error = Int21(cpu);
    if (!error) position = uint32_t(cpu.Dx()) << 16 | cpu.Ax();
    return error;
}

uint16_t HandleClose(uint16_t handle) {
    DosService();
    if (IsConsole(handle)) return 0;
    uint16_t code = 0;
    if (InjectedFailure(FileService::Close, code)) {
        Files().Release(handle);
        return code;
    }
    Bench::Cpu cpu = Registers(0x3E00, handle);
    return Int21(cpu);
}

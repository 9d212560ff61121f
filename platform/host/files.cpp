// DOS's handle services for the host build, on the bench's DOS file handles
// (Bench::DosFiles) over the test's folder: names, handles, read-only files,
// free space and DOS's error codes are the bench's.
//
// What stays here: each service costs a DOS call of simulated time; a test
// can make the n-th next use of a service give an error code, and the
// service then does nothing, except Close, which still gives the handle
// back (DOS releases it even when the last write-back failed); without a
// folder, every name is a path that is not found. The console handles 0 to
// 2 are standard output for writes and take no seek or close; a character
// device opened by its name (CON, NUL, ...) takes every byte: CON's go to
// standard output, the others' nowhere.
//
// Not handled: reading (the program only writes its files), the disk
// schedules of the bench (a failure is injected instead).
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/files.hpp"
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

DosFiles Files{std::filesystem::path()};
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

// Bytes for a character device: CON shows them, the others drop them.
uint16_t DeviceWrite(DosFiles::Device device, const char* chars, uint16_t count) {
    if (device == DosFiles::Device::Console) StdWrite(chars, count);
    return count;
}

}  // namespace

namespace Host::Internal {

void ResetFiles() {
    Files.Reset();
    Files.SetFolder(std::filesystem::path());
    Files.SetDiskFree(-1);
    HasFolder = false;
    Injections.clear();
}

DosFiles& MachineFiles() { return Files; }

}  // namespace Host::Internal

namespace Host {

void SetFileFolder(const std::string& folder) {
    Files.SetFolder(folder);
    HasFolder = !folder.empty();
}

void FailFileService(FileService service, uint16_t code, int nth) {
    Injections.push_back(Injection{service, code, nth < 1 ? 1 : nth});
}

void SetDiskFree(int64_t bytes) { Files.SetDiskFree(bytes < 0 ? -1 : bytes); }

int OpenHandles() { return Files.OpenFiles(); }

}  // namespace Host

uint16_t HandleOpen(const char* name, uint8_t access, uint16_t& handle) {
    uint16_t code;
    if (NameServiceFails(FileService::Open, code)) return code;
    return Files.Open(name, access, handle);
}

uint16_t HandleCreate(const char* name, uint16_t& handle) {
    uint16_t code;
    if (NameServiceFails(FileService::Create, code)) return code;
    return Files.Create(name, handle);
}

uint16_t HandleCreateNew(const char* name, uint16_t& handle) {
    uint16_t code;
    if (NameServiceFails(FileService::CreateNew, code)) return code;
    return Files.CreateNew(name, handle);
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
    DosFiles::Device device = Files.DeviceOf(handle);
    if (device == DosFiles::Device::File || device == DosFiles::Device::None) {
        return Files.Write(handle, reinterpret_cast<const uint8_t*>(chars), count, written);
    }
    if (uint16_t error = Files.CheckAccess(handle, true)) return error;
    written = DeviceWrite(device, chars, count);
    return 0;
}

uint16_t HandleSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t& position) {
    DosService();
    position = 0;
    if (IsConsole(handle)) return 0;
    uint16_t code;
    if (InjectedFailure(FileService::Seek, code)) return code;
    return Files.Seek(handle, origin, int32_t(offset), position);
}

uint16_t HandleClose(uint16_t handle) {
    DosService();
    if (IsConsole(handle)) return 0;
    uint16_t code = 0;
    if (InjectedFailure(FileService::Close, code)) {
        Files.Release(handle);
        return code;
    }
    return Files.Close(handle);
}

// DOS file handles on a host folder, the current drive and folder of the
// emulated DOS: INT 21h functions 3Ch, 3Dh, 3Eh, 3Fh (files), 40h (files),
// 42h and 5Bh, with DOS's error codes.
//
// Names: an optional "C:" (the only drive), components separated by '\' or
// '/', "." and ".." (which cannot leave the folder), each component cut to
// 8.3 as DOS cuts it. An existing host file or folder is found whatever the
// case of its name; a new file is created with the name as the program gives
// it. A host file without write permission is read-only (error 5 for writing,
// whoever runs the bench). Free space: with a limit, the drive fills up after
// that many more bytes; a write that does not fit writes what does and
// reports the shorter count, as DOS does. Cutting a file gives space back.
//
// The medium: a schedule (DiskSchedule) can take the disk out of the drive,
// write-protect it, fill it up for a while, or put another folder in as a
// new disk. While it is full a write that would grow a file writes nothing
// and reports 0 bytes, as on a disk with no cluster free; cutting a file
// gives space back all the same, and after the spell the free space is what
// it would have been without it (unlimited, or what is left of the limit).
// A call that
// then needs the disk gives ErrorCritical, and Critical says what DOS would
// tell its INT 24h handler: "drive not ready" for every call that reaches
// the disk while it is out (creating, opening, reading, writing, and
// closing a file that was written: DOS updates its directory entry then;
// moving the file pointer does not reach the disk), "write protect" for a
// create or a write on a protected disk (reads work), "invalid disk change"
// for a handle opened on a disk that is no longer in the drive. A close
// that raised one keeps its handle, for a retry; when the handler fails or
// ignores the error, DOS gives the handle up all the same (Release).
//
// Devices: DOS's reserved names CON, NUL, AUX, COM1-COM4, PRN, LPT1-LPT3
// and CLOCK$ name its character devices, whatever the case and whatever
// extension follows (NUL.CSV is NUL). As DOS 3.3 and later find them: a
// name without a folder part (C:NUL) or \DEV\NUL is the device without
// reaching the disk; in a path (SUB\NUL, \NUL) DOS walks the folders first,
// so the folders must exist (error 3 else, which makes "dir\NUL" a test for
// a folder) and a disk that is out gives "drive not ready"; a device name
// as a folder of the path is error 3. Opening or creating a device (3Ch,
// and 5Bh too: DOS does not refuse a device as an existing file) gives a
// handle on it, with the access asked for (creating: read and write);
// nothing is made in the host folder, and the handle never reaches the
// disk. What a device does with the bytes is Dos's.
//
// The drive is a jail: every host path a call reaches is opened beneath
// the drive's folder (openat2 with RESOLVE_BENEATH), so that a symbolic
// link inside it that leads out (to a file, a folder, or nowhere yet) is
// never followed out. Such a call is refused with the error a missing file
// (2) or folder (3) gives and one line on stderr; a link that stays inside
// works. Where the kernel has no openat2, every symbolic link is refused.
//
// Not handled: file attributes other than read-only, sharing modes, file
// times, wildcards (error 2), a device name on another drive (D:NUL is
// error 3 as any other name on D:).
#pragma once

#include <stdint.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/time.hpp"

namespace Bench {

// When the drive holds no disk, a write-protected one, a full one, or
// another one: windows [From, To) and moments of emulated time.
struct DiskSchedule {
    struct Window {
        Picoseconds From, To;
    };
    struct Swap {
        Picoseconds At;
        std::filesystem::path Folder;
    };
    std::vector<Window> Out, WriteProtected, Full;
    std::vector<Swap> Swaps;  // in the order of their moments
};

struct DosFiles {
    static constexpr uint16_t ErrorInvalidFunction = 0x01;
    static constexpr uint16_t ErrorFileNotFound = 0x02;
    static constexpr uint16_t ErrorPathNotFound = 0x03;
    static constexpr uint16_t ErrorTooManyOpen = 0x04;
    static constexpr uint16_t ErrorAccessDenied = 0x05;
    static constexpr uint16_t ErrorInvalidHandle = 0x06;
    static constexpr uint16_t ErrorInvalidAccess = 0x0C;
    static constexpr uint16_t ErrorFileExists = 0x50;
    static constexpr uint16_t ErrorFailedByHandler = 0x53;  // the INT 24h handler answered "fail"
    static constexpr uint16_t ErrorCritical = 0xFFFF;       // not DOS's: the call raised a critical error

    // Critical error codes (DI) and the disk areas (AH bits 1-2) of INT 24h.
    static constexpr uint8_t CriticalWriteProtect = 0x00;
    static constexpr uint8_t CriticalNotReady = 0x02;
    static constexpr uint8_t CriticalDiskChange = 0x0F;
    enum class Area : uint8_t { System = 0, Fat = 1, Directory = 2, Data = 3 };
    struct CriticalError {
        uint8_t Code = 0;
        bool Write = false;
        Area Where = Area::Data;
    };

    static constexpr int Handles = 20;         // the program's handle table
    static constexpr int FirstFileHandle = 5;  // 0-4 are the standard devices

    // What a handle is on. The standard handles 0-4 are console in, out,
    // error, AUX and PRN; Console is CON opened by its name (never
    // redirected); COM1-COM4 are Aux, LPT1-LPT3 Printer.
    enum class Device { None, ConsoleIn, ConsoleOut, ConsoleError, Aux, Printer, File, Console, Nul, Clock };

    explicit DosFiles(std::filesystem::path folder = ".", int64_t diskFree = -1, DiskSchedule schedule = {});
    void Reset();
    // The medium as the schedule has it at 'now'; a swap that is due puts
    // its folder in the drive as a new disk.
    void SetNow(Picoseconds now);
    CriticalError Critical;  // of the last call that gave ErrorCritical
    // The folder that is the disk and the free space (negative: unlimited),
    // from now on and after a Reset: for a user of the handles that changes
    // them between or during runs.
    void SetFolder(std::filesystem::path folder) { Folder_ = FirstFolder_ = std::move(folder); }
    void SetDiskFree(int64_t bytes) { DiskFree_ = DiskFreeAtStart_ = bytes; }

    struct Resolved {
        uint16_t Error = 0;
        std::filesystem::path Path;  // empty for a device
        std::string Beneath;         // Path below the drive's folder, in host names
        bool Exists = false;
        bool IsFolder = false;
        bool ReadOnly = false;  // of an existing file
        int64_t Size = 0;       // of an existing file
        Device IsDevice = Device::None;  // the device the name gives, if it gives one
        bool ReachesDisk = true;         // false: a device found without the disk
    };
    Resolved Resolve(const std::string& dosName) const;
    // For the tests: walk the drive as on a kernel without openat2, where
    // every symbolic link is refused.
    static void UseOpenat2(bool use);

    // Each gives 0 or a DOS error code.
    uint16_t Create(const std::string& name, uint16_t& handle);     // 3Ch
    uint16_t CreateNew(const std::string& name, uint16_t& handle);  // 5Bh
    uint16_t Open(const std::string& name, uint8_t access, uint16_t& handle);  // 3Dh
    uint16_t Close(uint16_t handle);                                 // 3Eh
    void Release(uint16_t handle);  // gives a handle up without reaching the disk
    uint16_t Read(uint16_t handle, uint8_t* bytes, uint16_t count, uint16_t& got);  // 3Fh, files
    uint16_t Write(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written);  // 40h, files
    uint16_t Seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);  // 42h

    Device DeviceOf(uint16_t handle) const;
    // 0, or the error a read (write) on the handle gives for its access:
    // DOS checks it for devices as for files.
    uint16_t CheckAccess(uint16_t handle, bool write) const;
    int OpenFiles() const;

private:
    struct OpenFile {
        int Fd = -1;         // -1 on a device
        uint8_t Access = 0;  // 0 read, 1 write, 2 both
        uint32_t Position = 0;
        uint32_t Disk = 0;     // the disk it was opened on
        bool Written = false;  // its directory entry changes at close
    };
    uint16_t CreateFile(const std::string& name, const Resolved& where, uint16_t& handle);
    // The host file beneath the drive's folder, opened with FLAGS; -1 when
    // it cannot be, with ESCAPED set when the path leads out of the folder.
    int OpenOnDrive(const std::string& beneath, int flags, bool& escaped) const;
    uint16_t OpenDevice(Device device, uint8_t access, uint16_t& handle);
    uint16_t FreeHandle(uint16_t& handle) const;
    // 0 when the call may reach the disk, else ErrorCritical with Critical set.
    uint16_t CheckDisk(bool write, Area area, int handle = -1);
    // The bytes a file may still grow by; negative: no limit.
    int64_t Room() const { return Full_ ? 0 : DiskFree_; }

    std::filesystem::path Folder_;
    std::filesystem::path FirstFolder_;
    DiskSchedule Schedule_;
    size_t SwapsDone_ = 0;
    uint32_t Disk_ = 0;
    bool NoDisk_ = false;
    bool WriteProtected_ = false;
    bool Full_ = false;  // in a window of DiskSchedule::Full
    int64_t DiskFreeAtStart_;
    int64_t DiskFree_;
    std::array<Device, Handles> Devices_{};
    std::array<OpenFile, Handles> Files_{};
};

}  // namespace Bench

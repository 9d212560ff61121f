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
// Not handled: file attributes other than read-only, sharing modes, file
// times, wildcards (error 2), devices by name (CON, NUL, ...).
#pragma once

#include <stdint.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Bench {

struct DosFiles {
    static constexpr uint16_t ErrorInvalidFunction = 0x01;
    static constexpr uint16_t ErrorFileNotFound = 0x02;
    static constexpr uint16_t ErrorPathNotFound = 0x03;
    static constexpr uint16_t ErrorTooManyOpen = 0x04;
    static constexpr uint16_t ErrorAccessDenied = 0x05;
    static constexpr uint16_t ErrorInvalidHandle = 0x06;
    static constexpr uint16_t ErrorInvalidAccess = 0x0C;
    static constexpr uint16_t ErrorFileExists = 0x50;

    static constexpr int Handles = 20;         // the program's handle table
    static constexpr int FirstFileHandle = 5;  // 0-4 are the standard devices

    // The standard handles 0-4 (console in, out, error, AUX, PRN).
    enum class Device { None, ConsoleIn, ConsoleOut, ConsoleError, Aux, Printer, File };

    explicit DosFiles(std::filesystem::path folder = ".", int64_t diskFree = -1);
    void Reset();

    struct Resolved {
        uint16_t Error = 0;
        std::filesystem::path Path;
        bool Exists = false;
        bool IsFolder = false;
    };
    Resolved Resolve(const std::string& dosName) const;

    // Each gives 0 or a DOS error code.
    uint16_t Create(const std::string& name, uint16_t& handle);     // 3Ch
    uint16_t CreateNew(const std::string& name, uint16_t& handle);  // 5Bh
    uint16_t Open(const std::string& name, uint8_t access, uint16_t& handle);  // 3Dh
    uint16_t Close(uint16_t handle);                                 // 3Eh
    uint16_t Read(uint16_t handle, uint8_t* bytes, uint16_t count, uint16_t& got);  // 3Fh, files
    uint16_t Write(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written);  // 40h, files
    uint16_t Seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);  // 42h

    Device DeviceOf(uint16_t handle) const;
    int OpenFiles() const;
    int64_t DiskFree() const { return DiskFree_; }

private:
    struct OpenFile {
        int Fd = -1;
        uint8_t Access = 0;  // 0 read, 1 write, 2 both
        uint32_t Position = 0;
    };
    uint16_t CreateFile(const Resolved& where, uint16_t& handle);
    uint16_t FreeHandle(uint16_t& handle) const;

    std::filesystem::path Folder_;
    int64_t DiskFreeAtStart_;
    int64_t DiskFree_;
    std::array<Device, Handles> Devices_{};
    std::array<OpenFile, Handles> Files_{};
};

}  // namespace Bench

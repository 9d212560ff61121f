// DOS's handle services on real files in the test's folder.
//
// Names are DOS names: a drive prefix is dropped (the folder is the current
// drive), '\' separates folders, and each part is matched to an existing
// entry without regard to case; a part that matches nothing is used as it
// is given, so a new file gets the name as the program spelled it. A name
// never leads out of the folder. Without a folder, every name is a path
// that is not found.
//
// Handles 0 to 2 are the console. Files get the lowest free handle from 5,
// as under DOS, up to its default of 20 handles per program.
//
// Failures: a test can make the n-th next use of a service give an error
// code; the service then does nothing, except Close, which still gives the
// handle back (DOS releases it even when the last write-back failed). A
// limit on the free disk space makes a write that would pass it short, with
// result 0, as DOS reports a full disk.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/filehandle.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/stdstream.hpp"

namespace {

using namespace Host::Internal;
using Host::FileService;

constexpr uint16_t ConsoleHandles = 3;  // standard input, output and error
constexpr uint16_t FirstFileHandle = 5;
constexpr uint16_t HandleLimit = 20;
constexpr int NoDescriptor = -1;

constexpr uint16_t DosErrorInvalidFunction = 0x01;
constexpr uint16_t DosErrorTooManyOpenFiles = 0x04;
constexpr uint16_t DosErrorInvalidAccess = 0x0C;

struct Injection {
    FileService Service;
    uint16_t Code;
    int UsesLeft;
};

std::string Folder;
std::vector<Injection> Injections;
int64_t DiskFree = -1;  // negative: unlimited
std::vector<int> Descriptors(HandleLimit, NoDescriptor);  // by handle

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

int DescriptorOf(uint16_t handle) {
    return handle < HandleLimit ? Descriptors[handle] : NoDescriptor;
}

// The entry of folder whose name equals part without regard to case: an
// exact match first, as the host may hold names that differ only in case.
std::string MatchEntry(const std::string& folder, const std::string& part) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return part;
    std::string found = part;
    bool exact = false;
    while (dirent* entry = readdir(directory)) {
        if (strcmp(entry->d_name, part.c_str()) == 0) {
            exact = true;
            found = part;
        } else if (!exact && strcasecmp(entry->d_name, part.c_str()) == 0) {
            found = entry->d_name;
        }
    }
    closedir(directory);
    return found;
}

bool IsWildcard(char ch) { return ch == '*' || ch == '?'; }

// The host path for a DOS name, or the DOS error code when the name cannot
// name a file.
uint16_t ResolveName(const char* name, std::string& path) {
    if (Folder.empty()) return DosErrorPathNotFound;
    std::string text = name;
    if (text.size() >= 2 && isalpha(uint8_t(text[0])) && text[1] == ':') text.erase(0, 2);
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= text.size(); ++i) {
        char ch = i < text.size() ? text[i] : '\\';
        if (ch != '\\' && ch != '/') {
            if (IsWildcard(ch) || uint8_t(ch) < 0x20) return DosErrorPathNotFound;
            part += ch;
            continue;
        }
        if (part == "..") {
            if (parts.empty()) return DosErrorPathNotFound;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    if (parts.empty() || text.back() == '\\' || text.back() == '/') {
        return DosErrorPathNotFound;
    }
    path = Folder;
    for (const std::string& each : parts) path += "/" + MatchEntry(path, each);
    return 0;
}

bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

uint16_t DosError(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        return IsFolder(path.substr(0, path.rfind('/'))) ? DosErrorFileNotFound
                                                        : DosErrorPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return DosErrorPathNotFound;
    case EEXIST:
        return DosErrorFileExists;
    case EMFILE:
    case ENFILE:
        return DosErrorTooManyOpenFiles;
    default:
        return DosErrorAccessDenied;
    }
}

// DOS's read-only attribute is the owner's write permission here, checked
// by hand: the tests may run with the rights to write any file.
bool IsReadOnly(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

int64_t FileSize(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : 0;
}

void GiveBackSpace(int64_t bytes) {
    if (DiskFree >= 0 && bytes > 0) DiskFree += bytes;
}

uint16_t OpenFile(const char* name, int flags, uint16_t& handle) {
    std::string path;
    if (uint16_t code = ResolveName(name, path); code != 0) return code;
    uint16_t free = FirstFileHandle;
    while (free < HandleLimit && Descriptors[free] != NoDescriptor) ++free;
    if (free == HandleLimit) return DosErrorTooManyOpenFiles;
    // A file that exists gives 50h to a CreateNew before anything else.
    bool writes = (flags & O_ACCMODE) != O_RDONLY;
    if (writes && (flags & O_EXCL) == 0 && IsReadOnly(path)) return DosErrorAccessDenied;
    struct stat before;
    int64_t sizeBefore = stat(path.c_str(), &before) == 0 ? int64_t(before.st_size) : 0;
    int descriptor = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (descriptor < 0) return DosError(errno, path);
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        return DosErrorAccessDenied;
    }
    if ((flags & O_TRUNC) != 0) GiveBackSpace(sizeBefore);
    Descriptors[free] = descriptor;
    handle = free;
    return 0;
}

// Cuts the file at the current position; what is cut is free space again.
uint16_t CutFile(int descriptor) {
    off_t position = lseek(descriptor, 0, SEEK_CUR);
    int64_t size = FileSize(descriptor);
    if (position < 0 || ftruncate(descriptor, position) != 0) return DosErrorAccessDenied;
    GiveBackSpace(size - int64_t(position));
    return 0;
}

}  // namespace

namespace Host::Internal {

void ResetFiles() {
    for (int& descriptor : Descriptors) {
        if (descriptor != NoDescriptor) close(descriptor);
        descriptor = NoDescriptor;
    }
    Folder.clear();
    Injections.clear();
    DiskFree = -1;
}

}  // namespace Host::Internal

namespace Host {

void SetFileFolder(const std::string& folder) { Folder = folder; }

void FailFileService(FileService service, uint16_t code, int nth) {
    Injections.push_back(Injection{service, code, nth < 1 ? 1 : nth});
}

void SetDiskFree(int64_t bytes) { DiskFree = bytes < 0 ? -1 : bytes; }

int OpenHandles() {
    int open = 0;
    for (int descriptor : Descriptors) open += descriptor != NoDescriptor;
    return open;
}

}  // namespace Host

uint16_t HandleOpen(const char* name, uint8_t access, uint16_t& handle) {
    DosService();
    uint16_t code;
    if (InjectedFailure(FileService::Open, code)) return code;
    static const int Flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if (access >= sizeof Flags / sizeof Flags[0]) return DosErrorInvalidAccess;
    return OpenFile(name, Flags[access], handle);
}

uint16_t HandleCreate(const char* name, uint16_t& handle) {
    DosService();
    uint16_t code;
    if (InjectedFailure(FileService::Create, code)) return code;
    return OpenFile(name, O_RDWR | O_CREAT | O_TRUNC, handle);
}

uint16_t HandleCreateNew(const char* name, uint16_t& handle) {
    DosService();
    uint16_t code;
    if (InjectedFailure(FileService::CreateNew, code)) return code;
    return OpenFile(name, O_RDWR | O_CREAT | O_EXCL, handle);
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
    int descriptor = DescriptorOf(handle);
    if (descriptor == NoDescriptor) return DosErrorInvalidHandle;
    if (count == 0) return CutFile(descriptor);
    int64_t size = FileSize(descriptor);
    int64_t position = int64_t(lseek(descriptor, 0, SEEK_CUR));
    size_t allowed = count;
    if (DiskFree >= 0 && position + count > size + DiskFree) {
        int64_t room = size + DiskFree - position;
        allowed = room > 0 ? size_t(room) : 0;
    }
    size_t done = 0;
    while (done < allowed) {
        ssize_t step = write(descriptor, chars + done, allowed - done);
        if (step < 0 && errno == EINTR) continue;
        if (step < 0 && errno == ENOSPC) break;
        if (step < 0) return DosErrorAccessDenied;  // opened for reading, above all
        done += size_t(step);
    }
    if (DiskFree >= 0) {
        int64_t grown = FileSize(descriptor) - size;
        if (grown > 0) DiskFree = grown < DiskFree ? DiskFree - grown : 0;
    }
    written = uint16_t(done);
    return 0;
}

uint16_t HandleSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t& position) {
    DosService();
    position = 0;
    if (IsConsole(handle)) return 0;
    uint16_t code;
    if (InjectedFailure(FileService::Seek, code)) return code;
    int descriptor = DescriptorOf(handle);
    if (descriptor == NoDescriptor) return DosErrorInvalidHandle;
    // DOS takes the offset as a signed number when it counts from the
    // current position or from the end.
    off_t distance = origin == SeekFromStart ? off_t(offset) : off_t(int32_t(offset));
    static const int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin >= sizeof Whence / sizeof Whence[0]) return DosErrorInvalidFunction;
    off_t result = lseek(descriptor, distance, Whence[origin]);
    if (result < 0) return DosErrorInvalidFunction;
    position = uint32_t(result);
    return 0;
}

uint16_t HandleClose(uint16_t handle) {
    DosService();
    if (IsConsole(handle)) return 0;
    uint16_t code = 0;
    bool failed = InjectedFailure(FileService::Close, code);
    int descriptor = DescriptorOf(handle);
    if (descriptor != NoDescriptor) {
        close(descriptor);
        Descriptors[handle] = NoDescriptor;
    }
    if (failed) return code;
    return descriptor == NoDescriptor ? DosErrorInvalidHandle : 0;
}

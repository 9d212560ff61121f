#include "bench/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Bench {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
    for (char& ch : text) ch = char(std::toupper(uint8_t(ch)));
    return text;
}

// DOS keeps at most 8 characters of the name and 3 of the extension.
std::string CutTo83(const std::string& component) {
    size_t dot = component.find('.');
    std::string base = component.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : component.substr(dot + 1);
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
    return ext.empty() ? base : base + "." + ext;
}

// Whether DOS can parse a path component as a name: a base of at least one
// character and at most one dot before the extension, and none of the
// characters that end a name in DOS's file name table (control codes, the
// blank, and . " / \ [ ] : | < > + = ; ,). A name that cannot be parsed is a
// path DOS cannot find: create (3Ch) and create-new (5Bh) have no other
// error code for it, and open (3Dh) gives the same.
bool ValidName(const std::string& component) {
    const size_t dot = component.find('.');
    if (dot == 0 || (dot != std::string::npos && component.find('.', dot + 1) != std::string::npos)) return false;
    for (char ch : component) {
        const uint8_t code = uint8_t(ch);
        if (code <= 0x20 || std::strchr("\"/\\[]:|<>+=;,", ch) != nullptr) return false;
    }
    return true;
}

// Whether the drive is walked with openat2 (Linux 5.6 and later); it is
// given up for good at the first ENOSYS.
bool WithOpenat2 = true;

// The mode of a file the program creates, before the umask.
constexpr mode_t NewFileMode = 0644;

// A descriptor closed when it goes out of scope.
class FdGuard {
public:
    explicit FdGuard(int fd) : Fd_(fd) {}
    ~FdGuard() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    FdGuard& operator=(FdGuard&& other) noexcept {
        if (this != &other) {
            if (Fd_ >= 0) ::close(Fd_);
            Fd_ = other.Release();
        }
        return *this;
    }
    int Get() const { return Fd_; }
    int Release() { return std::exchange(Fd_, -1); }

private:
    int Fd_;
};

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Whether FD is a symbolic link itself (as O_PATH | O_NOFOLLOW opens one).
bool IsLink(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISLNK(info.st_mode);
}

// Without openat2 no link can be followed safely: each component is
// opened on its own without following one, and a link is refused (ELOOP)
// wherever it points.
int OpenWithoutLinks(int root, const std::string& beneath, int flags) {
    FdGuard folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    for (size_t slash; (slash = beneath.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string part = beneath.substr(start, slash - start);
        FdGuard next(::openat(folder.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) return -1;
        if (IsLink(next.Get())) {
            errno = ELOOP;
            return -1;
        }
        folder = std::move(next);
    }
    const std::string last = beneath.substr(start);
    int fd = ::openat(folder.Get(), last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
    if (fd >= 0 && (flags & O_PATH) && IsLink(fd)) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

// BENEATH (host names, no "..", "" for the folder itself) opened below the
// folder ROOT; no link leads the walk out of it. ESCAPED tells a refusal
// (a link out, or any link without openat2) from a missing file.
int OpenBeneath(int root, const std::string& beneath, int flags, bool& escaped) {
    escaped = false;
    if (root < 0) return -1;
    const std::string path = beneath.empty() ? "." : beneath;
    int fd = -1;
    bool done = false;
    if (WithOpenat2) {
        open_how how{};
        how.flags = uint64_t(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? NewFileMode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        fd = int(::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how));
        done = fd >= 0 || errno != ENOSYS;
        if (!done) WithOpenat2 = false;
    }
    if (!done) fd = OpenWithoutLinks(root, path, flags);
    escaped = fd < 0 && (errno == EXDEV || errno == ELOOP);
    return fd;
}

// What BENEATH is, when it can be reached inside the folder ROOT.
struct Probe {
    bool Found = false;
    bool Escaped = false;
    struct stat Info {};
};
Probe ProbeBeneath(int root, const std::string& beneath) {
    Probe probe;
    FdGuard fd(OpenBeneath(root, beneath, O_PATH, probe.Escaped));
    probe.Found = fd.Get() >= 0 && fstat(fd.Get(), &probe.Info) == 0;
    return probe;
}

// The entry of the folder BENEATH whose name equals name but for case, if
// there is one (a link too, wherever it points).
std::optional<std::string> FindEntry(int root, const std::string& beneath, const std::string& name) {
    bool escaped;
    FdGuard folder(OpenBeneath(root, beneath, O_RDONLY | O_DIRECTORY, escaped));
    if (folder.Get() < 0) return std::nullopt;
    struct stat info;
    if (fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return name;
    DIR* listing = fdopendir(folder.Get());
    if (!listing) return std::nullopt;
    folder.Release();
    std::optional<std::string> found;
    const std::string wanted = Upper(name);
    while (const dirent* entry = readdir(listing)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != ".." && Upper(entryName) == wanted) {
            found = entryName;
            break;
        }
    }
    closedir(listing);
    return found;
}

// A DOS call refused because its name leads out of the drive's folder.
void SayLeadsOut(const std::string& dosName) {
    std::fprintf(stderr, "pcsim: %s leads out of the drive; refused\n", dosName.c_str());
}

// The device a path component names: DOS compares the name before the
// dot with its devices' names; the extension does not count.
DosFiles::Device DeviceNamed(const std::string& component) {
    using Device = DosFiles::Device;
    static const struct {
        const char* Name;
        Device Is;
    } devices[] = {
        {"CON", Device::Console}, {"NUL", Device::Nul},     {"AUX", Device::Aux},      {"COM1", Device::Aux},
        {"COM2", Device::Aux},    {"COM3", Device::Aux},    {"COM4", Device::Aux},     {"PRN", Device::Printer},
        {"LPT1", Device::Printer}, {"LPT2", Device::Printer}, {"LPT3", Device::Printer}, {"CLOCK$", Device::Clock},
    };
    std::string base = Upper(component.substr(0, component.find('.')));
    for (const auto& device : devices) {
        if (base == device.Name) return device.Is;
    }
    return Device::None;
}

int64_t FileSize(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? int64_t(info.st_size) : 0;
}

// A DOS file's length and position are 32-bit numbers: a file ends at
// 4 GiB - 1 at the most. A write that would take it further fails with
// "access denied", as DOS fails a write that would grow a file past what
// it can hold, and a host file that is already longer than that (which DOS
// could never have written) is not written at all, so that no position
// wraps round onto its first bytes and no cut shortens it.
constexpr int64_t DosLongestFile = 0xFFFFFFFF;

}  // namespace

DosFiles::DosFiles(fs::path folder, int64_t diskFree, DiskSchedule schedule)
    : Folder_(folder), FirstFolder_(std::move(folder)), Schedule_(std::move(schedule)), DiskFreeAtStart_(diskFree),
      DiskFree_(diskFree) {
    Reset();
}

void DosFiles::UseOpenat2(bool use) { WithOpenat2 = use; }

int DosFiles::OpenOnDrive(const std::string& beneath, int flags, bool& escaped) const {
    const FdGuard root(::open(Folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return OpenBeneath(root.Get(), beneath, flags, escaped);
}

void DosFiles::SetNow(Picoseconds now) {
    auto within = [now](const std::vector<DiskSchedule::Window>& windows) {
        return std::any_of(windows.begin(), windows.end(), [now](const auto& w) { return now >= w.From && now < w.To; });
    };
    NoDisk_ = within(Schedule_.Out);
    WriteProtected_ = within(Schedule_.WriteProtected);
    Full_ = within(Schedule_.Full);
    while (SwapsDone_ < Schedule_.Swaps.size() && Schedule_.Swaps[SwapsDone_].At <= now) {
        Folder_ = Schedule_.Swaps[SwapsDone_++].Folder;
        ++Disk_;
    }
}

uint16_t DosFiles::CheckDisk(bool write, Area area, int handle) {
    uint8_t code;
    if (NoDisk_) code = CriticalNotReady;
    else if (handle >= 0 && Files_[handle].Disk != Disk_) code = CriticalDiskChange;
    else if (write && WriteProtected_) code = CriticalWriteProtect;
    else return 0;
    Critical = CriticalError{code, write, area};
    return ErrorCritical;
}

void DosFiles::Reset() {
    for (auto& file : Files_) {
        if (file.Fd >= 0) ::close(file.Fd);
        file = OpenFile{};
    }
    Devices_.fill(Device::None);
    for (int h = 0; h < FirstFileHandle; ++h) Files_[h].Access = 2;
    Devices_[0] = Device::ConsoleIn;
    Devices_[1] = Device::ConsoleOut;
    Devices_[2] = Device::ConsoleError;
    Devices_[3] = Device::Aux;
    Devices_[4] = Device::Printer;
    DiskFree_ = DiskFreeAtStart_;
    Folder_ = FirstFolder_;
    SwapsDone_ = 0;
    Disk_ = 0;
    NoDisk_ = WriteProtected_ = Full_ = false;
}

DosFiles::Resolved DosFiles::Resolve(const std::string& dosName) const {
    Resolved result;
    std::string name = dosName;
    if (name.size() >= 2 && name[1] == ':') {
        if (std::toupper(uint8_t(name[0])) != 'C') {
            result.Error = ErrorPathNotFound;
            return result;
        }
        name = name.substr(2);
    }
    if (name.find_first_of("*?") != std::string::npos) {
        result.Error = ErrorFileNotFound;
        return result;
    }
    std::vector<std::string> parts;
    std::string part;
    for (char ch : name + "\\") {
        if (ch == '\\' || ch == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(ch);
        }
    }
    if (parts.empty() || name.back() == '\\' || name.back() == '/') {
        result.Error = ErrorPathNotFound;
        return result;
    }
    for (const std::string& component : parts) {
        if (component != "." && component != ".." && !ValidName(component)) {
            result.Error = ErrorPathNotFound;
            return result;
        }
    }
    // DOS looks for a device before the disk when the name has no folder
    // part, or is \DEV\name; otherwise it walks the path on the disk.
    const bool rooted = name[0] == '\\' || name[0] == '/';
    if ((!rooted && parts.size() == 1) || (rooted && parts.size() == 2 && Upper(parts[0]) == "DEV")) {
        result.IsDevice = DeviceNamed(parts.back());
        if (result.IsDevice != Device::None) {
            result.Exists = true;
            result.ReachesDisk = false;
            return result;
        }
    }
    // Every folder is walked beneath the drive's, by its host name, so that
    // no link inside it leads the walk out.
    const FdGuard root(::open(Folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> trail;
    auto trailPath = [&trail] {
        std::string path;
        for (const std::string& folder : trail) path = Joined(path, folder);
        return path;
    };
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == ".") continue;
        if (DeviceNamed(parts[i]) != Device::None) {  // a device is no folder
            result.Error = ErrorPathNotFound;
            return result;
        }
        if (parts[i] == "..") {
            if (trail.empty()) {
                result.Error = ErrorPathNotFound;
                return result;
            }
            trail.pop_back();
            continue;
        }
        auto found = FindEntry(root.Get(), trailPath(), CutTo83(parts[i]));
        if (!found) {
            result.Error = ErrorPathNotFound;
            return result;
        }
        trail.push_back(*found);
        const Probe folder = ProbeBeneath(root.Get(), trailPath());
        if (folder.Escaped) SayLeadsOut(dosName);
        if (!folder.Found || !S_ISDIR(folder.Info.st_mode)) {
            result.Error = ErrorPathNotFound;
            return result;
        }
    }
    std::string last = parts.back();
    if (last == "." || last == "..") {
        result.Error = ErrorAccessDenied;
        return result;
    }
    result.IsDevice = DeviceNamed(last);
    if (result.IsDevice != Device::None) {
        result.Exists = true;
        return result;
    }
    last = CutTo83(last);
    const std::string folder = trailPath();
    auto found = FindEntry(root.Get(), folder, last);
    result.Beneath = Joined(folder, found ? *found : last);
    result.Path = Folder_ / result.Beneath;
    if (!found) return result;
    // A link whose target is missing is a name without a file, as DOS
    // would see it; one that leads out is refused as a missing file.
    const Probe file = ProbeBeneath(root.Get(), result.Beneath);
    if (file.Escaped) {
        SayLeadsOut(dosName);
        result.Error = ErrorFileNotFound;
        return result;
    }
    result.Exists = file.Found;
    result.IsFolder = file.Found && S_ISDIR(file.Info.st_mode);
    result.ReadOnly = file.Found && (file.Info.st_mode & 0222) == 0;
    result.Size = file.Found ? int64_t(file.Info.st_size) : 0;
    return result;
}

uint16_t DosFiles::FreeHandle(uint16_t& handle) const {
    for (int h = 0; h < Handles; ++h) {
        if (Devices_[h] == Device::None) {
            handle = uint16_t(h);
            return 0;
        }
    }
    return ErrorTooManyOpen;
}

uint16_t DosFiles::CreateFile(const std::string& name, const Resolved& where, uint16_t& handle) {
    if (uint16_t critical = CheckDisk(true, Area::Directory)) return critical;
    if (where.IsFolder || (where.Exists && where.ReadOnly)) return ErrorAccessDenied;
    uint16_t h;
    if (uint16_t error = FreeHandle(h)) return error;
    // A link whose target is missing would create the target: refused
    // when that lies outside the drive.
    bool escaped;
    int fd = OpenOnDrive(where.Beneath, O_RDWR | O_CREAT | O_TRUNC, escaped);
    if (fd < 0 && escaped) SayLeadsOut(name);
    if (fd < 0) return escaped ? ErrorFileNotFound : ErrorAccessDenied;
    if (DiskFree_ >= 0 && where.Exists) DiskFree_ += where.Size;
    Devices_[h] = Device::File;
    Files_[h] = OpenFile{fd, 2, 0, Disk_, true};
    handle = h;
    return 0;
}

uint16_t DosFiles::OpenDevice(Device device, uint8_t access, uint16_t& handle) {
    uint16_t h;
    if (uint16_t error = FreeHandle(h)) return error;
    Devices_[h] = device;
    Files_[h] = OpenFile{-1, access, 0, Disk_, false};
    handle = h;
    return 0;
}

uint16_t DosFiles::Create(const std::string& name, uint16_t& handle) {
    Resolved where = Resolve(name);
    if (where.ReachesDisk) {
        if (uint16_t critical = CheckDisk(false, Area::Directory)) return critical;
    }
    if (where.Error) return where.Error;
    if (where.IsDevice != Device::None) return OpenDevice(where.IsDevice, 2, handle);
    return CreateFile(name, where, handle);
}

uint16_t DosFiles::CreateNew(const std::string& name, uint16_t& handle) {
    Resolved where = Resolve(name);
    if (where.ReachesDisk) {
        if (uint16_t critical = CheckDisk(false, Area::Directory)) return critical;
    }
    if (where.Error) return where.Error;
    // DOS opens a device here too: "exists" is refused for disk files only.
    if (where.IsDevice != Device::None) return OpenDevice(where.IsDevice, 2, handle);
    if (where.Exists) return ErrorFileExists;
    return CreateFile(name, where, handle);
}

uint16_t DosFiles::Open(const std::string& name, uint8_t access, uint16_t& handle) {
    uint8_t mode = access & 0x07;
    if (mode > 2) return ErrorInvalidAccess;
    Resolved where = Resolve(name);
    if (where.ReachesDisk) {
        if (uint16_t critical = CheckDisk(false, Area::Directory)) return critical;
    }
    if (where.Error) return where.Error;
    if (where.IsDevice != Device::None) return OpenDevice(where.IsDevice, mode, handle);
    if (!where.Exists) return ErrorFileNotFound;
    if (where.IsFolder) return ErrorAccessDenied;
    if (mode != 0 && where.ReadOnly) return ErrorAccessDenied;
    uint16_t h;
    if (uint16_t error = FreeHandle(h)) return error;
    bool escaped;
    int fd = OpenOnDrive(where.Beneath, mode == 0 ? O_RDONLY : O_RDWR, escaped);
    if (fd < 0 && escaped) SayLeadsOut(name);
    if (fd < 0) return escaped ? ErrorFileNotFound : ErrorAccessDenied;
    Devices_[h] = Device::File;
    Files_[h] = OpenFile{fd, mode, 0, Disk_, false};
    handle = h;
    return 0;
}

DosFiles::Device DosFiles::DeviceOf(uint16_t handle) const {
    return handle < Handles ? Devices_[handle] : Device::None;
}

uint16_t DosFiles::CheckAccess(uint16_t handle, bool write) const {
    if (DeviceOf(handle) == Device::None) return ErrorInvalidHandle;
    return Files_[handle].Access == (write ? 0 : 1) ? ErrorAccessDenied : 0;
}

int DosFiles::OpenFiles() const {
    return int(std::count(Devices_.begin(), Devices_.end(), Device::File));
}

uint16_t DosFiles::Close(uint16_t handle) {
    if (DeviceOf(handle) == Device::None) return ErrorInvalidHandle;
    if (Devices_[handle] == Device::File && Files_[handle].Written) {
        if (uint16_t critical = CheckDisk(true, Area::Directory, handle)) return critical;
    }
    Release(handle);
    return 0;
}

void DosFiles::Release(uint16_t handle) {
    if (handle >= Handles) return;
    if (Devices_[handle] == Device::File) ::close(Files_[handle].Fd);
    Files_[handle] = OpenFile{};
    Devices_[handle] = Device::None;
}

uint16_t DosFiles::Read(uint16_t handle, uint8_t* bytes, uint16_t count, uint16_t& got) {
    got = 0;
    if (DeviceOf(handle) != Device::File) return ErrorInvalidHandle;
    OpenFile& file = Files_[handle];
    if (file.Access == 1) return ErrorAccessDenied;
    if (uint16_t critical = CheckDisk(false, Area::Data, handle)) return critical;
    ssize_t n = ::pread(file.Fd, bytes, count, off_t(file.Position));
    if (n < 0) return ErrorAccessDenied;
    got = uint16_t(n);
    file.Position += got;
    return 0;
}

uint16_t DosFiles::Write(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
    written = 0;
    if (DeviceOf(handle) != Device::File) return ErrorInvalidHandle;
    OpenFile& file = Files_[handle];
    if (file.Access == 0) return ErrorAccessDenied;
    if (uint16_t critical = CheckDisk(true, Area::Data, handle)) return critical;
    int64_t size = FileSize(file.Fd);
    if (size > DosLongestFile || int64_t(file.Position) + count > DosLongestFile) return ErrorAccessDenied;
    file.Written = true;
    if (count == 0) {
        // A write of nothing cuts the file at the current position (or
        // extends it to there).
        int64_t growth = int64_t(file.Position) - size;
        if (Room() >= 0 && growth > Room()) return 0;
        if (::ftruncate(file.Fd, off_t(file.Position)) != 0) return ErrorAccessDenied;
        if (DiskFree_ >= 0) DiskFree_ -= growth;
        return 0;
    }
    // The file may grow by at most the free space: it can end no further
    // than size + free.
    uint16_t fits = count;
    const int64_t room = Room();
    if (room >= 0 && int64_t(file.Position) + count > size + room) {
        fits = uint16_t(std::clamp<int64_t>(size + room - int64_t(file.Position), 0, count));
    }
    ssize_t n = fits == 0 ? 0 : ::pwrite(file.Fd, bytes, fits, off_t(file.Position));
    if (n < 0) return ErrorAccessDenied;
    written = uint16_t(n);
    int64_t newSize = std::max<int64_t>(size, int64_t(file.Position) + written);
    if (DiskFree_ >= 0) DiskFree_ -= newSize - size;
    file.Position += written;
    return 0;
}

uint16_t DosFiles::Seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
    position = 0;
    if (DeviceOf(handle) == Device::None) return ErrorInvalidHandle;
    if (origin > 2) return ErrorInvalidFunction;
    if (Devices_[handle] != Device::File) return 0;  // devices have no position
    OpenFile& file = Files_[handle];
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(file.Position)
                                                 : std::min(FileSize(file.Fd), DosLongestFile);
    // DOS does not check for a position before the start: it wraps.
    file.Position = uint32_t(base + (origin == 0 ? int64_t(uint32_t(offset)) : int64_t(offset)));
    position = file.Position;
    return 0;
}

}  // namespace Bench

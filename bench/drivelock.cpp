#include "bench/drivelock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Bench {

DriveLock::~DriveLock() { Release(); }

void DriveLock::Release() {
    for (const Held& held : Held_) ::close(held.Fd);
    Held_.clear();
}

std::string ShownFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::string path = std::filesystem::absolute(folder, error).lexically_normal().string();
    if (error) return folder.string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string DriveLock::Take(const std::filesystem::path& folder) {
    const std::string shown = ShownFolder(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "the drive " + shown + " cannot be opened: " + std::strerror(errno);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        ::close(fd);
        return "the drive " + shown + " cannot be read: " + std::strerror(errno);
    }
    // Two locks of one process on one folder would shut each other out: a
    // folder that is the drive and a swapped-in disk too is locked once.
    const bool mine = std::any_of(Held_.begin(), Held_.end(), [&info](const Held& held) {
        return held.Device == info.st_dev && held.Inode == info.st_ino;
    });
    if (mine) {
        ::close(fd);
        return "";
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        if (reason != EWOULDBLOCK) return "the drive " + shown + " cannot be locked: " + std::strerror(reason);
        const pid_t holder = LockHolder(info.st_dev, info.st_ino);
        const std::string who = holder > 0 ? " (pid " + std::to_string(holder) + ")" : "";
        return "the drive " + shown + " is in use by another bench" + who + "; one bench a drive";
    }
    Held_.push_back({fd, info.st_dev, info.st_ino});
    return "";
}

pid_t LockHolder(dev_t device, ino_t inode) {
    // A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF",
    // the device's major and minor numbers in hex, the inode in decimal.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        pid_t pid = 0;
        if (!(fields >> number >> kind)) continue;
        if (kind == "->") continue;  // a waiter, listed under the holder
        if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> file)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long fileInode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &fileInode) != 3) continue;
        if (makedev(major, minor) == device && ino_t(fileInode) == inode) return pid;
    }
    return 0;
}

}  // namespace Bench

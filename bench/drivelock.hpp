// One drive, one bench: a bench holds the folders that are its drive (the
// --drive folder and every --swap-disk folder) for the whole run, so that a
// second bench on one of them is refused at its start instead of writing
// over the first one's files.
//
// The lock is flock() on a descriptor of the folder itself: no file is made
// in it (none that a DOS program could see), and the kernel lets it go when
// the bench ends in whatever way (an exit, a signal, a crash), so it is
// never stale.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Bench {

class DriveLock {
public:
    DriveLock() = default;
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    // Takes the folder's lock; a folder this lock holds already is fine.
    // Gives "" or what to tell of why not (another bench holds it, and
    // its process id when the kernel tells it).
    std::string Take(const std::filesystem::path& folder);
    // Gives every folder up.
    void Release();

private:
    struct Held {
        int Fd;
        dev_t Device;
        ino_t Inode;
    };
    std::vector<Held> Held_;
};

// The folder as the user reads it: absolute, without "." parts or a slash
// at its end (for the status line and the lock's refusal).
std::string ShownFolder(const std::filesystem::path& folder);

// The process that holds an flock() on the file DEVICE:INODE, as
// /proc/locks lists it, or 0 when none is listed.
pid_t LockHolder(dev_t device, ino_t inode);

}  // namespace Bench

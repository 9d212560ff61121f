#include "bench/outputs.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "bench/screenfile.hpp"

namespace Bench {

namespace fs = std::filesystem;

namespace {
bool IsDevice(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error) && !fs::is_regular_file(path, error);
}

// The path with links and ".." resolved, as far as it exists; empty when
// it cannot be.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::path() : resolved;
}

// Whether a file can be written there, found out without touching it: an
// existing one must be writable and no folder (a device such as /dev/null
// will do), a new one needs a writable folder.
bool Writable(const std::string& path) {
    std::error_code error;
    if (fs::exists(path, error)) return !fs::is_directory(path, error) && ::access(path.c_str(), W_OK) == 0;
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    return fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

// NNN.txt, NNN.attr, NNN.cursor (three digits or more) and final.*: what
// the snapshots of a run write in their folder.
bool IsSnapshotName(const std::string& name) {
    for (const char* kind : SnapshotFile::Extensions) {
        const std::string extension = kind;
        if (name.size() <= extension.size() || name.compare(name.size() - extension.size(), std::string::npos, extension) != 0) {
            continue;
        }
        const std::string stem = name.substr(0, name.size() - extension.size());
        if (stem == SnapshotFile::Final) return true;
        if (stem.size() >= 3 && std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isdigit(c); })) {
            return true;
        }
    }
    return false;
}

// "--report r.json", "--sensor COM1=capture:a.sr".
std::string Named(const RunFile& file) {
    return file.Option + (!file.Option.empty() && file.Option.back() == ':' ? "" : " ") + file.Path;
}

// The first of FILES that a snapshot in FOLDER would write over.
const RunFile* InSnapshots(const std::vector<RunFile>& files, const std::string& folder) {
    const fs::path where = Resolved(folder);
    for (const RunFile& file : files) {
        if (file.Path.empty() || IsDevice(file.Path) || !IsSnapshotName(fs::path(file.Path).filename())) continue;
        fs::path parent = fs::path(file.Path).parent_path();
        if (parent.empty()) parent = ".";
        if (Resolved(parent) == where) return &file;
    }
    return nullptr;
}

std::string CheckCollisions(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const RunFile& output = outputs[i];
        if (output.Path.empty()) continue;
        for (const RunFile& input : inputs) {
            if (!input.Path.empty() && SameFile(output.Path, input.Path)) {
                return Named(output) + ": that is " + Named(input) + ", which the run reads; write to another file";
            }
        }
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            if (!outputs[j].Path.empty() && SameFile(output.Path, outputs[j].Path)) {
                return Named(output) + " and " + Named(outputs[j]) + " are one file; give each its own";
            }
        }
    }
    return "";
}
}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (IsDevice(a) || IsDevice(b)) return false;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    // One of them is not there yet: the same name, once links and ".." are
    // resolved, is the same file.
    const fs::path first = Resolved(a);
    return !first.empty() && first == Resolved(b);
}

std::string CheckRunFiles(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs,
                          const std::string& snapshots) {
    for (const RunFile& output : outputs) {
        if (!output.Path.empty() && !Writable(output.Path)) return Named(output) + ": cannot write it";
    }
    std::string error = CheckCollisions(inputs, outputs);
    if (!error.empty() || snapshots.empty()) return error;
    std::vector<RunFile> all = inputs;
    all.insert(all.end(), outputs.begin(), outputs.end());
    if (const RunFile* file = InSnapshots(all, snapshots)) {
        return "--snapshots " + snapshots + ": a snapshot would be written over " + Named(*file) +
               "; give the snapshots another folder";
    }
    std::error_code ignored;
    fs::create_directory(snapshots, ignored);  // its parent must be there
    if (!fs::is_directory(snapshots, ignored)) return "--snapshots " + snapshots + ": cannot make that folder";
    return "";
}

}  // namespace Bench

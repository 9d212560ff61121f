// The files a run reads and writes, checked before the run starts: an
// output must never be written over an input (the program, a recording the
// sensor plays) or over another output, and snapshots must not be written
// over either; every output must be writable. Nothing is touched by the
// check: a file that is there keeps its content until the run writes it.
//
// Character devices (/dev/null, a terminal) are no files that could be
// lost: two outputs may both go to one. A file the run could not write
// whole is told at the end (OutputErrors): the bench then ends with the
// exit code of a bad use, whatever the program gave.
#pragma once

#include <string>
#include <vector>

namespace Bench {

struct RunFile {
    std::string Option;  // "--report", "the program", "--sensor COM1=capture:"
    std::string Path;    // empty: not given
};

// "" or one line: what collides with what (or cannot be written) and what
// to do. SNAPSHOTS, when given, is made if its parent folder exists.
std::string CheckRunFiles(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs,
                          const std::string& snapshots);

// Whether two paths name one regular file, the file there or not yet.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace Bench

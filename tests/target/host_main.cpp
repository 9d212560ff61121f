// The host build's start of a target test program: the program runs on a
// fresh simulated PC whose file folder is the current directory, and what
// it wrote on its standard output goes to the real one byte for byte.
//
// The DOS run of the same program appends a line "exit code N" to the
// output file (the batch file's ERRORLEVEL tests), so this one does too;
// a program that returns from ProgramMain ends with code 0, as the DOS start
// code ends it.
#include <stdio.h>

#include <string>

#include "platform/host/hostcontrol.hpp"

void ProgramMain();

namespace {

constexpr int StoppedCode = 124;  // the run was stopped, as at a time limit

void WriteOut(const std::string& text) { fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main() {
    Host::Reset();
    Host::SetFileFolder(".");
    int code;
    try {
        code = Host::RunProgram(ProgramMain);
    } catch (const Host::HostStop& stop) {
        WriteOut(Host::StdOut());
        fprintf(stderr, "stopped: %s\n", stop.Why.c_str());
        return StoppedCode;
    }
    if (code < 0) code = 0;
    WriteOut(Host::StdOut());
    WriteOut("exit code " + std::to_string(code) + "\r\n");
    return code;
}

// The standard streams as the console: output is captured for the tests and
// shown at the BIOS cursor; input comes from the lines that tests pushed.
//
// Standard output is never redirected here; as DOS's output to the console
// (function 40h), it acts on a waiting break before it writes anything, and
// expands tabs (the bench's DOS, dos.cpp). Line input is DOS's: it checks
// for a break first, keeps what fits, echoes what it kept as typing would
// and ends the echo with a line end. An Esc (27) in a pushed line is the key
// as DOS's line input takes it: what was typed before it is dropped, and the
// echo shows "\" and goes on at the start of the next row.
#include <stdint.h>

#include <deque>
#include <string>

#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/stdstream.hpp"

namespace {

using namespace Host::Internal;

constexpr char Esc = 27;

std::string Captured;
std::deque<std::string> InputLines;

void Show(const char* chars, size_t count) {
    Captured.append(chars, count);
    ConsoleWrite(chars, count);
}

}  // namespace

namespace Host::Internal {

void ResetStreams() {
    Captured.clear();
    InputLines.clear();
}

}  // namespace Host::Internal

namespace Host {

void PushInputLine(const std::string& line) { InputLines.push_back(line); }

std::string StdOut() { return Captured; }

void ClearStdOut() { Captured.clear(); }

}  // namespace Host

void StdWrite(const char* chars, uint16_t count) {
    DosService();
    if (count > 0) CheckForBreak();
    Show(chars, count);
}

void StdEndLine() { StdWrite("\r\n", 2); }

void StdFlush() {}

uint8_t StdReadLine(char* chars, uint8_t room) {
    DosService();
    CheckForBreak();
    if (InputLines.empty()) throw Host::HostStop{"input lines exhausted"};
    std::string line = InputLines.front();
    InputLines.pop_front();
    for (size_t esc = line.find(Esc); esc != std::string::npos; esc = line.find(Esc)) {
        Show(line.data(), esc);
        Show("\\\r\n", 3);
        line.erase(0, esc + 1);
    }
    uint8_t kept = uint8_t(line.size() < room ? line.size() : room);
    line.copy(chars, kept);
    Show(line.data(), kept);
    Show("\r\n", 2);
    return kept;
}

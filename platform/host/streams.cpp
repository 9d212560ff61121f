// The standard streams as the console: output is captured for the tests and
// shown at the BIOS cursor; input comes from the lines that tests pushed.
//
// Standard output is never redirected here; as DOS's output to the console
// (function 40h), it acts on a waiting break before it writes anything, and
// expands tabs (the bench's DOS, dos.cpp). Line input is the bench's DOS
// function 0Ah, as the DOS build calls it: the pushed line is typed for it
// with Enter, into a buffer in DOS's own data that keeps up to 254
// characters; it checks for a break first, echoes what it keeps (so an Esc
// drops what was typed before it and shows "\" and a line end), and the
// CR of Enter; a line feed follows, and the caller gets what fits in its
// room. The echo is captured as the output is.
#include <stdint.h>

#include <deque>
#include <string>

#include "bench/board.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/stdstream.hpp"

namespace {

using namespace Host::Internal;

// Function 0Ah's buffer: [room with the CR][count][text, CR]. It keeps at
// most 254 characters.
constexpr FarAddress LineBuffer{0x0000, 0x0090};
constexpr uint8_t MostTyped = 254;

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
    MachineBoard().TheDos.LineEcho = [](uint8_t ch) { Captured += char(ch); };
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
    const uint32_t buffer = LinearOf(LineBuffer);
    MemoryAt(buffer) = MostTyped + 1;
    MemoryAt(buffer + 1) = 0;
    TypedLineInput(line, LineBuffer);
    // The console echoes the CR of Enter but no line feed: move down a row.
    StdWrite("\n", 1);
    const uint8_t typed = MemoryAt(buffer + 1);
    const uint8_t kept = typed < room ? typed : room;
    for (uint8_t i = 0; i < kept; ++i) chars[i] = char(MemoryAt(buffer + 2 + i));
    return kept;
}

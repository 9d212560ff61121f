// Bench-only test program for Ctrl-C and Ctrl-Break (DOSBox delivers neither
// to INT 23h). Function 07h gives Ctrl-C as the character 3 and does not act
// on it; function 0Bh, polled while nothing else waits, acts on the next one:
// DOS calls INT 23h, the runtime ends the program through the exit
// procedures with code 255.
#include "platform/dosconsole.hpp"
#include "platform/exitproc.hpp"
#include "platform/stdstream.hpp"
#include "text/helpers.hpp"

void ProgramMain();

namespace {
ExitProcedure Previous;

void SayGoodbye() {
    StdWriteLine(Text255("exit procedure ran"));
    RegisterExitProcedure(Previous);
}
}  // namespace

void ProgramMain() {
    Previous = RegisteredExitProcedure();
    RegisterExitProcedure(SayGoodbye);
    StdWriteLine(Text255("read: ") + IntToText(DosReadCharacter()));
    StdWriteLine(Text255("polling"));
    while (DosInputStatus() == 0) {
    }
    StdWriteLine(Text255("a key came instead of a break: ") + IntToText(DosReadCharacter()));
}

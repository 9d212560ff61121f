// Test program for the runtime's way out: the exit procedures run latest
// first, each passing the chain on by registering its predecessor again, and
// a division by zero ends the program through the chain with code 200.
#include "platform/exitproc.hpp"
#include "platform/stdstream.hpp"

void ProgramMain();

namespace {
ExitProcedure BeforeFirst;
ExitProcedure BeforeSecond;

void FirstRegistered() {
    StdWriteLine(Text255("first registered, runs last"));
    RegisterExitProcedure(BeforeFirst);
}

void SecondRegistered() {
    StdWriteLine(Text255("second registered, runs first"));
    RegisterExitProcedure(BeforeSecond);
}

// A division the compiler cannot see through: the divisor is read at run
// time, and the quotient is kept.
volatile int32_t Divisor = 0;
volatile int32_t Quotient;
}  // namespace

void ProgramMain() {
    StdWriteLine(Text255("start"));
    BeforeFirst = RegisteredExitProcedure();
    RegisterExitProcedure(FirstRegistered);
    BeforeSecond = RegisteredExitProcedure();
    RegisterExitProcedure(SecondRegistered);
    StdWriteLine(Text255("dividing by zero"));
#if defined(PLATFORM_DOS)
    Quotient = 1000 / Divisor;
#else
    // The host has no divide-error vector to catch; the PC's runtime turns
    // the processor's divide error into exactly this call.
    (void)Divisor;
    Terminate(ExitCodeDivideError);
#endif
    StdWriteLine(Text255("not reached"));
}

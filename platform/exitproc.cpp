// The exit-procedure chain, the same in both builds; EndProgram is the
// platform's own way of ending the process.
#include "platform/exitproc.hpp"

[[noreturn]] void EndProgram(uint8_t code);

namespace {
ExitProcedure CurrentExitProcedure = nullptr;
}

ExitProcedure RegisteredExitProcedure() { return CurrentExitProcedure; }

void RegisterExitProcedure(ExitProcedure procedure) { CurrentExitProcedure = procedure; }

void Terminate(uint8_t code) {
    // Each procedure is unregistered before it runs, so one that fails to
    // pass the chain on ends it, and none can run twice.
    while (CurrentExitProcedure != nullptr) {
        ExitProcedure procedure = CurrentExitProcedure;
        CurrentExitProcedure = nullptr;
        procedure();
    }
    EndProgram(code);
}

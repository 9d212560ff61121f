// Exit procedures and the end of the program.
//
// One procedure is registered at a time; each new registration replaces the
// old one, so a module that registers keeps its predecessor and registers it
// again when it runs. Terminate takes the registered procedure, clears the
// registration and calls it, and repeats while a procedure is registered;
// then it ends the program with the exit code. The chain therefore runs the
// latest registration first. The runtime's own procedure (it gives back the
// divide-error vector) is registered before the program starts, so it runs
// last. Terminate runs on every way out: the normal end, Ctrl-C or
// Ctrl-Break (code 255) and a divide error (code 200).
#pragma once

#include <stdint.h>

using ExitProcedure = void (*)();

constexpr uint8_t ExitCodeBreak = 255;        // Ctrl-C or Ctrl-Break acted on by DOS
constexpr uint8_t ExitCodeDivideError = 200;  // division by zero or overflow

ExitProcedure RegisteredExitProcedure();
void RegisterExitProcedure(ExitProcedure procedure);

[[noreturn]] void Terminate(uint8_t code);

// The bench's DOS (Bench::Dos) for the host build, over the machine's memory
// and the bench's BIOS, keyboard buffer and file handles: DOS's key
// functions and its line input (keyboard.cpp, streams.cpp) and its console
// output routine run on it, so console output expands tabs to the next
// multiple of 8 as the bench's DOS does.
//
// Not handled here: what the platform functions make of the services (the
// files that define them); the rest of the bench's DOS, which the host
// build does not reach.
#include <stddef.h>

#include "bench/dos.hpp"
#include "platform/host/machine.hpp"

namespace Host::Internal {

Bench::Dos& MachineDos() {
    static Bench::Dos dos{MachineMemory(), MachineBios(), MachineKeyboard(), MachineFiles()};
    return dos;
}

void ConsoleWrite(const char* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) MachineDos().ConsoleWrite(uint8_t(chars[i]));
}

}  // namespace Host::Internal

// Host build of INTERRUPT_ENTRY: the handler is entered into the simulated
// machine's table of handlers, and its far address is the key of that entry.
#pragma once

FarAddress HostInterruptAddress(void (*handler)());

#define INTERRUPT_ENTRY(Entry, Handler)            \
    extern "C" void Handler();                     \
    inline FarAddress Entry() { return HostInterruptAddress(&Handler); }

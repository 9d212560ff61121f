// The program's entry, called by the runtime once it has started.
#include "app/program.hpp"

void ProgramMain() { RunApplication(); }

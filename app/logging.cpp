#include "app/logging.hpp"

#include "app/program.hpp"

void InitLogging() {}

void RunLogging() { ClearWorkArea(); }

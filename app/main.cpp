// The program's entry, called by the runtime once it has started. Returning
// ends the program with exit code 0 through the exit procedures.
void ProgramMain() {}

// Long-term logging: main-menu choice 5. Until it is built, InitLogging sets
// nothing up and RunLogging only clears the work area.
#pragma once

void InitLogging();
void RunLogging();

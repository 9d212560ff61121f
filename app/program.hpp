// The application: start-up, the main menu and its loop, and the end of the
// program on every way out.
#pragma once

void BuildMainMenu();  // MainMenu with its six items and their help lines

// The whole run: the subsystems' start in their fixed order, the main loop,
// the end with exit code 0 through the exit procedures. Never returns.
//
// Every way out (the normal end, the no-port exit, Ctrl-C or Ctrl-Break
// acted on by DOS, a run-time error) leaves the sensor's supply off and the
// screen blank in light grey with the cursor shown at the top left: the
// application's exit procedure does it, before the timer's gives the tick
// back. The serial port is touched only once a port is in use, so the
// no-port exit never writes it.
[[noreturn]] void RunApplication();

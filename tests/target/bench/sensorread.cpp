// Bench test program for the sensor link on COM1: the timer set-up, then
// one ReadSensor after another, each reading text on a line of its own,
// until a key is pressed (it is taken, and the program ends with code 0). A
// Ctrl-C or Ctrl-Break at the keyboard poll ends it through the exit
// procedures with code 255 instead.
#include "platform/dosconsole.hpp"
#include "platform/stdstream.hpp"
#include "sensor/link.hpp"
#include "timing/tick.hpp"

void ProgramMain();

void ProgramMain() {
    TimerInit();
    SensorPort = ComPortBase(1);
    SensorPowered = false;
    SensorWaitMs = 0;
    while (DosInputStatus() == 0) StdWriteLine(ReadSensor());
    DosReadCharacter();
    SensorPowerOff();
}

// Bench test program for the sensor link on COM1: the timer set-up, then
// one ReadSensor after another, each reading text on a line of its own,
// until Esc is pressed (it is taken, and the program ends with code 0).
// Other keys are taken and dropped between readings, so that a typist can
// keep the keyboard busy while the program reads. A Ctrl-C or Ctrl-Break at
// the keyboard poll ends it through the exit procedures with code 255.
#include "platform/dosconsole.hpp"
#include "platform/stdstream.hpp"
#include "sensor/link.hpp"
#include "timing/tick.hpp"

void ProgramMain();

namespace {
constexpr uint8_t EscKey = 27;

// Takes the keys that are waiting; true when one of them was Esc. An
// extended key's scan code, its second character, is taken as well.
bool EscTyped() {
    while (DosInputStatus() != 0) {
        const uint8_t key = DosReadCharacter();
        if (key == EscKey) return true;
        if (key == 0) DosReadCharacter();
    }
    return false;
}
}  // namespace

void ProgramMain() {
    TimerInit();
    SensorPort = ComPortBase(1);
    SensorPowered = false;
    SensorWaitMs = 0;
    while (!EscTyped()) StdWriteLine(ReadSensor());
    SensorPowerOff();
}

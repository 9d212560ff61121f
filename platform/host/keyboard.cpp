// The keyboard as DOS's character services see it: a type-ahead queue of
// characters, keys scheduled for later moments, and a waiting Ctrl-Break.
//
// A scheduled key joins the queue once simulated time has reached its
// moment; the queue is brought up to date whenever it is looked at, so no
// work is done on the way. A Ctrl-Break is not a character: like DOS's
// break flag it waits, whatever the queue holds, until a service that checks
// for a break takes it.
#include <stdint.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/dosconsole.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/interrupts.hpp"

namespace {

using namespace Host::Internal;

constexpr uint8_t BreakVector = 0x23;
constexpr uint8_t CtrlC = 3;
constexpr uint16_t ExtendedKeyBase = 256;

// An extended key's scan code is marked, so that a scan code that happens
// to be 3 is not taken for a Ctrl-C.
struct QueuedChar {
    uint8_t Char;
    bool ScanCode;
};

struct ScheduledKey {
    uint64_t At;
    uint16_t KeyCode;
    bool Break;
};

std::deque<QueuedChar> Queue;
std::vector<ScheduledKey> Later;  // in order of their moments
bool BreakWaiting = false;

void Enqueue(uint16_t keyCode) {
    if (keyCode < ExtendedKeyBase) {
        Queue.push_back(QueuedChar{uint8_t(keyCode), false});
    } else {
        Queue.push_back(QueuedChar{0, false});
        Queue.push_back(QueuedChar{uint8_t(keyCode - ExtendedKeyBase), true});
    }
}

void Schedule(ScheduledKey key) {
    // Behind every key of the same moment, so keys keep the order given.
    auto place = std::upper_bound(Later.begin(), Later.end(), key.At,
                                  [](uint64_t at, const ScheduledKey& other) { return at < other.At; });
    Later.insert(place, key);
}

void AdmitDueKeys() {
    uint64_t now = Host::NowMicroseconds();
    size_t due = 0;
    while (due < Later.size() && Later[due].At <= now) {
        if (Later[due].Break) {
            BreakWaiting = true;
        } else {
            Enqueue(Later[due].KeyCode);
        }
        ++due;
    }
    Later.erase(Later.begin(), Later.begin() + long(due));
}

bool CtrlCAtHead() { return !Queue.empty() && Queue.front().Char == CtrlC && !Queue.front().ScanCode; }

// DOS calls INT 23h as an interrupt; the handler may end the program. When
// it returns, DOS carries on with the service, checking again.
void RunBreakHandler() {
    FarAddress handler = VectorAt(BreakVector);
    if (!IsHandler(handler)) Terminate(ExitCodeBreak);
    CallAsInterrupt(handler);
}

}  // namespace

namespace Host::Internal {

void CheckForBreak() {
    AdmitDueKeys();
    while (BreakWaiting || CtrlCAtHead()) {
        if (BreakWaiting) {
            BreakWaiting = false;
        } else {
            Queue.pop_front();
        }
        RunBreakHandler();
        AdmitDueKeys();
    }
}

void ResetKeyboard() {
    Queue.clear();
    Later.clear();
    BreakWaiting = false;
}

}  // namespace Host::Internal

namespace Host {

void PushChar(uint8_t ch) { Enqueue(ch); }

void PushKey(uint16_t keyCode) { Enqueue(keyCode); }

void ScheduleKey(uint64_t atMicroseconds, uint16_t keyCode) {
    Schedule(ScheduledKey{atMicroseconds, keyCode, false});
}

void ScheduleCtrlBreak(uint64_t atMicroseconds) {
    Schedule(ScheduledKey{atMicroseconds, 0, true});
}

size_t KeysWaiting() {
    AdmitDueKeys();
    return Queue.size();
}

void PushCtrlBreak() { BreakWaiting = true; }

}  // namespace Host

uint8_t DosInputStatus() {
    DosService();
    CheckForBreak();
    return Queue.empty() ? 0x00 : 0xFF;
}

uint8_t DosReadCharacter() {
    DosService();
    for (;;) {
        AdmitDueKeys();
        if (!Queue.empty()) {
            uint8_t ch = Queue.front().Char;
            Queue.pop_front();
            return ch;
        }
        if (Later.empty()) throw Host::HostStop{"keys exhausted"};
        RunUntil(Later.front().At);
    }
}

void DosFlushInput() {
    DosService();
    AdmitDueKeys();
    Queue.clear();
}

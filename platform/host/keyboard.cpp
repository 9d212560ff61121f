// The keyboard as DOS's character services see it, for the host build: the
// board's BIOS type-ahead buffer (Bench::Keyboard) and the board's DOS
// (Bench::Dos) for functions 07h, 0Ah, 0Bh and 0Ch and their break checks, so a
// Ctrl-C, a Ctrl-Break and an extended key act as they do on the bench: the
// buffer holds 15 keys, a Ctrl-Break empties it and leaves the word 0000h,
// which a read that does not check takes as an extended key with scan code
// 0, and the break waits for the next function that checks.
//
// What stays here: keys scheduled for moments of simulated time, and keys
// beyond the buffer's room, which join it as the program takes keys (the
// bench's FeedKeys); the queue is brought up to date whenever it is looked
// at, so no work is done on the way. A read that waits lets simulated time
// run to the next scheduled key; without one, the run stops. DOS's call of
// the program's INT 23h, and its end of the program when the vector holds
// DOS's own handler. A line for function 0Ah is typed for it alone: the
// keys waiting for other reads are set aside meanwhile and kept.
#include <stdint.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "bench/board.hpp"
#include "bench/typing.hpp"
#include "platform/dosconsole.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/interrupts.hpp"

namespace {

using namespace Host::Internal;

constexpr uint8_t BreakVector = 0x23;
constexpr uint16_t ExtendedKeyBase = 256;

struct ScheduledKey {
    uint64_t At;
    Bench::Key Key;  // a key word, or Ctrl-Break
};

Bench::Keyboard& Buffer() { return MachineBoard().Keys; }
std::deque<Bench::Key> Typed;     // key words and breaks the buffer has no room for yet
std::vector<ScheduledKey> Later;  // in order of their moments

// A key code of the tests as a BIOS key word: a character with scan code 0,
// an extended key as 0 with its scan code.
Bench::Key KeyOf(uint16_t keyCode) {
    return Bench::Key::Of(keyCode < ExtendedKeyBase ? keyCode : uint16_t((keyCode - ExtendedKeyBase) << 8));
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
    while (due < Later.size() && Later[due].At <= now) Typed.push_back(Later[due++].Key);
    Later.erase(Later.begin(), Later.begin() + long(due));
    Bench::FeedKeys(Typed, Buffer());
}

// DOS calls INT 23h as an interrupt; the handler may end the program. When
// it returns, DOS carries on with the service, checking again.
void RunBreakHandler() {
    FarAddress handler = VectorAt(BreakVector);
    if (!IsHandler(handler)) Terminate(ExitCodeBreak);
    CallAsInterrupt(handler);
}

// Runs an INT 21h function on the bench's DOS until it is done: after a
// break, the program's INT 23h and the function again; while it waits for a
// key, simulated time runs to the next scheduled one. Gives AL.
uint8_t RunFunction(uint16_t ax, uint16_t dx, uint16_t ds = 0) {
    for (;;) {
        AdmitDueKeys();
        Bench::Cpu cpu = Registers(ax, 0, 0, dx, ds);
        Bench::ServiceResult result = Service(0x21, cpu);
        if (result.What == Bench::ServiceResult::Break) {
            RunBreakHandler();
        } else if (result.What == Bench::ServiceResult::Block) {
            if (Later.empty()) throw Host::HostStop{"keys exhausted"};
            RunUntil(Later.front().At);
        } else {
            return cpu.Al();
        }
    }
}

// Characters a key word stands for: two for an extended key.
size_t CharsOf(uint16_t word) {
    uint8_t ch = uint8_t(word);
    return ch == 0 || ch == 0xE0 ? 2 : 1;
}
size_t CharsOf(Bench::Key key) { return key.IsWord() ? CharsOf(key.Word) : 0; }

// The words in the BIOS buffer, taken out.
std::deque<uint16_t> TakeBuffered() {
    std::deque<uint16_t> words;
    for (uint16_t word = 0; Buffer().TheBios.TakeKeyWord(word);) words.push_back(word);
    return words;
}

// The keys waiting (in the buffer and held back), set aside while a line
// is typed and given back after it, also when the run stops in the line.
class KeysAside {
public:
    explicit KeysAside(std::deque<Bench::Key> lineKeys)
        : Buffered(TakeBuffered()), Held(std::exchange(Typed, std::move(lineKeys))) {}
    // Whatever joined while the line was typed comes after the keys set aside.
    ~KeysAside() {
        for (uint16_t joined : TakeBuffered()) Held.push_back(Bench::Key::Of(joined));
        Held.insert(Held.end(), Typed.begin(), Typed.end());
        for (uint16_t word : Buffered) Buffer().TheBios.PutKeyWord(word);
        Typed = std::move(Held);
        Bench::FeedKeys(Typed, Buffer());
    }
    KeysAside(const KeysAside&) = delete;
    KeysAside& operator=(const KeysAside&) = delete;

private:
    std::deque<uint16_t> Buffered;
    std::deque<Bench::Key> Held;
};

}  // namespace

namespace Host::Internal {

// The line's characters and Enter, typed into an empty buffer; more than it
// holds join it as the line input takes them.
void TypedLineInput(const std::string& line, FarAddress buffer) {
    std::deque<Bench::Key> keys;
    for (char ch : line) keys.push_back(Bench::Key::Of(uint8_t(ch)));
    keys.push_back(Bench::Key::Of('\r'));
    AdmitDueKeys();
    KeysAside aside{std::move(keys)};
    RunFunction(0x0A00, buffer.Offset, buffer.Segment);
}

// Function 0Bh acts on a waiting break as every checking function does,
// and changes nothing else.
void CheckForBreak() { RunFunction(0x0B00, 0); }

void ResetKeyboard() {
    Buffer().Reset();
    Typed.clear();
    Later.clear();
    MachineBoard().TheDos.Reset({});
    MachineBoard().TheDos.IdleAtKeyboard = [] {
        AdmitDueKeys();
        return false;
    };
}

}  // namespace Host::Internal

namespace Host {

void PushChar(uint8_t ch) { PushKey(ch); }

void PushKey(uint16_t keyCode) {
    Typed.push_back(KeyOf(keyCode));
    AdmitDueKeys();
}

void ScheduleKey(uint64_t atMicroseconds, uint16_t keyCode) {
    Schedule(ScheduledKey{atMicroseconds, KeyOf(keyCode)});
}

void ScheduleCtrlBreak(uint64_t atMicroseconds) {
    Schedule(ScheduledKey{atMicroseconds, Bench::Key::CtrlBreak()});
}

size_t KeysWaiting() {
    AdmitDueKeys();
    size_t chars = MachineBoard().TheDos.ScanPending() ? 1 : 0;
    for (uint16_t key : Buffer().TheBios.KeyWords()) chars += CharsOf(key);
    for (Bench::Key key : Typed) chars += CharsOf(key);
    return chars;
}

void PushCtrlBreak() {
    Typed.push_back(Bench::Key::CtrlBreak());
    AdmitDueKeys();
}

}  // namespace Host

uint8_t DosInputStatus() {
    DosService();
    return RunFunction(0x0B00, 0);
}

uint8_t DosReadCharacter() {
    DosService();
    return RunFunction(0x0700, 0);
}

void DosFlushInput() {
    DosService();
    RunFunction(0x0C06, 0x00FF);
}

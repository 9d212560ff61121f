#include "bench/typing.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "bench/screenfile.hpp"

namespace Bench {

namespace {
constexpr int Esc = 0x1B;
constexpr int EscWord = 0x011B;

// The BIOS key word of function key N (F1-F10).
constexpr int F(int n) { return (0x3A + n) << 8; }

// The BIOS key words of the plain ASCII keys that have their own scan codes,
// and the two control keys that every terminal sends and the bench takes.
int AsciiWord(int ch) {
    switch (ch) {
    case 0: return 0x0300;  // Ctrl-@: its scan code, never the 0000h word Ctrl-Break leaves
    case '\r':
    case '\n': return 0x1C0D;
    case '\t': return 0x0F09;
    case 8:
    case 127: return 0x0E08;
    case Esc: return EscWord;
    case 3: return Keyboard::CtrlCKey;
    case 0x1C: return Typed::Break;  // Ctrl-backslash
    case 0x1D: return Typed::Quit;   // Ctrl-]
    default: return ch;
    }
}

// Alt with a letter, a digit, '-' or '=': the PC's extended key, or 0.
int AltWord(int ch) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (ch >= 'a' && ch <= 'z') return letters[ch - 'a'] << 8;
    if (ch >= 'A' && ch <= 'Z') return letters[ch - 'A'] << 8;
    if (ch >= '1' && ch <= '9') return (0x78 + ch - '1') << 8;
    if (ch == '0') return 0x8100;
    if (ch == '-') return 0x8200;
    if (ch == '=') return 0x8300;
    return 0;
}

// The escape sequences of the usual terminals (xterm and its kin, VT100 and
// VT220, rxvt, the Linux console) for the PC's keys, by what follows the Esc.
struct Sequence {
    std::string_view After;
    int Key;
};
constexpr Sequence Sequences[] = {
    {"[A", 0x4800},  {"OA", 0x4800},  {"[B", 0x5000},  {"OB", 0x5000},  {"[C", 0x4D00},
    {"OC", 0x4D00},  {"[D", 0x4B00},  {"OD", 0x4B00},  {"[H", 0x4700},  {"OH", 0x4700},
    {"[1~", 0x4700}, {"[7~", 0x4700}, {"[F", 0x4F00},  {"OF", 0x4F00},  {"[4~", 0x4F00},
    {"[8~", 0x4F00}, {"[2~", 0x5200}, {"[3~", 0x5300}, {"[5~", 0x4900}, {"[6~", 0x5100},
    {"OM", 0x1C0D},  {"OP", F(1)},    {"OQ", F(2)},    {"OR", F(3)},    {"OS", F(4)},
    {"[11~", F(1)},  {"[12~", F(2)},  {"[13~", F(3)},  {"[14~", F(4)},  {"[15~", F(5)},
    {"[17~", F(6)},  {"[18~", F(7)},  {"[19~", F(8)},  {"[20~", F(9)},  {"[21~", F(10)},
    {"[[A", F(1)},   {"[[B", F(2)},   {"[[C", F(3)},   {"[[D", F(4)},   {"[[E", F(5)},
    {"[23~", Typed::Break},           {"[24~", Typed::Quit},
};

bool FinalByte(int code) { return code >= 0x40 && code <= 0x7E; }

// The codes of the escape sequence that starts with the Esc at the front,
// the Esc counted: 0 while it is not complete yet, -1 when what follows the
// Esc is no sequence.
long SequenceLength(const std::deque<int>& typed) {
    if (typed[1] == 'O') return typed.size() < 3 ? 0 : FinalByte(typed[2]) ? 3 : -1;
    if (typed[1] != '[') return -1;
    if (typed.size() > 2 && typed[2] == '[') {  // the Linux console's F1-F5
        return typed.size() < 4 ? 0 : typed[3] >= 'A' && typed[3] <= 'E' ? 4 : -1;
    }
    for (size_t i = 2; i < typed.size(); ++i) {
        if (FinalByte(typed[i])) return long(i + 1);
        if (typed[i] < 0x20 || typed[i] > 0x3F) return -1;  // neither a parameter nor an intermediate byte
    }
    return 0;
}

// One step of the translation: how many codes it takes from the front (0:
// they are not complete yet) and the key it gives (0: refused).
struct Step {
    size_t Used;
    int Key;
};

Step EscStep(const std::deque<int>& typed, bool burstOver) {
    if (typed.size() == 1) return {1, EscWord};
    const long length = SequenceLength(typed);
    if (length > 0) {
        std::string after;
        for (long i = 1; i < length; ++i) after += char(typed[size_t(i)]);
        const auto known = std::find_if(std::begin(Sequences), std::end(Sequences),
                                        [&](const Sequence& s) { return s.After == after; });
        return {size_t(length), known == std::end(Sequences) ? 0 : known->Key};
    }
    if (length == 0 && !burstOver) return {0, 0};
    if (int alt = AltWord(typed[1])) return {2, alt};
    return {1, EscWord};
}

// The code page 437 character of a UTF-8 sequence, or 0.
Step CodePageStep(const std::string& utf8, size_t used) { return {used, Cp437Of(utf8)}; }

// A byte taken as the Latin-1 character of its value.
Step Latin1Step(int byte) { return CodePageStep({char(0xC0 | byte >> 6), char(0x80 | (byte & 0x3F))}, 1); }

// The lead bytes of well-formed UTF-8: its sequence's length and the range
// of the byte after it (the later ones take 80h-BFh); this keeps out
// overlong forms, surrogates and code points beyond 10FFFFh.
struct Lead {
    int First, Last;
    size_t Length;
    int SecondLow, SecondHigh;
};
constexpr Lead Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

Step ByteStep(const std::deque<int>& typed, bool burstOver) {
    const int code = typed.front();
    const auto lead = std::find_if(std::begin(Leads), std::end(Leads),
                                   [code](const Lead& l) { return code >= l.First && code <= l.Last; });
    if (lead == std::end(Leads)) return Latin1Step(code);
    std::string utf8(1, char(code));
    for (size_t i = 1; i < lead->Length; ++i) {
        if (i >= typed.size()) return burstOver ? Latin1Step(code) : Step{0, 0};
        const int low = i == 1 ? lead->SecondLow : 0x80, high = i == 1 ? lead->SecondHigh : 0xBF;
        if (typed[i] < low || typed[i] > high) return Latin1Step(code);
        utf8 += char(typed[i]);
    }
    return CodePageStep(utf8, lead->Length);
}

Step NextStep(const std::deque<int>& typed, bool burstOver) {
    const int code = typed.front();
    if (code == Typed::Break || code == Typed::Quit) return {1, code};
    if (code >= Typed::WordFlag) return {1, code & 0xFFFF};
    if (code == Esc) return EscStep(typed, burstOver);
    if (code < 0x80) return {1, AsciiWord(code)};
    return ByteStep(typed, burstOver);
}

}  // namespace

int TranslateTyped(std::deque<int>& typed, std::deque<int>& keys, bool burstOver) {
    int refused = 0;
    while (!typed.empty()) {
        const Step step = NextStep(typed, burstOver);
        if (step.Used == 0) break;  // the rest of it comes later
        typed.erase(typed.begin(), typed.begin() + long(step.Used));
        if (step.Key != 0) {
            keys.push_back(step.Key);
        } else {
            ++refused;
        }
    }
    return refused;
}

void FeedKeys(std::deque<int>& keys, Keyboard& keyboard) {
    while (!keys.empty() && keys.front() != Typed::Quit) {
        if (keys.front() == Typed::Break) {
            keyboard.PressCtrlBreak();
        } else if (!keyboard.Push(uint16_t(keys.front()))) {
            return;
        }
        keys.pop_front();
    }
}

}  // namespace Bench

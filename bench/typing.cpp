#include "bench/typing.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "bench/screenfile.hpp"

namespace Bench {

namespace {
constexpr uint8_t Esc = 0x1B;
constexpr Key EscKey = Key::Of(0x011B), Enter = Key::Of(0x1C0D);
constexpr Key Up = Key::Of(0x4800), Down = Key::Of(0x5000), Right = Key::Of(0x4D00), Left = Key::Of(0x4B00),
              Home = Key::Of(0x4700), End = Key::Of(0x4F00), Ins = Key::Of(0x5200), Del = Key::Of(0x5300),
              PgUp = Key::Of(0x4900), PgDn = Key::Of(0x5100);

// Function key N (F1-F10).
constexpr Key F(int n) { return Key::Of(uint16_t((0x3A + n) << 8)); }

// The keys of the plain ASCII characters: their own scan codes where they
// have one, and the two control keys that every terminal sends and the
// bench takes.
Key AsciiKey(uint8_t ch) {
    switch (ch) {
    case 0: return Key::Of(0x0300);  // Ctrl-@: its scan code, never the 0000h word Ctrl-Break leaves
    case '\r':
    case '\n': return Enter;
    case '\t': return Key::Of(0x0F09);
    case 8:
    case 127: return Key::Of(0x0E08);
    case Esc: return EscKey;
    case 3: return Key::Of(Keyboard::CtrlCKey);
    case 0x1C: return Key::CtrlBreak();  // Ctrl-backslash
    case 0x1D: return Key::Quit();       // Ctrl-]
    default: return Key::Of(ch);
    }
}

// Alt with a letter, a digit, '-' or '=': the PC's extended key, if there is one.
std::optional<Key> AltKey(const TerminalCode& code) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    const auto scan = [](int scanCode) { return Key::Of(uint16_t(scanCode << 8)); };
    const int ch = code.Byte;
    if (code.IsByteIn('a', 'z')) return scan(letters[ch - 'a']);
    if (code.IsByteIn('A', 'Z')) return scan(letters[ch - 'A']);
    if (code.IsByteIn('1', '9')) return scan(0x78 + ch - '1');
    if (code.Is('0')) return scan(0x81);
    if (code.Is('-')) return scan(0x82);
    if (code.Is('=')) return scan(0x83);
    return std::nullopt;
}

// The escape sequences of the usual terminals (xterm and its kin, VT100 and
// VT220, rxvt, the Linux console) for the PC's keys, by what follows the Esc.
struct Sequence {
    std::string_view After;
    Key Gives;
};
constexpr Sequence Sequences[] = {
    {"[A", Up},     {"OA", Up},     {"[B", Down},   {"OB", Down},   {"[C", Right},
    {"OC", Right},  {"[D", Left},   {"OD", Left},   {"[H", Home},   {"OH", Home},
    {"[1~", Home},  {"[7~", Home},  {"[F", End},    {"OF", End},    {"[4~", End},
    {"[8~", End},   {"[2~", Ins},   {"[3~", Del},   {"[5~", PgUp},  {"[6~", PgDn},
    {"OM", Enter},  {"OP", F(1)},   {"OQ", F(2)},   {"OR", F(3)},   {"OS", F(4)},
    {"[11~", F(1)}, {"[12~", F(2)}, {"[13~", F(3)}, {"[14~", F(4)}, {"[15~", F(5)},
    {"[17~", F(6)}, {"[18~", F(7)}, {"[19~", F(8)}, {"[20~", F(9)}, {"[21~", F(10)},
    {"[[A", F(1)},  {"[[B", F(2)},  {"[[C", F(3)},  {"[[D", F(4)},  {"[[E", F(5)},
    {"[23~", Key::CtrlBreak()},     {"[24~", Key::Quit()},
};

bool FinalByte(const TerminalCode& code) { return code.IsByteIn(0x40, 0x7E); }

// The codes of the escape sequence that starts with the Esc at the front,
// the Esc counted: 0 while it is not complete yet, -1 when what follows the
// Esc is no sequence.
long SequenceLength(const std::deque<TerminalCode>& typed) {
    if (typed[1].Is('O')) return typed.size() < 3 ? 0 : FinalByte(typed[2]) ? 3 : -1;
    if (!typed[1].Is('[')) return -1;
    if (typed.size() > 2 && typed[2].Is('[')) {  // the Linux console's F1-F5
        return typed.size() < 4 ? 0 : typed[3].IsByteIn('A', 'E') ? 4 : -1;
    }
    for (size_t i = 2; i < typed.size(); ++i) {
        if (FinalByte(typed[i])) return long(i + 1);
        if (!typed[i].IsByteIn(0x20, 0x3F)) return -1;  // neither a parameter nor an intermediate byte
    }
    return 0;
}

// One step of the translation: how many codes it takes from the front (0:
// they are not complete yet) and the key it gives (none: refused).
struct Step {
    size_t Used;
    std::optional<Key> Gives;
};

Step EscStep(const std::deque<TerminalCode>& typed, bool burstOver) {
    if (typed.size() == 1) return {1, EscKey};
    const long length = SequenceLength(typed);
    if (length > 0) {
        std::string after;  // bytes all of them, as SequenceLength saw
        for (long i = 1; i < length; ++i) after += char(typed[size_t(i)].Byte);
        const auto known = std::find_if(std::begin(Sequences), std::end(Sequences),
                                        [&](const Sequence& s) { return s.After == after; });
        if (known == std::end(Sequences)) return {size_t(length), std::nullopt};
        return {size_t(length), known->Gives};
    }
    if (length == 0 && !burstOver) return {0, std::nullopt};
    if (const std::optional<Key> alt = AltKey(typed[1])) return {2, alt};
    return {1, EscKey};
}

// The code page 437 character of a UTF-8 sequence, if there is one.
Step CodePageStep(const std::string& utf8, size_t used) {
    const int ch = Cp437Of(utf8);
    if (ch == 0) return {used, std::nullopt};
    return {used, Key::Of(uint16_t(ch))};
}

// A byte taken as the Latin-1 character of its value.
Step Latin1Step(uint8_t byte) { return CodePageStep({char(0xC0 | byte >> 6), char(0x80 | (byte & 0x3F))}, 1); }

// The lead bytes of well-formed UTF-8: its sequence's length and the range
// of the byte after it (the later ones take 80h-BFh); this keeps out
// overlong forms, surrogates and code points beyond 10FFFFh.
struct Lead {
    uint8_t First, Last;
    size_t Length;
    uint8_t SecondLow, SecondHigh;
};
constexpr Lead Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

Step ByteStep(const std::deque<TerminalCode>& typed, bool burstOver) {
    const uint8_t byte = typed.front().Byte;
    const auto lead = std::find_if(std::begin(Leads), std::end(Leads),
                                   [byte](const Lead& l) { return byte >= l.First && byte <= l.Last; });
    if (lead == std::end(Leads)) return Latin1Step(byte);
    std::string utf8(1, char(byte));
    for (size_t i = 1; i < lead->Length; ++i) {
        if (i >= typed.size()) return burstOver ? Latin1Step(byte) : Step{0, std::nullopt};
        const uint8_t low = i == 1 ? lead->SecondLow : 0x80, high = i == 1 ? lead->SecondHigh : 0xBF;
        if (!typed[i].IsByteIn(low, high)) return Latin1Step(byte);
        utf8 += char(typed[i].Byte);
    }
    return CodePageStep(utf8, lead->Length);
}

Step NextStep(const std::deque<TerminalCode>& typed, bool burstOver) {
    const TerminalCode& code = typed.front();
    if (code.Known) return {1, code.TheKey};
    if (code.Is(Esc)) return EscStep(typed, burstOver);
    if (code.Byte < 0x80) return {1, AsciiKey(code.Byte)};
    return ByteStep(typed, burstOver);
}

}  // namespace

int TranslateTyped(std::deque<TerminalCode>& typed, std::deque<Key>& keys, bool burstOver) {
    int refused = 0;
    while (!typed.empty()) {
        const Step step = NextStep(typed, burstOver);
        if (step.Used == 0) break;  // the rest of it comes later
        typed.erase(typed.begin(), typed.begin() + long(step.Used));
        if (step.Gives) {
            keys.push_back(*step.Gives);
        } else {
            ++refused;
        }
    }
    return refused;
}

void FeedKeys(std::deque<Key>& keys, Keyboard& keyboard) {
    while (!keys.empty() && keys.front() != Key::Quit()) {
        if (keys.front() == Key::CtrlBreak()) {
            keyboard.PressCtrlBreak();
        } else if (!keyboard.Push(keys.front().Word)) {
            return;
        }
        keys.pop_front();
    }
}

}  // namespace Bench

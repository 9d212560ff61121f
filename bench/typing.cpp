#include "bench/typing.hpp"

#include <string>

#include "bench/screenfile.hpp"

namespace Bench {

namespace {
constexpr int Esc = 0x1B;

// The BIOS key words of the plain ASCII keys that have their own scan codes.
int AsciiWord(int ch) {
    switch (ch) {
    case '\r':
    case '\n': return 0x1C0D;
    case '\t': return 0x0F09;
    case 8:
    case 127: return 0x0E08;
    case Esc: return 0x011B;
    case 3: return Keyboard::CtrlCKey;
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

}  // namespace

void TranslateTyped(std::deque<int>& typed, std::deque<int>& keys) {
    while (!typed.empty()) {
        const int code = typed.front();
        if (code == Typed::Break || code >= Typed::WordFlag) {
            keys.push_back(code == Typed::Break ? code : code & 0xFFFF);
            typed.pop_front();
        } else if (code == Esc && typed.size() > 1 && typed[1] < 0x80 && typed[1] != Esc) {
            if (int alt = AltWord(typed[1])) keys.push_back(alt);
            typed.erase(typed.begin(), typed.begin() + 2);
        } else if (code < 0x80) {
            keys.push_back(AsciiWord(code));
            typed.pop_front();
        } else {
            const size_t length = Utf8Length(code);
            if (typed.size() < length) return;  // the rest of it comes later
            std::string utf8;
            for (size_t i = 0; i < length; ++i) utf8 += char(typed[i]);
            typed.erase(typed.begin(), typed.begin() + long(length));
            if (int ch = Cp437Of(utf8)) keys.push_back(ch);
        }
    }
}

void FeedKeys(std::deque<int>& keys, Keyboard& keyboard) {
    while (!keys.empty()) {
        if (keys.front() == Typed::Break) {
            keyboard.PressCtrlBreak();
        } else if (!keyboard.Push(uint16_t(keys.front()))) {
            return;
        }
        keys.pop_front();
    }
}

}  // namespace Bench

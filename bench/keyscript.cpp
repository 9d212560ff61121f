#include "bench/keyscript.hpp"

#include <cctype>
#include <cstdlib>

#include "bench/screenfile.hpp"

namespace Bench {

namespace {

struct NamedKey {
    const char* Name;
    uint16_t Word;
};

constexpr NamedKey NamedKeys[] = {
    {"enter", 0x1C0D},     {"esc", 0x011B},   {"tab", 0x0F09},  {"backspace", 0x0E08},
    {"space", 0x3920},     {"up", 0x4800},    {"down", 0x5000}, {"left", 0x4B00},
    {"right", 0x4D00},     {"home", 0x4700},  {"end", 0x4F00},  {"pgup", 0x4900},
    {"pgdn", 0x5100},      {"ins", 0x5200},   {"del", 0x5300},  {"f1", 0x3B00},
    {"f2", 0x3C00},        {"f3", 0x3D00},    {"f4", 0x3E00},   {"f5", 0x3F00},
    {"f6", 0x4000},        {"f7", 0x4100},    {"f8", 0x4200},   {"f9", 0x4300},
    {"f10", 0x4400},       {"ctrl-c", Keyboard::CtrlCKey},
};

std::string Lower(std::string text) {
    for (char& ch : text) ch = char(std::tolower(uint8_t(ch)));
    return text;
}

// Reads a quoted text starting at script[at] == '\''; gives false when the
// closing quote is missing.
bool ReadQuoted(const std::string& script, size_t& at, std::string& text) {
    text.clear();
    for (++at; at < script.size(); ++at) {
        if (script[at] == '\'') {
            if (at + 1 < script.size() && script[at + 1] == '\'') {
                text.push_back('\'');
                ++at;
                continue;
            }
            ++at;
            return true;
        }
        text.push_back(script[at]);
    }
    return false;
}

// A quoted text's characters as the PC's keyboard types them: UTF-8 beyond
// ASCII as its code page 437 character, one key each, so that a letter is
// never typed as two bytes (which an 8.3 name could cut between); false,
// with the character in error, for one the code page does not have.
bool ToCodePage(std::string& text, std::string& error) {
    std::string typed;
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        if (lead < 0x80) {
            typed.push_back(char(lead));
            ++i;
            continue;
        }
        const size_t length = Utf8Length(lead);
        const std::string character = text.substr(i, length);
        const int code = lead >= 0xC0 && character.size() == length ? Cp437Of(character) : 0;
        if (code == 0) {
            error = "key script: '" + character + "' in a quoted text is no character of code page 437";
            return false;
        }
        typed.push_back(char(code));
        i += length;
    }
    text = typed;
    return true;
}

}  // namespace

uint16_t KeyWordOfName(const std::string& name) {
    std::string lower = Lower(name);
    for (const NamedKey& key : NamedKeys) {
        if (lower == key.Name) return key.Word;
    }
    return 0;
}

bool ParseKeyScript(const std::string& script, std::vector<KeyStep>& steps, std::string& error) {
    steps.clear();
    size_t at = 0;
    uint64_t waited = 0;  // milliseconds of all the waits
    while (at < script.size()) {
        if (std::isspace(uint8_t(script[at]))) {
            ++at;
            continue;
        }
        KeyStep step;
        if (script[at] == '\'' || script.compare(at, 6, "type:'") == 0) {
            bool type = script[at] != '\'';
            if (type) at += 5;
            if (!ReadQuoted(script, at, step.Chars)) {
                error = "key script: a quoted text has no closing quote";
                return false;
            }
            if (!ToCodePage(step.Chars, error)) return false;
            step.What = type ? KeyStep::Type : KeyStep::Text;
            if (step.Chars.empty()) continue;
            steps.push_back(step);
            continue;
        }
        size_t end = at;
        while (end < script.size() && !std::isspace(uint8_t(script[end]))) ++end;
        std::string token = script.substr(at, end - at);
        at = end;
        std::string lower = Lower(token);
        if (lower == "snap") {
            step.What = KeyStep::Snap;
        } else if (lower == "ctrl-break") {
            step.What = KeyStep::CtrlBreak;
        } else if (lower.rfind("wait:", 0) == 0) {
            std::string digits = token.substr(5);
            char* rest = nullptr;
            unsigned long long ms = std::strtoull(digits.c_str(), &rest, 10);
            if (digits.empty() || *rest != '\0' || !std::isdigit(uint8_t(digits[0]))) {
                error = "key script: '" + token + "' is not wait:MILLISECONDS";
                return false;
            }
            waited += ms;
            constexpr uint64_t mostMs = std::chrono::milliseconds{LongestRun}.count();
            if (ms > mostMs || waited > mostMs) {
                error = "key script: '" + token + "' waits past what the emulated clock holds (" +
                        std::to_string(LongestRunSeconds) + " s in all)";
                return false;
            }
            step.What = KeyStep::Wait;
            step.Ms = ms;
        } else if (uint16_t word = KeyWordOfName(token)) {
            step.What = KeyStep::Key;
            step.KeyWord = word;
        } else {
            error = "key script: unknown key '" + token + "'";
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

bool KeyScript::OnIdle(Picoseconds now, Keyboard& keyboard, const std::function<void()>& snap) {
    if (Waiting_) {
        if (now < ResumeAt_) return false;
        Waiting_ = false;
    }
    while (Next_ < Steps_.size()) {
        const KeyStep& step = Steps_[Next_];
        switch (step.What) {
        case KeyStep::Snap:
            if (snap) snap();
            ++Next_;
            continue;
        case KeyStep::Wait:
            Waiting_ = true;
            ResumeAt_ = now + std::chrono::milliseconds{step.Ms};
            ++Next_;
            return false;
        case KeyStep::Key:
            keyboard.Push(step.KeyWord);
            ++Next_;
            return false;
        case KeyStep::CtrlBreak:
            keyboard.PressCtrlBreak();
            ++Next_;
            return false;
        case KeyStep::Text:
            keyboard.Push(uint8_t(step.Chars[TextPosition_]));
            if (++TextPosition_ == step.Chars.size()) {
                TextPosition_ = 0;
                ++Next_;
            }
            return false;
        case KeyStep::Type:
            for (char ch : step.Chars) keyboard.Push(uint8_t(ch));
            ++Next_;
            return false;
        }
    }
    return true;
}

size_t KeyScript::FinishAfterEnd(const std::function<void()>& snap) {
    size_t dropped = 0;
    for (; Next_ < Steps_.size(); ++Next_) {
        if (Steps_[Next_].What == KeyStep::Snap) {
            if (snap) snap();
        } else {
            ++dropped;
        }
    }
    Waiting_ = false;
    TextPosition_ = 0;
    return dropped;
}

}  // namespace Bench

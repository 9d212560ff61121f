#include "app/frame.hpp"

#include "text/helpers.hpp"

namespace {
constexpr TextAttribute TitleAttr = 4;   // red
constexpr TextAttribute RuleAttr = 1;    // blue
constexpr TextAttribute CreditAttr = 8;  // dark grey
constexpr int16_t FrameColumn = 8;       // of the title and the rule
constexpr int16_t CreditColumn = 30;
constexpr uint8_t RuleLength = 63;  // as long as the title

const char* const TitleText = "Program na cteni hodnot z cidla vlhkosti a teploty AM2302/DHT22";
const char* const CreditText = "VLHKOMER";
}  // namespace

void ShowTitle() {
    PutText(FrameColumn, 1, TitleAttr, TitleText);
    PutText(FrameColumn, 2, RuleAttr, RepeatChar(RuleLength, '='));
    PutText(CreditColumn, ScreenRows, CreditAttr, CreditText);
}

void ClearWorkArea() { ClearRows(WorkAreaTop, WorkAreaBottom, PlainAttr); }

void RedrawFrame() {
    ClearRows(1, WorkAreaTop - 1, PlainAttr);
    ClearRow(ScreenRows, PlainAttr);
    ShowTitle();
}

// The frame that every screen of the application shares, 80 x 25:
//
//   row 1        the title, red, from column 8
//   row 2        a rule of 63 "=" under it, blue
//   row 3        empty
//   rows 4-24    the work area: every menu has its first item on row 4
//   row 25       a one-line credit, dark grey, from column 30
//
// The screens draw into the work area and leave the rest alone, except where
// console output (the logging run, the dialogs' line input) scrolls the whole
// screen: those redraw the frame when they are done.
#pragma once

#include "console/screen.hpp"

constexpr int16_t WorkAreaTop = 4;
constexpr int16_t WorkAreaBottom = 24;
constexpr TextAttribute PlainAttr = 7;  // light grey on black

// The title, the rule and the credit, written over what is there; clears
// nothing.
void ShowTitle();

// Rows 4 to 24 blank in PlainAttr; the title rows and the credit row stay.
void ClearWorkArea();

// Rows 1 to 3 and the credit row cleared, then ShowTitle: for a screen that
// console output may have scrolled, which moves other rows' text into them.
// The work area is left alone.
void RedrawFrame();

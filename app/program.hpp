// The application: start-up, the main menu and its loop, the shutdown, and
// the two drawing steps that every screen shares.
//
// Screen layout: row 1 the title, row 2 a rule, row 3 empty, rows 4 to 24
// the work area (every menu's first item on row 4), row 25 a credit line.
#pragma once

#include "console/screen.hpp"

constexpr int16_t WorkAreaTop = 4;
constexpr int16_t WorkAreaBottom = 24;
constexpr TextAttribute PlainAttr = 7;  // light grey on black

void ShowTitle();
void BuildMainMenu();  // MainMenu with its six items and their help lines
void ClearWorkArea();

// The whole run: the subsystems' start in their fixed order, the main loop,
// the end with exit code 0 through the exit procedures. Never returns.
[[noreturn]] void RunApplication();

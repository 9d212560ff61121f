// Long-term logging (main-menu choice 5): the log menu with the file name
// and the interval, and logging runs that take a reading, stamp it with the
// date and time, append it as one line to a comma-separated text file and
// show it, then wait the interval, until Esc.
//
// The file is opened and closed for every group of operations and never
// held open. Each run appends a line of 40 "-", the header and one line per
// reading: "D.M.YYYY, HH:MM:SS, " and the reading text. A file that does not
// exist is created; an existing one is never emptied, only appended to. A
// group that fails shows ", ** Chyba zaznamu!" behind the line on the
// screen, and the file keeps only whole lines. When the separator and header
// fail, they go in before the first line that lands; a line that finds the
// file gone creates it again, separator and header first, so every block of
// the file starts with its header.
//
// A sensor that has locked up holding the data line low is power-cycled:
// after two readings in a row without voltage on the line the supply goes
// off, and the next reading switches it on again. A run may therefore end
// with the supply off; the main menu's power label says so.
#pragma once

#include <stdint.h>

#include "console/menu.hpp"
#include "text/bounded.hpp"

constexpr uint8_t LogFileNameLength = 79;
constexpr int32_t ShortestInterval = 2;  // seconds

extern BoundedText<LogFileNameLength> LogFileName;
extern int32_t LogInterval;
extern Menu LogMenu;

void InitLogging();
void RunLogging();
void EditLogFileName();
void EditLogInterval();
void StartLogging();

// Writes prompt and ": " at the cursor, shows the cursor while the user
// types a line, and gives the line without its end (at most 255 characters).
Text255 PromptLine(Text255 prompt);

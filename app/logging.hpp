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
// file gone creates it again, and a file that holds what this run did not
// write (another disk's file of that name) gets them before the next line,
// so every block of the file starts with its header. Only on a disk too
// full for both does a line land without its header, which then waits for
// the next line: a reading in the file is worth more than its header.
//
// A sensor that has locked up holding the data line low is power-cycled:
// after two readings in a row without voltage on the line the supply goes
// off, and the next reading switches it on again. A line that still has no
// voltage then has nothing on it that a cycle frees (nothing wired, the
// sensor unplugged) and is left alone, the supply on, until a reading finds
// voltage again. A run that ends in the pause of a cycle switches the supply
// on again.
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

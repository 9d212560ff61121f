#include "bench/terminal.hpp"

#include <ncurses.h>

#include <algorithm>
#include <clocale>
#include <thread>

#include "bench/screenfile.hpp"
#include "bench/status.hpp"
#include "bench/typing.hpp"

namespace Bench {

namespace {
constexpr auto DrawInterval = std::chrono::milliseconds(33);
constexpr auto MostSleep = std::chrono::milliseconds(20);
// When the host falls this far behind, pacing starts again from now rather
// than racing to catch up.
constexpr auto MostLag = std::chrono::milliseconds(500);

// DOS colour numbers to curses colours.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
}  // namespace

Terminal::Terminal(std::string ports, std::string drive) : Ports_(std::move(ports)), Drive_(std::move(drive)) {
    std::setlocale(LC_ALL, "");
    // The keys that leave and the folder where a log lands in the window's
    // title too, for a terminal too small for the status line and for a
    // folder the line has to shorten (terminals without titles ignore this).
    std::printf("\033]2;pcsim: %s; drive: %s\007", KeysHint, Drive_.c_str());
    std::fflush(stdout);
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // Esc is a key of its own in the program's menus: wait only briefly for
    // the rest of an escape sequence before taking it as Esc.
    set_escdelay(25);
    if (has_colors()) {
        start_color();
        Colour16_ = COLORS >= 16 && COLOR_PAIRS >= 129;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < (Colour16_ ? 16 : 8); ++fg) {
                short curses = short(CursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
                init_pair(short(1 + fg + 16 * bg), curses, CursesColour[bg]);
            }
        }
    }
}

Terminal::~Terminal() { endwin(); }

int Terminal::KeyWordOf(int curses) {
    switch (curses) {
    case KEY_UP: return 0x4800;
    case KEY_DOWN: return 0x5000;
    case KEY_LEFT: return 0x4B00;
    case KEY_RIGHT: return 0x4D00;
    case KEY_HOME: return 0x4700;
    case KEY_END: return 0x4F00;
    case KEY_PPAGE: return 0x4900;
    case KEY_NPAGE: return 0x5100;
    case KEY_IC: return 0x5200;
    case KEY_DC: return 0x5300;
    case KEY_BACKSPACE: return 0x0E08;
    case KEY_ENTER: return 0x1C0D;
    case KEY_F(11): return BreakKey;
    case KEY_F(12): return QuitKey;
    default:
        break;
    }
    if (curses >= KEY_F(1) && curses <= KEY_F(10)) return 0x3B00 + ((curses - KEY_F(1)) << 8);
    return 0;
}

void Terminal::Draw(const Machine& machine) {
    const Bios& bios = machine.TheBios;
    const ScreenFit fit = FitScreen(LINES, COLS, bios.CursorRow());
    const int rows = fit.Rows, columns = fit.Columns;
    for (int row = 0; row < rows; ++row) {
        const int pcRow = fit.FirstRow + row;
        for (int column = 0; column < columns; ++column) {
            uint8_t attr = bios.AttrAt(pcRow, column);
            int fg = attr & 15, bg = (attr >> 4) & 7;
            attr_t extra = attr & 0x80 ? A_BLINK : A_NORMAL;
            if (!Colour16_ && fg >= 8) {
                extra |= A_BOLD;
                fg &= 7;
            }
            attrset(COLOR_PAIR(1 + fg + 16 * bg) | extra);
            mvaddstr(row, column, Cp437Utf8(bios.CharAt(pcRow, column)));
        }
    }
    if (fit.StatusLine || !fit.Warning.empty()) {
        attrset(A_REVERSE);
        std::string line = fit.StatusLine ? StatusLine(Ports_, Drive_, COLS) : fit.Warning;
        line.resize(size_t(std::max(COLS, 0)), ' ');
        mvaddnstr(rows, 0, line.c_str(), COLS);  // the row beneath the PC rows shown
        attrset(A_NORMAL);
    }
    uint16_t shape = bios.DataWord(Bios::CursorShape);
    const int cursorRow = bios.CursorRow() - fit.FirstRow, cursorColumn = bios.CursorColumn();
    const bool inView = cursorRow >= 0 && cursorRow < rows && cursorColumn < columns;
    bool hidden = (shape & 0x2000) || ((shape >> 8) & 0x1F) > (shape & 0x1F) || !inView;
    curs_set(hidden ? 0 : 1);
    if (inView) move(cursorRow, cursorColumn);
    refresh();
}

bool Terminal::Pace(Machine& machine) {
    auto host = std::chrono::steady_clock::now();
    if (!Started_) {
        Started_ = true;
        HostStart_ = host;
        EmulatedStart_ = machine.Now();
        LastDraw_ = host - DrawInterval;
    }
    // Bytes go to the translation as they come; the keys curses knows
    // itself as their key words.
    for (int ch; (ch = getch()) != ERR;) {
        if (ch < 256) {
            Typed_.push_back(ch);
            continue;
        }
        if (ch == KEY_RESIZE) {
            clear();  // nothing of the old layout stays behind
            continue;
        }
        int word = KeyWordOf(ch);
        if (word == QuitKey) return false;
        if (word == BreakKey) Typed_.push_back(Typed::Break);
        else if (word > 0) Typed_.push_back(Typed::Word(uint16_t(word)));
    }
    TranslateTyped(Typed_, Waiting_);
    FeedKeys(Waiting_, machine.Keys);
    if (host - LastDraw_ >= DrawInterval) {
        Draw(machine);
        LastDraw_ = host;
    }
    auto emulated = std::chrono::nanoseconds((machine.Now() - EmulatedStart_) / 1000);
    auto real = host - HostStart_;
    if (emulated > real) {
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(emulated - real, MostSleep));
    } else if (real - emulated > MostLag) {
        HostStart_ = host;
        EmulatedStart_ = machine.Now();
    }
    return true;
}

}  // namespace Bench

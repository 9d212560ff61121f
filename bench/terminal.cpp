#include "bench/terminal.hpp"

#include <ncurses.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "bench/screenfile.hpp"
#include "bench/status.hpp"
#include "bench/typing.hpp"

namespace Bench {

namespace {
constexpr auto DrawInterval = std::chrono::milliseconds(33);
// Esc is a key of its own in the program's menus: ncurses waits only this
// long for the rest of an escape sequence before it gives Esc, and the
// translation takes the bytes of a sequence still not complete after this
// long without a byte as keys of their own.
constexpr auto EscDelay = std::chrono::milliseconds(25);

// Set by SIGCONT: the process has stood (job control, or SIGSTOP) and the
// PC is to catch up with the host's clock. ncurses's own SIGTSTP handler
// leaves the terminal as it found it before the stop and takes it back
// after.
volatile std::sig_atomic_t Continued = 0;
void OnContinue(int) { Continued = 1; }
struct sigaction FormerContinue {};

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
    // newterm rather than initscr, which ends the process by itself on a
    // terminal it cannot use; TerminalProblem has told the bench's user
    // about such a terminal before the run already.
    Screen_ = newterm(nullptr, stdout, stdin);
    if (!Screen_) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "pcsim: TERM=%s: ncurses cannot use this terminal\n", term ? term : "");
        std::exit(2);
    }
    raw();
    noecho();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(int(EscDelay.count()));
    struct sigaction action {};
    action.sa_handler = OnContinue;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCONT, &action, &FormerContinue);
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

Terminal::~Terminal() {
    endwin();
    delscreen(Screen_);
    sigaction(SIGCONT, &FormerContinue, nullptr);
}

std::optional<Key> Terminal::KeyOf(int curses) {
    switch (curses) {
    case KEY_UP: return Key::Of(0x4800);
    case KEY_DOWN: return Key::Of(0x5000);
    case KEY_LEFT: return Key::Of(0x4B00);
    case KEY_RIGHT: return Key::Of(0x4D00);
    case KEY_HOME: return Key::Of(0x4700);
    case KEY_END: return Key::Of(0x4F00);
    case KEY_PPAGE: return Key::Of(0x4900);
    case KEY_NPAGE: return Key::Of(0x5100);
    case KEY_IC: return Key::Of(0x5200);
    case KEY_DC: return Key::Of(0x5300);
    case KEY_BACKSPACE: return Key::Of(0x0E08);
    case KEY_ENTER: return Key::Of(0x1C0D);
    case KEY_F(11): return Key::CtrlBreak();
    case KEY_F(12): return Key::Quit();
    default:
        break;
    }
    if (curses >= KEY_F(1) && curses <= KEY_F(10)) return Key::Of(uint16_t(0x3B00 + ((curses - KEY_F(1)) << 8)));
    return std::nullopt;
}

void Terminal::Draw(const Machine& machine) {
    const Bios& bios = machine.Pc.TheBios;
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
        std::string line = fit.StatusLine ? StatusLine(Ports_, Drive_, COLS, LagNote(Pacing_.Lag())) : fit.Warning;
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

bool Terminal::ReadTyped() {
    bool typed = false;
    for (int ch; (ch = getch()) != ERR;) {
        if (ch == KEY_RESIZE) {
            clear();  // nothing of the old layout stays behind
            continue;
        }
        typed = true;
        if (ch < 256) {  // bytes go to the translation as they come
            Typed_.push_back(TerminalCode::Of(uint8_t(ch)));
            continue;
        }
        if (const std::optional<Key> key = KeyOf(ch)) Typed_.push_back(TerminalCode::Of(*key));
        else beep();  // a key the PC does not have
    }
    return typed;
}

bool Terminal::Pace(Machine& machine) {
    auto host = std::chrono::steady_clock::now();
    // The flag after the clock: a stop before the clock was read has set
    // it. Then the clock once more, so that the time that stood is in it and
    // the pacing knows it for a stop, never for a slow host.
    if (Continued != 0) {
        Continued = 0;
        Pacing_.Stopped();
        clear();  // the terminal has shown other things meanwhile
        host = std::chrono::steady_clock::now();
    }
    if (!Started_) {
        Started_ = true;
        LastDraw_ = host - DrawInterval;
        LastTyped_ = host;
    }
    if (ReadTyped()) LastTyped_ = host;
    if (TranslateTyped(Typed_, Waiting_, host - LastTyped_ >= EscDelay) > 0) beep();
    if (std::find(Waiting_.begin(), Waiting_.end(), Key::Quit()) != Waiting_.end()) return false;
    FeedKeys(Waiting_, machine.Pc.Keys);
    if (host - LastDraw_ >= DrawInterval) {
        Draw(machine);
        LastDraw_ = host;
    }
    const auto wait = Pacing_.Pace(host.time_since_epoch(), machine.Now());
    if (wait > wait.zero()) std::this_thread::sleep_for(wait);
    return true;
}

}  // namespace Bench

// term.h last: its capability macros (columns, lines and hundreds more)
// would stand for the names above.
#include <term.h>

namespace Bench {

std::string TerminalProblem() {
    if (!isatty(STDOUT_FILENO)) {
        return "standard output is no terminal, the screen would go into a file: give --keys for a scripted run, "
               "or run it in a terminal";
    }
    const char* term = std::getenv("TERM");
    const std::string named = std::string("TERM=") + (term ? term : "");
    if (!term || !*term) {
        return "TERM is not set, so the terminal's kind is not known: set it, e.g. TERM=xterm-256color";
    }
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        if (status == 1) return named + ": a hardcopy terminal cannot show the PC's screen; try TERM=xterm-256color";
        if (status == -1) return "this system has no terminal descriptions (terminfo); install them (ncurses-base)";
        return named + ": this system has no description of that terminal; try TERM=xterm-256color";
    }
    const char* address = tigetstr("cup");
    const bool placesCursor = address && address != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!placesCursor) {
        return named + ": that terminal cannot place its cursor to draw the PC's screen; try TERM=xterm-256color";
    }
    return "";
}

}  // namespace Bench

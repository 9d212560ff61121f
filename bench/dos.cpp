#include "bench/dos.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace Bench {

namespace {
constexpr uint8_t Cr = '\r', Lf = '\n', Bs = '\b', Esc = 0x1B, Tab = '\t', CtrlZ = 0x1A;
constexpr uint8_t LineRoomOfRead = 128;  // 3Fh on the console edits a line of this room
}  // namespace

void Dos::Reset(const CalendarDate& date) {
    Date = date;
    Calls = 0;
    PendingScan_ = -1;
    FlushDone_ = false;
    LineActive_ = false;
    PromptShown_ = false;
    Line_.clear();
    ConsoleLine_.clear();
}

void Dos::Fail(Cpu& cpu, uint16_t error) {
    cpu.SetAx(error);
    cpu.SetFlag(Cpu::CarryFlag, true);
}

void Dos::Succeed(Cpu& cpu) { cpu.SetFlag(Cpu::CarryFlag, false); }

void Dos::ConsoleWrite(uint8_t ch) {
    if (ch == Tab) {
        do TheBios.Teletype(' ');
        while (TheBios.CursorColumn() % 8 != 0);
        return;
    }
    TheBios.Teletype(ch);
}

void Dos::Echo(uint8_t ch) {
    ConsoleWrite(ch);
    if (LineEcho != nullptr) LineEcho(ch);
}

bool Dos::KeyWaiting() const { return PendingScan_ >= 0 || TheBios.KeyWordsWaiting() > 0; }

uint8_t Dos::TakeChar() {
    if (PendingScan_ >= 0) {
        uint8_t scan = uint8_t(PendingScan_);
        PendingScan_ = -1;
        return scan;
    }
    uint16_t key = 0;
    TheBios.TakeKeyWord(key);
    uint8_t ch = uint8_t(key);
    if (ch == 0 || ch == 0xE0) {
        PendingScan_ = key >> 8;
        return 0;
    }
    return ch;
}

bool Dos::BreakRequested() {
    if (Keys.BreakPressed) {
        // DOS takes the break's word out of the buffer with it.
        Keys.BreakPressed = false;
        uint16_t key = 0;
        if (PendingScan_ < 0 && TheBios.FirstKeyWord(key) && key == Keyboard::BreakWord) TheBios.TakeKeyWord(key);
        TheBios.SetDataByte(Bios::BreakFlag, uint8_t(TheBios.DataByte(Bios::BreakFlag) | 0x80));
        return true;
    }
    uint16_t key = 0;
    if (PendingScan_ < 0 && TheBios.FirstKeyWord(key) && uint8_t(key) == CtrlC) {
        TheBios.TakeKeyWord(key);
        return true;
    }
    return false;
}

// A pending Ctrl-Break counts as input only for a function that checks for
// it; the others see the word the break left in the buffer, or wait.
bool Dos::PollForKey(bool& endRun, bool seesBreak) {
    endRun = false;
    if (KeyWaiting() || (seesBreak && Keys.BreakPressed)) return true;
    if (IdleAtKeyboard && IdleAtKeyboard()) {
        endRun = true;
        return false;
    }
    return KeyWaiting() || (seesBreak && Keys.BreakPressed);
}

ServiceResult Dos::WaitForKey(bool seesBreak) {
    bool endRun;
    if (PollForKey(endRun, seesBreak)) return ServiceResult::Ok();
    if (endRun) return {ServiceResult::EndRun, 0, {}};
    return {ServiceResult::Block, 0, {}};
}

ServiceResult Dos::ReadKey(Cpu& cpu, bool echo, bool checkBreak) {
    ServiceResult wait = WaitForKey(checkBreak);
    if (checkBreak && BreakRequested()) return {ServiceResult::Break, 0, {}};
    if (wait.What != ServiceResult::Done) return wait;
    if (!KeyWaiting()) return {ServiceResult::Block, 0, {}};
    uint8_t ch = TakeChar();
    if (echo && ch != 0) ConsoleWrite(ch);
    cpu.SetAl(ch);
    return ServiceResult::Ok();
}

// Buffered line input with DOS's editing: Backspace takes back a character,
// Esc drops the line (DOS shows a backslash and starts on a new row),
// extended keys are ignored, a character beyond the room is refused with
// the bell. Line_ holds the text across blocks.
ServiceResult Dos::LineInput(uint8_t room, bool& complete) {
    complete = false;
    if (!LineActive_) {
        LineActive_ = true;
        Line_.clear();
    }
    for (;;) {
        if (BreakRequested()) {
            LineActive_ = false;
            return {ServiceResult::Break, 0, {}};
        }
        if (!KeyWaiting()) {
            ServiceResult wait = WaitForKey(true);
            if (wait.What != ServiceResult::Done) return wait;
            continue;
        }
        uint8_t ch = TakeChar();
        if (ch == 0) {
            if (KeyWaiting()) TakeChar();  // the scan code of an extended key
            continue;
        }
        if (ch == Cr) {
            Echo(Cr);
            LineActive_ = false;
            complete = true;
            return ServiceResult::Ok();
        }
        if (ch == Bs) {
            if (!Line_.empty()) {
                Line_.pop_back();
                Echo(Bs);
                Echo(' ');
                Echo(Bs);
            }
        } else if (ch == Esc) {
            Line_.clear();
            Echo('\\');
            Echo(Cr);
            Echo(Lf);
        } else if (Line_.size() + 1 < room) {
            Line_.push_back(char(ch));
            Echo(ch);
        }
    }
}

void Dos::TakeMidnight() {
    if (TheBios.DataByte(Bios::MidnightFlag) != 0) {
        TheBios.SetDataByte(Bios::MidnightFlag, 0);
        Date = NextDay(Date);
    }
}

uint64_t Dos::HundredthsOfDay() const {
    uint32_t ticks = TheBios.DataWord(Bios::TickCount) | uint32_t(TheBios.DataWord(Bios::TickCount + 2)) << 16;
    // One tick is 65,536 / 1,193,182 s.
    return uint64_t(ticks) * 65536 * 100 / PitClockHz;
}

// Days since 1 January 1980 (a word), minutes, hours, hundredths, seconds.
std::array<uint8_t, 6> Dos::ClockRecord() {
    TakeMidnight();
    const int days = DaysSince1980(Date);
    uint64_t hundredths = HundredthsOfDay();
    return {uint8_t(days), uint8_t(days >> 8), uint8_t((hundredths / 6000) % 60), uint8_t(hundredths / 360000),
            uint8_t(hundredths % 100), uint8_t((hundredths / 100) % 60)};
}

ServiceResult Dos::Int21(Cpu& cpu) {
    ++Calls;
    bool endRun;
    switch (cpu.Ah()) {
    case 0x00:
        return {ServiceResult::Exit, 0, {}};
    case 0x01:
        return ReadKey(cpu, true, true);
    case 0x02:
        if (BreakRequested()) return {ServiceResult::Break, 0, {}};
        ConsoleWrite(cpu.Dl());
        cpu.SetAl(cpu.Dl());
        return ServiceResult::Ok();
    case 0x06:
        if (cpu.Dl() != 0xFF) {
            ConsoleWrite(cpu.Dl());
            cpu.SetAl(cpu.Dl());
            return ServiceResult::Ok();
        }
        if (!PollForKey(endRun, false)) {
            if (endRun) return {ServiceResult::EndRun, 0, {}};
            cpu.SetAl(0);
            cpu.SetFlag(Cpu::ZeroFlag, true);
            return ServiceResult::Unchanged();
        }
        cpu.SetAl(TakeChar());
        cpu.SetFlag(Cpu::ZeroFlag, false);
        return ServiceResult::Ok();
    case 0x07:
        return ReadKey(cpu, false, false);
    case 0x08:
        return ReadKey(cpu, false, true);
    case 0x09: {
        if (BreakRequested()) return {ServiceResult::Break, 0, {}};
        for (uint16_t i = 0; i < 0xFFFF; ++i) {
            uint8_t ch = Mem.Read8(Linear(cpu.Ds, uint16_t(cpu.Dx() + i)));
            if (ch == '$') break;
            ConsoleWrite(ch);
        }
        cpu.SetAl('$');
        return ServiceResult::Ok();
    }
    case 0x0A: {
        uint32_t buffer = Linear(cpu.Ds, cpu.Dx());
        uint8_t room = Mem.Read8(buffer);
        if (room == 0) return ServiceResult::Unchanged();
        bool complete;
        ServiceResult result = LineInput(room, complete);
        if (!complete) return result;
        Mem.Write8(buffer + 1, uint8_t(Line_.size()));
        for (size_t i = 0; i < Line_.size(); ++i) Mem.Write8(Linear(cpu.Ds, uint16_t(cpu.Dx() + 2 + i)), uint8_t(Line_[i]));
        Mem.Write8(Linear(cpu.Ds, uint16_t(cpu.Dx() + 2 + Line_.size())), Cr);
        return ServiceResult::Ok();
    }
    case 0x0B: {
        if (BreakRequested()) return {ServiceResult::Break, 0, {}};
        bool waiting = PollForKey(endRun, true);
        if (endRun) return {ServiceResult::EndRun, 0, {}};
        if (BreakRequested()) return {ServiceResult::Break, 0, {}};
        waiting = KeyWaiting();
        cpu.SetAl(waiting ? 0xFF : 0x00);
        return waiting ? ServiceResult::Ok() : ServiceResult::Unchanged();
    }
    case 0x0C: {
        uint8_t function = cpu.Al();
        if (!FlushDone_) {
            TheBios.ClearKeyWords();
            PendingScan_ = -1;
        }
        ServiceResult result = ServiceResult::Ok();
        Cpu inner = cpu;
        inner.SetAh(function);
        if (function == 0x06 && cpu.Dl() == 0xFF) {
            // A read right after the flush: it finds nothing the program
            // waits for, so it does not count as waiting at the keyboard.
            inner.SetAl(0);
            inner.SetFlag(Cpu::ZeroFlag, true);
        } else if (function == 0x01 || function == 0x06 || function == 0x07 || function == 0x08 ||
                   function == 0x0A) {
            result = Int21(inner);
            --Calls;
        }
        FlushDone_ = result.What == ServiceResult::Block;
        if (result.What == ServiceResult::Done || result.What == ServiceResult::Pure) {
            uint16_t ax = inner.Ax();
            cpu = inner;
            cpu.SetAx(uint16_t((ax & 0xFF) | (0x0C << 8)));
        }
        return result;
    }
    case 0x25: {
        uint32_t entry = uint32_t(cpu.Al()) * 4;
        Mem.Write16(entry, cpu.Dx());
        Mem.Write16(entry + 2, cpu.Ds);
        return ServiceResult::Ok();
    }
    case 0x35: {
        uint32_t entry = uint32_t(cpu.Al()) * 4;
        cpu.SetBx(Mem.Read16(entry));
        cpu.Es = Mem.Read16(entry + 2);
        return ServiceResult::Unchanged();
    }
    case 0x2A: {
        uint64_t before = Mem.Changes;
        TakeMidnight();
        cpu.SetCx(uint16_t(int(Date.year())));
        cpu.SetDx(uint16_t(unsigned(Date.month()) << 8 | unsigned(Date.day())));
        cpu.SetAl(uint8_t(Weekday(Date)));
        return Mem.Changes == before ? ServiceResult::Unchanged() : ServiceResult::Ok();
    }
    case 0x2C: {
        uint64_t before = Mem.Changes;
        TakeMidnight();
        uint64_t hundredths = HundredthsOfDay();
        cpu.SetCx(uint16_t((hundredths / 360000) << 8 | (hundredths / 6000) % 60));
        cpu.SetDx(uint16_t(((hundredths / 100) % 60) << 8 | hundredths % 100));
        return Mem.Changes == before ? ServiceResult::Unchanged() : ServiceResult::Ok();
    }
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x42:
    case 0x5B:
        return FileCall(cpu);
    case 0x3F:
        return ReadHandle(cpu);
    case 0x40:
        return WriteHandle(cpu);
    case 0x4C:
        return {ServiceResult::Exit, cpu.Al(), {}};
    default:
        return ServiceResult::Unsupported("INT 21h function " + Hex(cpu.Ah(), 2) + "h");
    }
}

ServiceResult Dos::FileCall(Cpu& cpu) {
    uint16_t error = 0;
    uint16_t handle = 0;
    switch (cpu.Ah()) {
    case 0x3C:
        error = Files.Create(Mem.ReadString(cpu.Ds, cpu.Dx()), handle);
        if (!error) cpu.SetAx(handle);
        break;
    case 0x5B:
        error = Files.CreateNew(Mem.ReadString(cpu.Ds, cpu.Dx()), handle);
        if (!error) cpu.SetAx(handle);
        break;
    case 0x3D:
        error = Files.Open(Mem.ReadString(cpu.Ds, cpu.Dx()), cpu.Al(), handle);
        if (!error) cpu.SetAx(handle);
        break;
    case 0x3E:
        error = Files.Close(cpu.Bx());
        break;
    case 0x42: {
        uint32_t position = 0;
        int32_t offset = int32_t(uint32_t(cpu.Cx()) << 16 | cpu.Dx());
        error = Files.Seek(cpu.Bx(), cpu.Al(), offset, position);
        if (!error) {
            cpu.SetAx(uint16_t(position));
            cpu.SetDx(uint16_t(position >> 16));
        }
        break;
    }
    }
    if (error == DosFiles::ErrorCritical) return {ServiceResult::Critical, 0, {}};
    if (error) Fail(cpu, error);
    else Succeed(cpu);
    return ServiceResult::Ok();
}

ServiceResult Dos::WriteHandle(Cpu& cpu) {
    uint16_t handle = cpu.Bx();
    uint16_t count = cpu.Cx();
    DosFiles::Device device = Files.DeviceOf(handle);
    std::vector<uint8_t> bytes(count);
    for (uint16_t i = 0; i < count; ++i) bytes[i] = Mem.Read8(Linear(cpu.Ds, uint16_t(cpu.Dx() + i)));
    if (device == DosFiles::Device::File) {
        uint16_t written = 0;
        uint16_t error = Files.Write(handle, bytes.data(), count, written);
        if (error == DosFiles::ErrorCritical) return {ServiceResult::Critical, 0, {}};
        if (error) Fail(cpu, error);
        else {
            cpu.SetAx(written);
            Succeed(cpu);
        }
        return ServiceResult::Ok();
    }
    if (uint16_t error = Files.CheckAccess(handle, true)) {
        Fail(cpu, error);
        return ServiceResult::Ok();
    }
    switch (device) {
    case DosFiles::Device::Nul:
        cpu.SetAx(count);
        Succeed(cpu);
        return ServiceResult::Ok();
    case DosFiles::Device::Aux:
    case DosFiles::Device::Printer:
        // The BIOS data area lists no printer port, so INT 17h returns at
        // once without an error bit and DOS's printer driver takes every
        // byte. AUX and COMn would go through INT 14h, which the bench does
        // not provide: their bytes go nowhere in the same way. DOS writes
        // a character device other than the console and NUL up to a Ctrl-Z.
        cpu.SetAx(uint16_t(std::find(bytes.begin(), bytes.end(), CtrlZ) - bytes.begin()));
        Succeed(cpu);
        return ServiceResult::Ok();
    case DosFiles::Device::Clock:
        if (count == 0) {
            cpu.SetAx(0);
            Succeed(cpu);
            return ServiceResult::Ok();
        }
        return ServiceResult::Unsupported("INT 21h function 40h to CLOCK$ (setting the date and time)");
    default:
        if (device == DosFiles::Device::ConsoleOut && StdoutFile) {
            if (count) std::fwrite(bytes.data(), 1, count, StdoutFile);
        } else {
            if (BreakRequested()) return {ServiceResult::Break, 0, {}};
            for (uint8_t ch : bytes) ConsoleWrite(ch);
        }
        cpu.SetAx(count);
        Succeed(cpu);
        return ServiceResult::Ok();
    }
}

ServiceResult Dos::ReadHandle(Cpu& cpu) {
    uint16_t handle = cpu.Bx();
    uint16_t count = cpu.Cx();
    DosFiles::Device device = Files.DeviceOf(handle);
    if (device == DosFiles::Device::None) {
        Fail(cpu, DosFiles::ErrorInvalidHandle);
        return ServiceResult::Ok();
    }
    if (device == DosFiles::Device::File) {
        std::vector<uint8_t> bytes(count);
        uint16_t got = 0;
        uint16_t error = Files.Read(handle, bytes.data(), count, got);
        if (error == DosFiles::ErrorCritical) return {ServiceResult::Critical, 0, {}};
        if (error) {
            Fail(cpu, error);
            return ServiceResult::Ok();
        }
        for (uint16_t i = 0; i < got; ++i) Mem.Write8(Linear(cpu.Ds, uint16_t(cpu.Dx() + i)), bytes[i]);
        cpu.SetAx(got);
        Succeed(cpu);
        return ServiceResult::Ok();
    }
    if (uint16_t error = Files.CheckAccess(handle, false)) {
        Fail(cpu, error);
        return ServiceResult::Ok();
    }
    if (device == DosFiles::Device::Nul || device == DosFiles::Device::Aux || device == DosFiles::Device::Printer) {
        // The end of the file at once: NUL and the printer as DOS has
        // them; AUX so too, where DOS would wait on INT 14h for a byte.
        cpu.SetAx(0);
        Succeed(cpu);
        return ServiceResult::Ok();
    }
    if (device == DosFiles::Device::Clock) {
        // The clock driver's record, each read from its start.
        std::array<uint8_t, 6> record = ClockRecord();
        uint16_t given = std::min<uint16_t>(count, uint16_t(record.size()));
        for (uint16_t i = 0; i < given; ++i) Mem.Write8(Linear(cpu.Ds, uint16_t(cpu.Dx() + i)), record[i]);
        cpu.SetAx(given);
        Succeed(cpu);
        return ServiceResult::Ok();
    }
    if (ConsoleLine_.empty()) {
        bool complete;
        ServiceResult result = LineInput(LineRoomOfRead, complete);
        if (!complete) return result;
        ConsoleWrite(Lf);
        ConsoleLine_ = Line_ + "\r\n";
    }
    uint16_t given = uint16_t(std::min<size_t>(count, ConsoleLine_.size()));
    for (uint16_t i = 0; i < given; ++i) Mem.Write8(Linear(cpu.Ds, uint16_t(cpu.Dx() + i)), uint8_t(ConsoleLine_[i]));
    ConsoleLine_.erase(0, given);
    cpu.SetAx(given);
    Succeed(cpu);
    return ServiceResult::Ok();
}

// COMMAND.COM's handler: the error in words and the answers allowed, then
// a key (the script's too) until one of them is typed, echoed with a line
// end. AH, AL and DI as DOS set them; AL gets the answer.
ServiceResult Dos::CriticalPrompt(Cpu& cpu) {
    const uint8_t flags = cpu.Ah();
    const uint8_t code = uint8_t(cpu.Edi);
    const bool ignore = flags & CriticalIgnoreAllowed;
    if (!PromptShown_) {
        const char* what = code == DosFiles::CriticalWriteProtect ? "Write protect error"
                           : code == DosFiles::CriticalNotReady    ? "Not ready"
                           : code == DosFiles::CriticalDiskChange  ? "Invalid disk change"
                                                                   : "General failure";
        std::string text = std::string("\r\n") + what + ((flags & 1) ? " writing" : " reading") + " drive " +
                           char('A' + cpu.Al()) + "\r\n" + (ignore ? "Abort, Retry, Ignore, Fail?" : "Abort, Retry, Fail?");
        for (char ch : text) ConsoleWrite(uint8_t(ch));
        PromptShown_ = true;
    }
    // The letters and the answers they give in AL.
    static const struct {
        char Key;
        uint8_t Answer;
    } choices[] = {{'A', 2}, {'R', 1}, {'I', 0}, {'F', 3}};
    for (;;) {
        ServiceResult wait = WaitForKey(false);
        if (wait.What != ServiceResult::Done) return wait;
        const char key = char(std::toupper(TakeChar()));
        for (const auto& choice : choices) {
            if (choice.Key != key || (choice.Answer == 0 && !ignore)) continue;
            ConsoleWrite(uint8_t(key));
            ConsoleWrite(Cr);
            ConsoleWrite(Lf);
            cpu.SetAl(choice.Answer);
            PromptShown_ = false;
            return ServiceResult::Ok();
        }
        // DOS waits for one of its letters.
    }
}

}  // namespace Bench

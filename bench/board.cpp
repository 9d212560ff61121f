#include "bench/board.hpp"

namespace Bench {

Board::Board(const std::filesystem::path& drive, int64_t diskFree, DiskSchedule disk)
    : Files(drive, diskFree, std::move(disk)) {}

void Board::ResetDevices() {
    Keys.ThroughIrq = KeyIrq;
    Keys.Reset();
    ThePit.Reset();
    ThePic.Reset();
    for (auto& uart : Uarts) uart.Reset();
}

int Board::UartIndex(uint16_t port) const {
    for (int i = 0; i < 4; ++i) {
        if (Ports[i] != 0 && port >= Ports[i] && port < Ports[i] + UartPorts) return i;
    }
    return -1;
}

static bool AtStandardComBase(uint16_t port) {
    for (uint16_t base : StandardComBases) {
        if (port >= base && port < base + UartPorts) return true;
    }
    return false;
}

void Board::AnnounceKey() {
    if (!KeyIrq || Keys.Codes.empty() || (ThePic.Irr & (1u << KeyIrq))) return;
    ThePic.Raise(KeyIrq);
}

bool Board::KeyboardIn(uint16_t port, uint8_t& value) {
    if (port == KeyStatusPort) value = Keys.ReadStatus();
    else if (port == KeyDataPort) {
        value = Keys.ReadData();
        AnnounceKey();
    } else return false;
    return true;
}

bool Board::In(uint16_t port, Picoseconds now, uint8_t& value) {
    value = 0xFF;
    if (port == PicCommandPort) value = ThePic.ReadCommand();
    else if (port == PicMaskPort) value = ThePic.ReadMask();
    else if (port == PitChannel0Port) value = ThePit.ReadData(now);
    else if (KeyIrq && KeyboardIn(port, value)) return true;
    else if (int uart = UartIndex(port); uart >= 0) value = Uarts[uart].Read(uint16_t(port - Ports[uart]), now);
    else return AtStandardComBase(port);
    return true;
}

bool Board::Out(uint16_t port, uint8_t value, Picoseconds now) {
    if (port == PicCommandPort) return ThePic.WriteCommand(value);
    if (port == PicMaskPort) ThePic.WriteMask(value);
    else if (port == PitChannel0Port) ThePit.WriteData(value, now);
    else if (port == PitCommandPort) return ThePit.WriteCommand(value, now);
    else if (int uart = UartIndex(port); uart >= 0) {
        if (Watcher) Watcher->Advance(now, Uarts);
        Uarts[uart].Write(uint16_t(port - Ports[uart]), value, now);
    } else {
        return AtStandardComBase(port);
    }
    return true;
}

ServiceResult Board::Service(uint8_t vector, Cpu& cpu, Picoseconds now) {
    switch (vector) {
    case 0x21:
        Files.SetNow(now);
        return TheDos.Int21(cpu);
    case 0x10:
        return TheBios.Int10(cpu);
    case 0x20:
    case 0x23:  // DOS's default Ctrl-C handler ends the program
        return {ServiceResult::Exit, 0, {}};
    case 0x00:
        // DOS's own divide-error handler: a message, and the program ends.
        for (char ch : std::string("\r\nDivide overflow\r\n")) TheDos.ConsoleWrite(uint8_t(ch));
        return {ServiceResult::Exit, 0, {}};
    case 0x24:
        return TheDos.CriticalPrompt(cpu);
    case 0x1B:
        Keys.NoteBreak();  // DOS's Ctrl-Break handler: the break waits for its next check
        return ServiceResult::Ok();
    case 0x01:
    case 0x03:
    case 0x04:
    case 0x1C:
    case 0x28:
        return ServiceResult::Unchanged();  // the defaults do nothing
    default:
        if ((vector >= 0x09 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77)) {
            return ServiceResult::Unchanged();  // hardware interrupts that never come
        }
        return ServiceResult::Unsupported("INT " + Hex(vector, 2) + "h function " + Hex(cpu.Ah(), 2) + "h");
    }
}

std::string Board::PortRefusal(uint16_t port, bool write, uint8_t value) {
    if (!write) return "read of port " + Hex(port, 4) + "h";
    const bool command = port == PitCommandPort || port == PicCommandPort;
    return (command ? "command " : "write of ") + Hex(value, 2) + "h to port " + Hex(port, 4) + "h";
}

int Board::TakeIrq(bool interruptFlag) {
    AnnounceKey();
    const int irq = ThePic.Highest();
    if (irq < 0 || !interruptFlag) return -1;
    ThePic.Acknowledge(uint8_t(irq));
    return Pic::VectorBase + irq;
}

}  // namespace Bench

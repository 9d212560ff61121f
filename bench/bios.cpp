#include "bench/bios.hpp"

#include <vector>

#include "bench/pic.hpp"
#include "bench_rom.hpp"

namespace Bench {

namespace {

// The ROM's code is bench/rom/rom.s; the build assembles it into bench_rom.hpp.
// Its entry points are at fixed offsets there, and the rest of the bench
// names them by the constants of bios.hpp: they must agree.
static_assert(Rom::VectorStubs == 0 && Rom::VectorStubsEnd == 256 * 4);
static_assert(Rom::TimerHandler == Bios::TimerHandlerOffset);
static_assert(Rom::CriticalReturn == Bios::CriticalReturnOffset);
static_assert(Rom::DiskDeviceHeader == Bios::DiskDeviceHeaderOffset);
static_assert(Rom::KeyHandler == Bios::KeyHandlerOffset);
static_assert(Rom::KeyHandlerEnd <= Rom::KeyTables && Rom::KeyTablesEnd <= sizeof(Rom::Image));
static_assert(Rom::ShiftKeys - Rom::PlainKeys == 2 * Bios::KeyTableScans);
static_assert(Rom::KeypadDigits - Rom::AltKeys == 2 * Bios::KeyTableScans);
static_assert(Rom::WorkNopEnd - Rom::WorkNop == 1 && Rom::WorkLoopEnd <= sizeof(Rom::Work));
static_assert(Rom::WorkLoop < Rom::WorkLoopCount && Rom::WorkLoopCount + 4 <= Rom::WorkLoopEnd);
// The data area's fields and the ports the ROM's code uses.
static_assert(Rom::DataSegment == Bios::DataSegment && Rom::ShiftState == Bios::ShiftState);
static_assert(Rom::KeyBufferHead == Bios::KeyBufferHead && Rom::KeyBufferTail == Bios::KeyBufferTail);
static_assert(Rom::KeyBufferStart == Bios::KeyBufferStart && Rom::KeyBufferEnd == Bios::KeyBufferEnd);
static_assert(Rom::BreakFlag == Bios::BreakFlag && Rom::TickCount == Bios::TickCount);
static_assert(Rom::MidnightFlag == Bios::MidnightFlag);
static_assert(Rom::PicCommand == PicCommandPort && Rom::EndOfInterrupt == Pic::NonSpecificEoi);
static_assert(Rom::KbcData == KeyDataPort && Rom::KbcStatus == KeyStatusPort);
// The timer handler with the most work put into it still ends before the
// next entry point.
static_assert(Rom::TimerHandlerEnd + (Rom::WorkLoopEnd - Rom::WorkLoop) <= Rom::CriticalReturn);

// Exactly COUNT instructions that change nothing the program sees: nops for
// a few, otherwise the counted loop, whose three instructions around the
// loop make up the rest.
std::vector<uint8_t> Work(uint32_t count) {
    if (count < 4) return std::vector<uint8_t>(count, Rom::Work[Rom::WorkNop]);
    std::vector<uint8_t> loop(Rom::Work + Rom::WorkLoop, Rom::Work + Rom::WorkLoopEnd);
    const uint32_t passes = count - 3;
    for (int i = 0; i < 4; ++i) loop[Rom::WorkLoopCount - Rom::WorkLoop + i] = uint8_t(passes >> 8 * i);
    return loop;
}

void WriteRom(Memory& memory, uint16_t offset, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) memory.Write8(Linear(Bios::CodeSegment, uint16_t(offset + i)), bytes[i]);
}

// The part of the image from one label to another, at its place.
void WriteRom(Memory& memory, uint16_t from, uint16_t to) {
    WriteRom(memory, from, Rom::Image + from, size_t(to - from));
}

}  // namespace

void Bios::Reset(const std::array<uint16_t, 4>& comPorts, uint32_t ticksSinceMidnight, uint32_t tickWork,
                 bool keyHandler) {
    KeyHandlerOn = keyHandler;
    for (int v = 0; v < 256; ++v) {
        uint32_t vector = DefaultVector(uint8_t(v));
        Mem.Write16(uint32_t(v) * 4, uint16_t(vector));
        Mem.Write16(uint32_t(v) * 4 + 2, uint16_t(vector >> 16));
    }
    // Only the parts: what lies between them is never written.
    WriteRom(Mem, Rom::VectorStubs, Rom::VectorStubsEnd);
    // The timer handler's tail goes after the work.
    WriteRom(Mem, Rom::TimerHandler, Rom::TimerWork);
    const std::vector<uint8_t> work = Work(tickWork);
    WriteRom(Mem, Rom::TimerWork, work.data(), work.size());
    WriteRom(Mem, uint16_t(Rom::TimerWork + work.size()), Rom::Image + Rom::TimerWork,
             Rom::TimerHandlerEnd - Rom::TimerWork);
    if (keyHandler) {
        WriteRom(Mem, Rom::KeyHandler, Rom::KeyHandlerEnd);
        WriteRom(Mem, Rom::KeyTables, Rom::KeyTablesEnd);
    }
    WriteRom(Mem, Rom::CriticalReturn, Rom::CriticalReturnEnd);
    WriteRom(Mem, Rom::DiskDeviceHeader, Rom::DiskDeviceHeaderEnd);
    for (uint16_t i = 0; i < 0x100; ++i) SetDataByte(i, 0);
    int serialPorts = 0;
    for (int i = 0; i < 4; ++i) {
        SetDataWord(uint16_t(ComPorts + 2 * i), comPorts[i]);
        if (comPorts[i] != 0) ++serialPorts;
    }
    // Equipment: coprocessor, 80x25 colour, the serial port count.
    SetDataWord(Equipment, uint16_t(0x0022 | serialPorts << 9));
    SetDataWord(MemoryKb, 640);
    SetDataWord(TickCount, uint16_t(ticksSinceMidnight));
    SetDataWord(TickCount + 2, uint16_t(ticksSinceMidnight >> 16));
    SetDataWord(CrtcPort, 0x3D4);
    ClearKeyWords();
    SetMode(0x03);
}

namespace {
uint16_t NextSlot(uint16_t at) { return at + 2 == Bios::KeyBufferEnd ? Bios::KeyBufferStart : uint16_t(at + 2); }
}  // namespace

bool Bios::FirstKeyWord(uint16_t& key) const {
    const uint16_t head = DataWord(KeyBufferHead);
    if (head == DataWord(KeyBufferTail)) return false;
    key = DataWord(head);
    return true;
}

bool Bios::TakeKeyWord(uint16_t& key) {
    if (!FirstKeyWord(key)) return false;
    SetDataWord(KeyBufferHead, NextSlot(DataWord(KeyBufferHead)));
    return true;
}

bool Bios::PutKeyWord(uint16_t key) {
    const uint16_t tail = DataWord(KeyBufferTail);
    if (NextSlot(tail) == DataWord(KeyBufferHead)) return false;
    SetDataWord(tail, key);
    SetDataWord(KeyBufferTail, NextSlot(tail));
    return true;
}

size_t Bios::KeyWordsWaiting() const {
    const uint16_t head = DataWord(KeyBufferHead), tail = DataWord(KeyBufferTail);
    const uint16_t bytes = tail >= head ? uint16_t(tail - head) : uint16_t(KeyBufferEnd - head + tail - KeyBufferStart);
    return bytes / 2;
}

std::vector<uint16_t> Bios::KeyWords() const {
    std::vector<uint16_t> words;
    for (uint16_t at = DataWord(KeyBufferHead); at != DataWord(KeyBufferTail); at = NextSlot(at)) words.push_back(DataWord(at));
    return words;
}

void Bios::ClearKeyWords() {
    SetDataWord(KeyBufferHead, KeyBufferStart);
    SetDataWord(KeyBufferTail, KeyBufferStart);
}

uint16_t Bios::TableKeyWord(KeyState state, uint8_t scan) {
    const size_t at = Rom::PlainKeys + 2 * (size_t(state) * KeyTableScans + scan);
    return uint16_t(Rom::Image[at] | Rom::Image[at + 1] << 8);
}

int Bios::KeypadDigitKey(int digit) {
    for (int i = 0; i < 12; ++i) {
        if (Rom::Image[Rom::KeypadDigits + size_t(i)] == digit) return KeypadFirstScan + i;
    }
    return -1;
}

void Bios::CountTick() {
    uint32_t count = TickCountNow() + 1;
    if (count == TicksPerDay) {
        count = 0;
        SetDataByte(MidnightFlag, 1);
    }
    SetDataWord(TickCount, uint16_t(count));
    SetDataWord(TickCount + 2, uint16_t(count >> 16));
}

int Bios::StubVectorAt(uint16_t segment, uint16_t offset) {
    if (segment != CodeSegment || offset >= 0x400 || offset % 4 != 1) return -1;
    return offset / 4;
}

uint32_t Bios::DefaultVector(uint8_t vector) const {
    uint16_t offset = vector == 8 ? TimerHandlerOffset : StubOffset(vector);
    if (vector == 9 && KeyHandlerOn) offset = KeyHandlerOffset;
    return uint32_t(CodeSegment) << 16 | offset;
}

uint8_t Bios::CharAt(int row, int column) const {
    return Mem.Read8(Linear(VideoSegment, uint16_t((row * Columns + column) * 2)));
}

uint8_t Bios::AttrAt(int row, int column) const {
    return Mem.Read8(Linear(VideoSegment, uint16_t((row * Columns + column) * 2 + 1)));
}

void Bios::SetCursor(int row, int column) {
    SetDataByte(CursorPositions, uint8_t(column));
    SetDataByte(CursorPositions + 1, uint8_t(row));
}

void Bios::SetMode(uint8_t mode) {
    SetDataByte(VideoMode, mode & 0x7F);
    SetDataWord(ScreenColumns, Columns);
    SetDataWord(PageBytes, 0x1000);
    SetDataByte(ActivePage, 0);
    SetDataByte(ScreenRowsLess1, Rows - 1);
    for (int page = 0; page < TextPages; ++page) SetDataWord(uint16_t(CursorPositions + 2 * page), 0);
    SetDataWord(CursorShape, DefaultCursorShape);
    if (!(mode & 0x80)) {
        for (int cell = 0; cell < Columns * Rows; ++cell) {
            Mem.Write16(Linear(VideoSegment, uint16_t(cell * 2)), uint16_t(BlankAttribute << 8 | ' '));
        }
    }
}

void Bios::ScrollUp() {
    for (int row = 1; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            uint32_t from = Linear(VideoSegment, uint16_t((row * Columns + column) * 2));
            Mem.Write16(from - Columns * 2, Mem.Read16(from));
        }
    }
    for (int column = 0; column < Columns; ++column) {
        Mem.Write16(Linear(VideoSegment, uint16_t(((Rows - 1) * Columns + column) * 2)),
                    uint16_t(BlankAttribute << 8 | ' '));
    }
}

void Bios::Teletype(uint8_t ch) {
    int row = CursorRow();
    int column = CursorColumn();
    switch (ch) {
    case '\r':
        column = 0;
        break;
    case '\n':
        ++row;
        break;
    case '\b':
        if (column > 0) --column;
        break;
    case 0x07:
        break;  // the bell: the bench has no speaker
    default:
        Mem.Write8(Linear(VideoSegment, uint16_t((row * Columns + column) * 2)), ch);
        if (++column == Columns) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row >= Rows) {
        ScrollUp();
        row = Rows - 1;
    }
    SetCursor(row, column);
}

ServiceResult Bios::Int10(Cpu& cpu) {
    switch (cpu.Ah()) {
    case 0x00:
        if ((cpu.Al() & 0x7F) != 0x03 && (cpu.Al() & 0x7F) != 0x02) {
            return ServiceResult::Unsupported("INT 10h function 00h with video mode " + Hex(cpu.Al(), 2) + "h");
        }
        SetMode(cpu.Al());
        return ServiceResult::Ok();
    case 0x01:
        SetDataWord(CursorShape, cpu.Cx());
        return ServiceResult::Ok();
    case 0x02:
        // Each of the 8 text pages keeps its cursor; only page 0 is shown.
        if (cpu.Bh() >= TextPages) {
            return ServiceResult::Unsupported("INT 10h function 02h on video page " + std::to_string(cpu.Bh()));
        }
        SetDataWord(uint16_t(CursorPositions + 2 * cpu.Bh()), cpu.Dx());
        return ServiceResult::Ok();
    case 0x03: {
        uint8_t page = cpu.Bh() & 7;
        uint16_t position = DataWord(uint16_t(CursorPositions + 2 * page));
        cpu.SetDx(position);  // the row byte follows the column byte: DH row, DL column
        cpu.SetCx(DataWord(CursorShape));
        return ServiceResult::Unchanged();
    }
    case 0x0E:
        Teletype(cpu.Al());
        return ServiceResult::Ok();
    case 0x0F:
        cpu.SetAx(uint16_t(Columns << 8 | DataByte(VideoMode)));
        cpu.Ebx = (cpu.Ebx & 0xFFFF00FFu);  // BH = page 0
        return ServiceResult::Unchanged();
    default:
        return ServiceResult::Unsupported("INT 10h function " + Hex(cpu.Ah(), 2) + "h");
    }
}

}  // namespace Bench

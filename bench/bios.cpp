#include "bench/bios.hpp"

#include <iterator>
#include <vector>

namespace Bench {

namespace {

// The timer interrupt handler, as a PC BIOS does it (16-bit code):
//   push ds / push ax / mov ax,40h / mov ds,ax
//   add word [6Ch],1 / adc word [6Eh],0
//   cmp word [6Eh],18h / jne done / cmp word [6Ch],0B0h / jne done
//   mov word [6Ch],0 / mov word [6Eh],0 / mov byte [70h],1
// done:
//   int 1Ch / (the extra work) / mov al,20h / out 20h,al / pop ax / pop ds / iret
constexpr uint8_t TimerHandler[] = {
    0x1E, 0x50, 0xB8, 0x40, 0x00, 0x8E, 0xD8,
    0x83, 0x06, 0x6C, 0x00, 0x01,
    0x83, 0x16, 0x6E, 0x00, 0x00,
    0x83, 0x3E, 0x6E, 0x00, 0x18,
    0x75, 0x19,
    0x81, 0x3E, 0x6C, 0x00, 0xB0, 0x00,
    0x75, 0x11,
    0xC7, 0x06, 0x6C, 0x00, 0x00, 0x00,
    0xC7, 0x06, 0x6E, 0x00, 0x00, 0x00,
    0xC6, 0x06, 0x70, 0x00, 0x01,
    0xCD, 0x1C,
};
constexpr uint8_t TimerHandlerEnd[] = {0xB0, 0x20, 0xE6, 0x20, 0x58, 0x1F, 0xCF};

// Exactly COUNT instructions that change nothing the program sees: nops for
// a few, otherwise push ecx / mov ecx,COUNT-3 / loop $ (on ECX) / pop ecx.
std::vector<uint8_t> Work(uint32_t count) {
    if (count < 4) return std::vector<uint8_t>(count, 0x90);
    const uint32_t passes = count - 3;
    return {0x66, 0x51,
            0x66, 0xB9, uint8_t(passes), uint8_t(passes >> 8), uint8_t(passes >> 16), uint8_t(passes >> 24),
            0x67, 0xE2, 0xFD,
            0x66, 0x59};
}

// The keyboard interrupt handler (16-bit code, 163 bytes): it takes the byte
// the controller holds (in al,64h; in al,60h), spends the counted loop a
// real BIOS spends on its translation tables, keeps the Ctrl, Shift and
// Alt bits of 0040:0017, and for a make code of any other key reads the
// key word (in ax,6Eh, the bench's controller's stand-in for the
// translation) and puts it at the buffer's tail unless the buffer is full.
// Break (46h) made with Ctrl held empties the buffer and leaves 0000h in
// it. Then the end-of-interrupt (out 20h) and iret.
//   push ax / push bx / push cx / push si / push ds / mov ax,40h / mov ds,ax
//   in al,64h / test al,1 / jz done / in al,60h / mov ah,al
//   mov cx,78h / loop $
//   mov cl,ah / and cl,7Fh / mov ch,0 / ch = 4, 2, 1, 8 for 1Dh, 2Ah, 36h, 38h
//   test ch,ch / jz key / or [17h],ch (make) or and [17h],~ch (break) / jmp done
// key: test ah,80h / jnz done / in ax,6Eh / cmp cl,46h / jne store
//   test byte [17h],4 / jz store
//   mov word [1Ah],1Eh / mov word [1Eh],0 / mov word [1Ch],20h / jmp done
// store: mov bx,[1Ch] / mov si,bx / add si,2 / cmp si,3Eh / jne +3 / mov si,1Eh
//   cmp si,[1Ah] / je done / mov [bx],ax / mov [1Ch],si
// done: mov al,20h / out 20h,al / pop ds / pop si / pop cx / pop bx / pop ax / iret
constexpr uint8_t KeyHandler[] = {
    0x50, 0x53, 0x51, 0x56, 0x1e, 0xb8, 0x40, 0x00, 0x8e, 0xd8, 0xe4, 0x64, 0xa8, 0x01, 0x0f, 0x84, 0x87,
    0x00, 0xe4, 0x60, 0x88, 0xc4, 0xb9, 0x78, 0x00, 0xe2, 0xfe, 0x88, 0xe1, 0x80, 0xe1, 0x7f, 0xb5, 0x00,
    0x80, 0xf9, 0x1d, 0x75, 0x02, 0xb5, 0x04, 0x80, 0xf9, 0x2a, 0x75, 0x02, 0xb5, 0x02, 0x80, 0xf9, 0x36,
    0x75, 0x02, 0xb5, 0x01, 0x80, 0xf9, 0x38, 0x75, 0x02, 0xb5, 0x08, 0x84, 0xed, 0x74, 0x13, 0xf6, 0xc4,
    0x80, 0x75, 0x06, 0x08, 0x2e, 0x17, 0x00, 0xeb, 0x4c, 0xf6, 0xd5, 0x20, 0x2e, 0x17, 0x00, 0xeb, 0x44,
    0xf6, 0xc4, 0x80, 0x75, 0x3f, 0xe5, 0x6e, 0x80, 0xf9, 0x46, 0x75, 0x1b, 0xf6, 0x06, 0x17, 0x00, 0x04,
    0x74, 0x14, 0xc7, 0x06, 0x1a, 0x00, 0x1e, 0x00, 0xc7, 0x06, 0x1e, 0x00, 0x00, 0x00, 0xc7, 0x06, 0x1c,
    0x00, 0x20, 0x00, 0xeb, 0x1d, 0x8b, 0x1e, 0x1c, 0x00, 0x89, 0xde, 0x83, 0xc6, 0x02, 0x83, 0xfe, 0x3e,
    0x75, 0x03, 0xbe, 0x1e, 0x00, 0x3b, 0x36, 0x1a, 0x00, 0x74, 0x06, 0x89, 0x07, 0x89, 0x36, 0x1c, 0x00,
    0xb0, 0x20, 0xe6, 0x20, 0x1f, 0x5e, 0x59, 0x5b, 0x58, 0xcf,
};
static_assert(sizeof(KeyHandler) == 163);

constexpr uint8_t Sti = 0xFB, IntN = 0xCD, Iret = 0xCF;

}  // namespace

void Bios::Reset(const std::array<uint16_t, 4>& comPorts, uint32_t ticksSinceMidnight, uint32_t tickWork,
                 bool keyHandler) {
    KeyHandlerOn = keyHandler;
    for (int v = 0; v < 256; ++v) {
        uint32_t stub = Linear(CodeSegment, StubOffset(uint8_t(v)));
        Mem.Write8(stub, Sti);
        Mem.Write8(stub + 1, IntN);
        Mem.Write8(stub + 2, uint8_t(v));
        Mem.Write8(stub + 3, Iret);
        uint32_t vector = DefaultVector(uint8_t(v));
        Mem.Write16(uint32_t(v) * 4, uint16_t(vector));
        Mem.Write16(uint32_t(v) * 4 + 2, uint16_t(vector >> 16));
    }
    std::vector<uint8_t> handler(std::begin(TimerHandler), std::end(TimerHandler));
    const std::vector<uint8_t> work = Work(tickWork);
    handler.insert(handler.end(), work.begin(), work.end());
    handler.insert(handler.end(), std::begin(TimerHandlerEnd), std::end(TimerHandlerEnd));
    for (size_t i = 0; i < handler.size(); ++i) {
        Mem.Write8(Linear(CodeSegment, uint16_t(TimerHandlerOffset + i)), handler[i]);
    }
    if (keyHandler) {
        for (size_t i = 0; i < sizeof(KeyHandler); ++i) {
            Mem.Write8(Linear(CodeSegment, uint16_t(KeyHandlerOffset + i)), KeyHandler[i]);
        }
    }
    Mem.Write8(Linear(CodeSegment, CriticalReturnOffset), IntN);
    Mem.Write8(Linear(CodeSegment, CriticalReturnOffset + 1), 0x24);
    Mem.Write32(Linear(CodeSegment, DiskDeviceHeaderOffset), 0xFFFFFFFF);  // the last driver
    Mem.Write16(Linear(CodeSegment, DiskDeviceHeaderOffset + 4), 0x0000);   // a block device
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
    if (keyHandler) {
        SetDataWord(KeyBufferHead, KeyBufferStart);
        SetDataWord(KeyBufferTail, KeyBufferStart);
    }
    SetMode(0x03);
}

bool Bios::TakeKeyWord(uint16_t& key) {
    const uint16_t head = DataWord(KeyBufferHead);
    if (head == DataWord(KeyBufferTail)) return false;
    key = DataWord(head);
    SetDataWord(KeyBufferHead, head + 2 == KeyBufferEnd ? KeyBufferStart : uint16_t(head + 2));
    return true;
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
    for (int page = 0; page < 8; ++page) SetDataWord(uint16_t(CursorPositions + 2 * page), 0);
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
        if (cpu.Bh() != 0) return ServiceResult::Unsupported("INT 10h function 02h on video page " + std::to_string(cpu.Bh()));
        SetCursor(cpu.Dh(), cpu.Dl());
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

#include "platform/stdstream.hpp"

#include "platform/dos/int21.hpp"
#include "platform/filehandle.hpp"

void StdWrite(const char* chars, uint16_t count) {
    uint16_t written;
    if (count > 0) HandleWrite(StdOutHandle, chars, count, written);
}

void StdEndLine() { StdWrite("\r\n", 2); }

void StdFlush() {}

uint8_t StdReadLine(char* chars, uint8_t room) {
    // Function 0Ah takes a buffer of [room including the CR][count][text, CR].
    // It keeps at most 254 characters; it beeps at more and so skips them.
    constexpr uint8_t MostTyped = 254;
    struct {
        uint8_t Room;
        uint8_t Count;
        char Text[MostTyped + 1];
    } line;
    line.Room = MostTyped + 1;
    line.Count = 0;
    Registers r{};
    r.Ax = 0x0A00;
    r.Dx = NearOffset(&line);
    Int21(r);
    // The console echoes the CR of Enter but no line feed: move down a row.
    StdWrite("\n", 1);
    uint8_t kept = line.Count < room ? line.Count : room;
    for (uint8_t i = 0; i < kept; ++i) chars[i] = line.Text[i];
    return kept;
}

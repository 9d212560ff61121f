// Text files with result codes instead of fatal errors.
//
// A group of operations (open, writes, close) reports through one result
// code. The first failure of a group sticks: later operations of the group do
// nothing, but FileClose always runs and closes an open handle. Written text
// is held in the record's buffer and reaches the file at the latest at
// FileClose; a failed flush shows in the code. FileResult gives the code and
// sets it back to 0. A group that appends and fails part-way (a full disk)
// cuts the file back to the length it had when it was opened, so the file
// never holds half a line.
//
// Not handled: reading text (the program only tests that a file opens),
// sharing modes, names longer than FileNameMax.
#pragma once

#include <stdint.h>

#include "text/bounded.hpp"

constexpr uint8_t FileNameMax = 79;
constexpr uint16_t FileBufferBytes = 128;

// Result codes: DOS's error codes (2 file not found, 3 path not found,
// 5 access denied, 50h file exists, ...) and these two of our own.
constexpr uint16_t FileOk = 0;
constexpr uint16_t FileErrorDiskFull = 101;  // DOS wrote fewer bytes than asked
constexpr uint16_t FileErrorNotOpen = 103;   // written or closed while not open

enum class FileMode : uint8_t { Closed, Reading, Writing };

struct TextFile {
    char Name[FileNameMax + 1];  // zero-terminated, as DOS takes it
    uint16_t Handle;
    FileMode Mode;
    bool Appending;
    uint32_t StartLength;  // the length when opened for appending
    uint16_t Buffered;
    char Buffer[FileBufferBytes];
};

void FileBind(TextFile& file, const char* name, uint8_t length);
void FileOpenRead(TextFile& file);   // an existing file, for reading
void FileCreate(TextFile& file);     // creates the file, emptying one of that name
void FileCreateNew(TextFile& file);  // creates the file; fails (50h) when it exists
void FileAppend(TextFile& file);     // an existing file, writing behind its content
void FileWrite(TextFile& file, const char* chars, uint16_t count);
void FileEndLine(TextFile& file);    // carriage return and line feed
void FileClose(TextFile& file);
uint16_t FileResult();

template <unsigned N>
void FileBindText(TextFile& file, const BoundedText<N>& name) {
    FileBind(file, name.Chars, name.Length < FileNameMax ? name.Length : FileNameMax);
}

template <unsigned N>
void FileWriteText(TextFile& file, const BoundedText<N>& text) {
    FileWrite(file, text.Chars, text.Length);
}

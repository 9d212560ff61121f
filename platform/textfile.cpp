// Text files over DOS's handle services, the same in both builds.
//
// One result code serves every file: a group of operations is one file's
// open, writes and close, and the program takes the code once after it.
// The code keeps the first failure, so whatever went wrong first is what
// the caller learns, and the operations after it do nothing but close.
#include "platform/textfile.hpp"

#include "platform/filehandle.hpp"

namespace {

uint16_t Result = FileOk;

// Keeps the first failure; a code of 0 (a step that worked) changes nothing.
void Fail(uint16_t code) {
    if (Result == FileOk) Result = code;
}

// Writes the buffer out. The buffer is empty afterwards whatever happened:
// text that could not be written is lost with the group.
void Flush(TextFile& file) {
    if (file.Buffered == 0) return;  // a write of 0 bytes would cut the file
    uint16_t written = 0;
    uint16_t code = HandleWrite(file.Handle, file.Buffer, file.Buffered, written);
    if (code != 0) {
        Fail(code);
    } else if (written < file.Buffered) {
        Fail(FileErrorDiskFull);
    }
    file.Buffered = 0;
}

// Makes a handle into an open record. An open record is closed first, so
// that no handle is left behind.
void Opened(TextFile& file, uint16_t code, uint16_t handle, FileMode mode) {
    if (code != 0) {
        Fail(code);
        return;
    }
    file.Handle = handle;
    file.Mode = mode;
    file.Appending = false;
    file.StartLength = 0;
    file.Buffered = 0;
}

bool MayOpen(TextFile& file) {
    if (Result != FileOk) return false;
    if (file.Mode != FileMode::Closed) FileClose(file);
    return Result == FileOk;
}

}  // namespace

// Binding touches no file, so a failure held from earlier does not stop it.
void FileBind(TextFile& file, const char* name, uint8_t length) {
    uint8_t kept = length < FileNameMax ? length : FileNameMax;
    for (uint8_t i = 0; i < kept; ++i) file.Name[i] = name[i];
    file.Name[kept] = 0;
    file.Handle = 0;
    file.Mode = FileMode::Closed;
    file.Appending = false;
    file.StartLength = 0;
    file.Buffered = 0;
}

void FileOpenRead(TextFile& file) {
    if (!MayOpen(file)) return;
    uint16_t handle = 0;
    uint16_t code = HandleOpen(file.Name, AccessRead, handle);
    Opened(file, code, handle, FileMode::Reading);
}

void FileCreate(TextFile& file) {
    if (!MayOpen(file)) return;
    uint16_t handle = 0;
    uint16_t code = HandleCreate(file.Name, handle);
    Opened(file, code, handle, FileMode::Writing);
}

void FileCreateNew(TextFile& file) {
    if (!MayOpen(file)) return;
    uint16_t handle = 0;
    uint16_t code = HandleCreateNew(file.Name, handle);
    Opened(file, code, handle, FileMode::Writing);
}

void FileAppend(TextFile& file) {
    if (!MayOpen(file)) return;
    uint16_t handle = 0;
    uint16_t code = HandleOpen(file.Name, AccessWrite, handle);
    Opened(file, code, handle, FileMode::Writing);
    if (Result != FileOk) return;
    // Until the end is known, nothing can be cut back to it; a failed seek
    // leaves the record open for FileClose to give the handle back.
    uint32_t end = 0;
    code = HandleSeek(file.Handle, SeekFromEnd, 0, end);
    if (code != 0) {
        Fail(code);
        return;
    }
    file.Appending = true;
    file.StartLength = end;
}

void FileWrite(TextFile& file, const char* chars, uint16_t count) {
    if (Result != FileOk) return;
    if (file.Mode != FileMode::Writing) {
        Fail(FileErrorNotOpen);
        return;
    }
    for (uint16_t i = 0; i < count && Result == FileOk; ++i) {
        file.Buffer[file.Buffered++] = chars[i];
        if (file.Buffered == FileBufferBytes) Flush(file);
    }
}

void FileEndLine(TextFile& file) { FileWrite(file, "\r\n", 2); }

void FileClose(TextFile& file) {
    if (file.Mode == FileMode::Closed) {
        Fail(FileErrorNotOpen);
        return;
    }
    if (file.Mode == FileMode::Writing && Result == FileOk) Flush(file);
    if (Result != FileOk && file.Appending) {
        // The group failed part-way: the file goes back to the length it
        // had, so it never ends in part of a line. Failures here cannot
        // change the code, which holds the first one already.
        uint32_t position = 0;
        uint16_t ignored = 0;
        if (HandleSeek(file.Handle, SeekFromStart, file.StartLength, position) == 0) {
            HandleWrite(file.Handle, file.Buffer, 0, ignored);
        }
    }
    Fail(HandleClose(file.Handle));
    file.Mode = FileMode::Closed;
    file.Appending = false;
    file.Buffered = 0;
}

uint16_t FileResult() {
    uint16_t code = Result;
    Result = FileOk;
    return code;
}

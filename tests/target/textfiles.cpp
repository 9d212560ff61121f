// Test program for the text files over DOS's handle services: each group's
// result code, the files that groups leave behind, and the rules that a
// failed group relies on (later steps do nothing, close still runs). It
// starts in an empty folder; the runner compares the files it leaves, as
// well as its output, with the host build's.
#include "platform/stdstream.hpp"
#include "platform/textfile.hpp"
#include "text/helpers.hpp"

void ProgramMain();

namespace {
TextFile File;

void Report(const char* what) {
    StdWriteLine(Text255(what) + ": " + IntToText(FileResult()));
}

void Bind(const char* name) { FileBind(File, name, uint8_t(CStringLength(name))); }

void WriteLine(const char* text) {
    FileWriteText(File, Text255(text));
    FileEndLine(File);
}

void AppendLines(const char* name, const char* first, const char* second) {
    Bind(name);
    FileAppend(File);
    WriteLine(first);
    WriteLine(second);
    FileClose(File);
}

// A text longer than the record's buffer, so that it goes out in pieces.
void WriteLongLine() {
    FileWriteText(File, RepeatChar(200, 'x') + RepeatChar(100, 'y'));
    FileEndLine(File);
}
}  // namespace

void ProgramMain() {
    Bind("MISSING.TXT");
    FileOpenRead(File);
    FileClose(File);
    Report("open a missing file for reading");

    Bind("NOSUCHDI\\A.TXT");
    FileCreate(File);
    FileClose(File);
    Report("create in a missing folder");

    Bind("LOG.CSV");
    FileCreateNew(File);
    FileClose(File);
    Report("create a new file");

    AppendLines("LOG.CSV", "first, line", "second, line");
    Report("append two lines");

    Bind("log.csv");
    FileCreateNew(File);
    FileClose(File);
    Report("create-new on an existing file (other case)");

    AppendLines("LOG.CSV", "third", "fourth");
    Report("append two more");

    Bind("LOG.CSV");
    FileOpenRead(File);
    FileClose(File);
    Report("open it for reading");

    Bind("LONG.TXT");
    FileCreate(File);
    WriteLongLine();
    FileClose(File);
    Report("create and write a 300-character line");

    Bind("EMPTIED.TXT");
    FileCreate(File);
    WriteLine("an old line, longer than the new one");
    FileClose(File);
    FileCreate(File);
    WriteLine("emptied and written again");
    FileClose(File);
    Report("create empties an existing file");

    Bind("LOG.CSV");
    WriteLine("never written");
    FileClose(File);
    Report("write and close a file that is not open");

    // A failed open makes the rest of its group do nothing: the append that
    // follows in the same group writes nothing, and the code stays the first.
    Bind("MISSING.TXT");
    FileAppend(File);
    WriteLine("lost");
    FileClose(File);
    AppendLines("LOG.CSV", "not written either", "nor this");
    Report("append to a missing file, then to LOG.CSV in the same group");

    AppendLines("LOG.CSV", "fifth", "sixth");
    Report("append after the code was taken");
    StdWriteLine(Text255("END"));
}

// Text files over the handle services, on real files in a fresh folder per
// test, with failures injected into the services and a disk that fills up.
// What they protect: the first failure of a group is the one reported, the
// steps after it do nothing, the close always gives the handle back, text
// held in the buffer reaches the file at the close, and a failed append
// leaves the file as it was, never with part of a line.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/filehandle.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/textfile.hpp"
#include "tests/unit/test_folder.hpp"

namespace {

using Host::FileService;
using OpenStep = void (*)(TextFile&);

constexpr const char* LogName = "LOG.CSV";
constexpr uint16_t WriteProtected = 0x13;
constexpr uint16_t FailedByHandler = 0x53;

class TextFileTest : public ::testing::Test, protected TestFolder {
protected:
    void SetUp() override {
        Host::Reset();
        ASSERT_TRUE(MakeFolder("vlhkomer-files-"));
        FileResult();  // a code an earlier test left behind
        Bind(LogName);
    }

    void TearDown() override {
        FileResult();
        Host::Reset();
        RemoveFolder();
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

    void Bind(const char* name) { FileBind(File, name, uint8_t(strlen(name))); }

    void WriteLine(const std::string& line) {
        FileWrite(File, line.data(), uint16_t(line.size()));
        FileEndLine(File);
    }

    // One group: open, the lines, close; gives the group's code.
    uint16_t Group(OpenStep open, const std::vector<std::string>& lines) {
        open(File);
        for (const std::string& line : lines) WriteLine(line);
        FileClose(File);
        return FileResult();
    }

    TextFile File{};
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// ---- Groups that succeed -------------------------------------------------

TEST_F(TextFileTest, GroupsWriteWholeLines) {
    const std::string longLine(300, 'L');  // more than two buffers
    struct Case {
        const char* What;
        const char* DiskName;
        const char* Before;  // nullptr: no file
        OpenStep Open;
        std::vector<std::string> Written;
        std::string After;
    };
    const Case cases[] = {
        {"create makes a new file", LogName, nullptr, FileCreate, {"a", "b"}, "a\r\nb\r\n"},
        {"create empties an existing file", LogName, "old\r\n", FileCreate, {"new"}, "new\r\n"},
        {"create new makes a new file", LogName, nullptr, FileCreateNew, {"x"}, "x\r\n"},
        {"append writes behind the content", LogName, "old\r\n", FileAppend, {"new"},
         "old\r\nnew\r\n"},
        {"append finds the file whatever its case", "log.csv", "old\r\n", FileAppend, {"new"},
         "old\r\nnew\r\n"},
        {"a line longer than the buffer", LogName, nullptr, FileCreate, {longLine},
         longLine + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string otherName = c.DiskName == std::string(LogName) ? "log.csv" : LogName;
        std::filesystem::remove(PathOf(LogName));
        std::filesystem::remove(PathOf("log.csv"));
        if (c.Before != nullptr) Put(c.DiskName, c.Before);
        EXPECT_EQ(Group(c.Open, c.Written), FileOk);
        EXPECT_EQ(Content(c.DiskName), c.After);
        EXPECT_FALSE(Exists(otherName));
        EXPECT_EQ(Host::OpenHandles(), 0);
    }
}

TEST_F(TextFileTest, BufferedTextReachesTheFileAtClose) {
    FileCreate(File);
    WriteLine("held back");
    EXPECT_EQ(Content(LogName), "");
    FileClose(File);
    EXPECT_EQ(FileResult(), FileOk);
    EXPECT_EQ(Content(LogName), "held back\r\n");
}

TEST_F(TextFileTest, NamesTakeFoldersWithBackslashes) {
    std::filesystem::create_directory(PathOf("sub"));
    Bind("SUB\\NEW.CSV");
    EXPECT_EQ(Group(FileCreate, {"x"}), FileOk);
    EXPECT_EQ(Content("sub/NEW.CSV"), "x\r\n");
}

// ---- Failures ------------------------------------------------------------

TEST_F(TextFileTest, FirstFailureSticksAndCloseStillCloses) {
    // Lines of 100, 100 and 300 bytes: the buffer goes out three times as it
    // fills and once more at the close, so steps that should do nothing
    // after a failure would have buffers to write.
    const std::vector<std::string> lines = {std::string(98, 'a'), std::string(98, 'b'),
                                            std::string(298, 'c')};
    const std::string written = Lines(lines);
    const std::string old = "old\r\n";
    struct Case {
        const char* What;
        OpenStep Open;
        FileService Service;
        int Nth;
        uint16_t Code;
        std::string After;
    };
    const Case cases[] = {
        {"append cannot open", FileAppend, FileService::Open, 1, DosErrorAccessDenied, old},
        {"append cannot find the end", FileAppend, FileService::Seek, 1, FailedByHandler, old},
        {"append, first write fails", FileAppend, FileService::Write, 1, WriteProtected, old},
        {"append, second write fails: cut back", FileAppend, FileService::Write, 2,
         WriteProtected, old},
        {"append, close fails after the writes", FileAppend, FileService::Close, 1,
         FailedByHandler, old + written},
        {"create fails: the old file stays", FileCreate, FileService::Create, 1,
         DosErrorAccessDenied, old},
        {"create, first write fails: nothing is written", FileCreate, FileService::Write, 1,
         WriteProtected, ""},
        {"create, second write fails: later text is not written", FileCreate,
         FileService::Write, 2, WriteProtected, written.substr(0, FileBufferBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Put(LogName, old);
        Host::FailFileService(c.Service, c.Code, c.Nth);
        EXPECT_EQ(Group(c.Open, lines), c.Code);
        EXPECT_EQ(Content(LogName), c.After);
        EXPECT_EQ(Host::OpenHandles(), 0);
        EXPECT_EQ(FileResult(), FileOk);
    }
}

TEST_F(TextFileTest, LaterFailuresDoNotReplaceTheFirst) {
    Put(LogName, "old\r\n");
    Host::FailFileService(FileService::Write, WriteProtected);
    Host::FailFileService(FileService::Close, FailedByHandler);
    EXPECT_EQ(Group(FileAppend, {"new"}), WriteProtected);
    EXPECT_EQ(Host::OpenHandles(), 0);
    EXPECT_EQ(Content(LogName), "old\r\n");
}

TEST_F(TextFileTest, CodeStaysUntilItIsTaken) {
    FileOpenRead(File);  // no such file
    FileClose(File);
    Bind("OTHER.CSV");
    FileCreate(File);
    WriteLine("lost");
    FileClose(File);
    EXPECT_FALSE(Exists("OTHER.CSV"));
    EXPECT_EQ(FileResult(), DosErrorFileNotFound);
    EXPECT_EQ(FileResult(), FileOk);
    Bind("OTHER.CSV");
    EXPECT_EQ(Group(FileCreate, {"kept"}), FileOk);
    EXPECT_EQ(Content("OTHER.CSV"), "kept\r\n");
}

TEST_F(TextFileTest, FullDiskLeavesOnlyWholeLines) {
    const std::string longLine(300, 'L');
    struct Case {
        const char* What;
        int64_t Free;
        std::vector<std::string> Groups;  // one line per group
        std::vector<uint16_t> Results;
        std::string After;
    };
    const Case cases[] = {
        {"no room at all", 0, {"line one"}, {FileErrorDiskFull}, "old\r\n"},
        {"room for half a line", 5, {"line one"}, {FileErrorDiskFull}, "old\r\n"},
        {"room for exactly one line", 10, {"line one", "line two"}, {FileOk, FileErrorDiskFull},
         "old\r\nline one\r\n"},
        {"a shorter line fits after a failed one", 15, {"line one", "line two", "x"},
         {FileOk, FileErrorDiskFull, FileOk}, "old\r\nline one\r\nx\r\n"},
        {"a long line fails in its second buffer", 200, {longLine}, {FileErrorDiskFull},
         "old\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Put(LogName, "old\r\n");
        Host::SetDiskFree(c.Free);
        for (size_t i = 0; i < c.Groups.size(); ++i) {
            EXPECT_EQ(Group(FileAppend, {c.Groups[i]}), c.Results[i]) << "group " << i;
        }
        EXPECT_EQ(Content(LogName), c.After);
        EXPECT_EQ(Host::OpenHandles(), 0);
    }
}

TEST_F(TextFileTest, CreateNewRefusesAnExistingFileAndKeepsIt) {
    for (const char* diskName : {LogName, "log.csv"}) {
        SCOPED_TRACE(diskName);
        std::filesystem::remove(PathOf(LogName));
        std::filesystem::remove(PathOf("log.csv"));
        Put(diskName, "keep\r\n");
        EXPECT_EQ(Group(FileCreateNew, {"new"}), DosErrorFileExists);
        EXPECT_EQ(Content(diskName), "keep\r\n");
        EXPECT_EQ(Host::OpenHandles(), 0);
    }
}

TEST_F(TextFileTest, ReadOnlyFileOpensForReadingOnly) {
    Put(LogName, "old\r\n");
    chmod(PathOf(LogName).c_str(), 0444);
    EXPECT_EQ(Group(FileOpenRead, {}), FileOk);
    EXPECT_EQ(Group(FileAppend, {"new"}), DosErrorAccessDenied);
    EXPECT_EQ(Group(FileCreate, {"new"}), DosErrorAccessDenied);
    EXPECT_EQ(Content(LogName), "old\r\n");
    EXPECT_EQ(Host::OpenHandles(), 0);
}

TEST_F(TextFileTest, OpenForReadingReportsWhatIsMissing) {
    std::filesystem::create_directory(PathOf("sub"));
    Put("sub/DATA.CSV", "x\r\n");
    struct Case {
        const char* Name;
        uint16_t Result;
    };
    const Case cases[] = {
        {"MISSING.CSV", DosErrorFileNotFound},
        {"NOSUCH\\DATA.CSV", DosErrorPathNotFound},
        {"SUB\\DATA.CSV", FileOk},
        {"sub\\data.csv", FileOk},
        {"SUB", DosErrorAccessDenied},
        {"DATA?.CSV", DosErrorFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bind(c.Name);
        EXPECT_EQ(Group(FileOpenRead, {}), c.Result);
        EXPECT_EQ(Host::OpenHandles(), 0);
    }
}

TEST_F(TextFileTest, WritingOrClosingWhatIsNotOpenFails) {
    Put(LogName, "old\r\n");
    struct Case {
        const char* What;
        OpenStep Open;  // nullptr: not opened
        bool Write;
    };
    const Case cases[] = {
        {"write to a closed file", nullptr, true},
        {"close a closed file", nullptr, false},
        {"write to a file open for reading", FileOpenRead, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bind(LogName);
        if (c.Open != nullptr) c.Open(File);
        if (c.Write) WriteLine("new");
        FileClose(File);
        EXPECT_EQ(FileResult(), FileErrorNotOpen);
        EXPECT_EQ(Content(LogName), "old\r\n");
        EXPECT_EQ(Host::OpenHandles(), 0);
    }
}

TEST_F(TextFileTest, BindKeepsAtMostTheLongestName) {
    struct Case {
        std::string Given;
        uint8_t Length;
        std::string Kept;
    };
    const std::string longName(100, 'N');
    const Case cases[] = {
        {"ABCDEF", 3, "ABC"},
        {longName, 100, longName.substr(0, FileNameMax)},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kept);
        memset(&File, 0x55, sizeof File);
        FileBind(File, c.Given.data(), c.Length);
        EXPECT_EQ(std::string(File.Name), c.Kept);
        EXPECT_EQ(File.Mode, FileMode::Closed);
        if (c.Kept.size() + 1 < sizeof File.Name) {
            EXPECT_EQ(uint8_t(File.Name[c.Kept.size() + 1]), 0x55);  // nothing beyond the end
        }
    }
}

}  // namespace

// The DOS file services on the host folder, called as a program calls them
// (registers and memory through INT 21h), with DOS's error codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dos_fixture.hpp"

using namespace Bench;
namespace fs = std::filesystem;

namespace {

struct FileServices : BenchTest::DosFixture {
    FileServices() : DosFixture("benchfiles") {}
    void TearDown() override {
        fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::add);
        DosFixture::TearDown();
    }
};

TEST_F(FileServices, OpenCreateAndCreateNewGiveDosErrors) {
    MakeFile("exists.txt", "old");
    MakeFile("locked.txt", "ro", true);
    fs::create_directory(Folder / "Sub");
    MakeFile("Sub/inner.csv", "in");
    struct Case {
        uint16_t Function;  // AX
        const char* Name;
        uint16_t Error;
    };
    const Case cases[] = {
        {0x3D00, "MISSING.TXT", 0x02},        // open: file not found
        {0x3D00, "NODIR\\A.TXT", 0x03},       // path not found
        {0x3D00, "EXISTS.TXT", 0},            // found whatever its case
        {0x3D00, "sub\\INNER.CSV", 0},        // folders too
        {0x3D00, "C:\\SUB\\INNER.CSV", 0},    // the drive and the root
        {0x3D00, "D:\\EXISTS.TXT", 0x03},     // only drive C
        {0x3D00, "..\\EXISTS.TXT", 0x03},     // cannot leave the folder
        {0x3D00, "*.TXT", 0x02},              // no wildcards
        {0x3D00, "SUB", 0x05},                // a folder is not a file
        {0x3D03, "EXISTS.TXT", 0x0C},         // invalid access code
        {0x3D00, "LOCKED.TXT", 0},            // read-only: reading is fine
        {0x3D01, "LOCKED.TXT", 0x05},         // writing is denied
        {0x3D02, "LOCKED.TXT", 0x05},
        {0x3C00, "LOCKED.TXT", 0x05},         // and so is emptying it
        {0x3C00, "NODIR\\NEW.TXT", 0x03},
        {0x3C00, "Fresh.Txt", 0},
        {0x5B00, "EXISTS.TXT", 0x50},         // create new: it exists
        {0x5B00, "brand.new", 0},
        {0x5B00, "SUB\\", 0x03},
    };
    for (const Case& c : cases) {
        Cpu cpu = NameCall(c.Function, c.Name);
        EXPECT_EQ(ErrorOf(cpu), c.Error) << std::hex << c.Function << " " << c.Name;
        if (!cpu.Flag(Cpu::CarryFlag)) {
            EXPECT_GE(cpu.Ax(), DosFiles::FirstFileHandle) << c.Name;
            EXPECT_EQ(ErrorOf(Call(0x3E00, cpu.Ax())), 0);
        }
    }
    EXPECT_TRUE(fs::exists(Folder / "Fresh.Txt")) << "a new file keeps the name as given";
    EXPECT_TRUE(fs::exists(Folder / "brand.new"));
    EXPECT_EQ(Content("exists.txt"), "old");
}

TEST_F(FileServices, NamesAreCutTo83AsDosCutsThem) {
    Cpu cpu = NameCall(0x3C00, "LONGFILENAME.TEXT");
    ASSERT_EQ(ErrorOf(cpu), 0);
    Call(0x3E00, cpu.Ax());
    EXPECT_TRUE(fs::exists(Folder / "LONGFILE.TEX"));
    EXPECT_EQ(ErrorOf(NameCall(0x3D00, "longfile.tex")), 0);
}

// Names DOS cannot parse (a character that ends a name, a second dot, no
// base) are paths it cannot find, in every service that takes a name, in a
// folder's name too; nothing reaches the host folder.
TEST_F(FileServices, NamesDosCannotParseAreNotFoundAndCreateNothing) {
    fs::create_directory(Folder / "SUB");
    const char* const names[] = {"A+B.CSV", "A|B.CSV", "A<B>.CSV", "A,B.CSV", "A;B.CSV", "A=B.CSV",
                                 "A[B].CSV", "A\"B.CSV", "A.B.C", ".CSV", "A B.CSV", "A+B\\X.CSV",
                                 "SUB\\A:B.CSV"};
    for (const char* name : names) {
        for (uint16_t service : {uint16_t(0x3C00), uint16_t(0x5B00), uint16_t(0x3D00)}) {
            EXPECT_EQ(ErrorOf(NameCall(service, name)), 0x03) << name << " " << std::hex << service;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1) << "only SUB";
    Cpu ok = NameCall(0x5B00, "SUB\\OK1.CSV");
    ASSERT_EQ(ErrorOf(ok), 0);
    Call(0x3E00, ok.Ax());
    EXPECT_TRUE(fs::exists(Folder / "SUB" / "OK1.CSV"));
}

TEST_F(FileServices, CreateEmptiesAnExistingFileFoundWhateverItsCase) {
    MakeFile("log.csv", "old content");
    Cpu cpu = NameCall(0x3C00, "LOG.CSV");
    ASSERT_EQ(ErrorOf(cpu), 0);
    EXPECT_EQ(WriteCall(cpu.Ax(), "new").Ax(), 3);
    Call(0x3E00, cpu.Ax());
    EXPECT_EQ(Content("log.csv"), "new");
    EXPECT_FALSE(fs::exists(Folder / "LOG.CSV") && !fs::equivalent(Folder / "LOG.CSV", Folder / "log.csv"));
}

TEST_F(FileServices, HandlesRefuseWhatTheyWereNotOpenedFor) {
    MakeFile("data.txt", "0123456789");
    uint16_t reader = NameCall(0x3D00, "DATA.TXT").Ax();
    uint16_t writer = NameCall(0x3D01, "DATA.TXT").Ax();
    EXPECT_EQ(ErrorOf(WriteCall(reader, "x")), 0x05);
    Cpu cpu;
    EXPECT_EQ(ReadCall(writer, 4, &cpu), "error 5");
    EXPECT_EQ(ReadCall(reader, 4), "0123");
    EXPECT_EQ(ReadCall(reader, 100), "456789");
    EXPECT_EQ(ReadCall(reader, 100), "") << "0 bytes at the end";
    struct Case {
        uint16_t Ax, Bx;
    };
    const Case invalid[] = {{0x3E00, 19}, {0x3E00, 200}, {0x4200, 19}, {0x3F00, 12}, {0x4000, 13}};
    for (const Case& c : invalid) EXPECT_EQ(ErrorOf(Call(c.Ax, c.Bx, 1, BufferAt)), 0x06) << std::hex << c.Ax << " " << c.Bx;
    EXPECT_EQ(ErrorOf(Call(0x3E00, reader)), 0);
    EXPECT_EQ(ErrorOf(Call(0x3E00, reader)), 0x06) << "closed twice";
}

TEST_F(FileServices, SeekMovesThePointerFromEachOrigin) {
    MakeFile("seek.txt", "abcdefghij");
    uint16_t h = NameCall(0x3D02, "SEEK.TXT").Ax();
    struct Case {
        uint8_t Origin;
        int32_t Offset;
        uint32_t Position;
        const char* ReadThere;
    };
    const Case cases[] = {
        {0, 3, 3, "de"}, {1, 1, 6, "gh"}, {2, 0, 10, ""}, {2, -4, 6, "gh"}, {0, 0, 0, "ab"}, {1, -2, 0, "ab"},
    };
    for (const Case& c : cases) {
        Cpu cpu = Call(uint16_t(0x4200 | c.Origin), h, uint16_t(uint32_t(c.Offset) >> 16), uint16_t(c.Offset));
        ASSERT_EQ(ErrorOf(cpu), 0);
        EXPECT_EQ(uint32_t(cpu.Dx()) << 16 | cpu.Ax(), c.Position) << int(c.Origin) << " " << c.Offset;
        EXPECT_EQ(ReadCall(h, 2), c.ReadThere) << int(c.Origin) << " " << c.Offset;
    }
    EXPECT_EQ(ErrorOf(Call(0x4203, h)), 0x01) << "invalid origin";
}

TEST_F(FileServices, WriteOfNothingCutsTheFileAtThePointer) {
    MakeFile("cut.txt", "keep-drop");
    uint16_t h = NameCall(0x3D01, "CUT.TXT").Ax();
    Call(0x4200, h, 0, 4);
    Cpu cpu = WriteCall(h, "");
    EXPECT_EQ(ErrorOf(cpu), 0);
    EXPECT_EQ(cpu.Ax(), 0);
    Call(0x3E00, h);
    EXPECT_EQ(Content("cut.txt"), "keep");
}

TEST_F(FileServices, FullDiskGivesAShortWriteWithoutAnError) {
    struct Case {
        int64_t Free;
        std::vector<std::string> Writes;
        std::vector<uint16_t> Written;
        const char* Content;
    };
    const Case cases[] = {
        {10, {"12345", "67890"}, {5, 5}, "1234567890"},
        {8, {"12345", "67890"}, {5, 3}, "12345678"},
        {8, {"12345", "67890", "x"}, {5, 3, 0}, "12345678"},
        {0, {"abc"}, {0}, ""},
    };
    for (const Case& c : cases) {
        fs::remove(Folder / "FULL.TXT");
        Start(c.Free);
        uint16_t h = NameCall(0x3C00, "FULL.TXT").Ax();
        for (size_t i = 0; i < c.Writes.size(); ++i) {
            Cpu cpu = WriteCall(h, c.Writes[i]);
            EXPECT_FALSE(cpu.Flag(Cpu::CarryFlag));
            EXPECT_EQ(cpu.Ax(), c.Written[i]) << c.Free << " write " << i;
        }
        Call(0x3E00, h);
        EXPECT_EQ(Content("FULL.TXT"), c.Content) << c.Free;
    }
}

// A full spell: nothing grows a file while it lasts, a cut still gives
// space back, and afterwards the room is what it would have been without
// the spell: no limit, or what is left of the limit.
TEST_F(FileServices, AFullSpellTakesTheRoomOnlyWhileItLasts) {
    using namespace std::chrono_literals;
    DiskSchedule schedule;
    schedule.Full.push_back({10s, 20s});
    struct Case {
        int64_t Free;
        uint16_t WrittenAfter;
        const char* Content;
    };
    const Case cases[] = {{-1, 5, "abc12345"}, {6, 3, "abc123"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Free);
        fs::remove(Folder / "FULL.TXT");
        Start(c.Free, schedule);
        uint16_t h = NameCall(0x3C00, "FULL.TXT").Ax();
        EXPECT_EQ(WriteCall(h, "abcd").Ax(), 4);
        Files->SetNow(15s);
        Cpu inSpell = WriteCall(h, "xyz");
        EXPECT_FALSE(inSpell.Flag(Cpu::CarryFlag));
        EXPECT_EQ(inSpell.Ax(), 0);
        Call(0x4200, h, 0, 3);
        EXPECT_EQ(ErrorOf(WriteCall(h, "")), 0) << "a cut in the spell";
        Files->SetNow(20s);
        EXPECT_EQ(WriteCall(h, "12345").Ax(), c.WrittenAfter);
        Call(0x3E00, h);
        EXPECT_EQ(Content("FULL.TXT"), c.Content);
    }
}

// A DOS file ends at 4 GiB - 1: a write past that fails with "access
// denied" and leaves the file as it was; a host file longer than that is
// seen to end there, and neither written nor cut, so that nothing wraps
// round onto its first bytes.
TEST_F(FileServices, FilesEndAt4GiBLessOneAndAWritePastThatFails) {
    constexpr uint32_t Longest = 0xFFFFFFFF;
    struct Case {
        uint64_t Size;       // of the sparse host file, its first bytes "head"
        uint32_t Position;   // where the write is made (from the start)
        const char* Write;
        uint16_t Error;
    };
    const Case cases[] = {
        {Longest - 3, Longest - 3, "abc", 0},          // to the last byte there can be
        {Longest - 3, Longest - 3, "abcd", 0x05},      // one byte past it
        {Longest, Longest, "", 0},                     // a cut where the file ends
        {uint64_t(Longest) + 100, 0, "x", 0x05},       // a host file DOS could not hold
        {uint64_t(Longest) + 100, Longest, "", 0x05},  // nor cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Size << " at " << c.Position << " '" << c.Write << "'");
        MakeFile("big.csv", "head");
        fs::resize_file(Folder / "big.csv", c.Size);
        uint16_t h = NameCall(0x3D01, "BIG.CSV").Ax();
        Cpu end = Call(0x4202, h, 0, 0);
        EXPECT_EQ(uint32_t(end.Dx()) << 16 | end.Ax(), std::min<uint64_t>(c.Size, Longest));
        Call(0x4200, h, uint16_t(c.Position >> 16), uint16_t(c.Position));
        EXPECT_EQ(ErrorOf(WriteCall(h, c.Write)), c.Error);
        Call(0x3E00, h);
        const uint64_t grown = c.Position + std::string(c.Write).size();
        EXPECT_EQ(fs::file_size(Folder / "big.csv"), c.Error ? c.Size : std::max(c.Size, grown));
        char head[4] = {};
        std::ifstream(Folder / "big.csv", std::ios::binary).read(head, sizeof head);
        EXPECT_EQ(std::string(head, sizeof head), "head");
        fs::remove(Folder / "big.csv");
    }
}

TEST_F(FileServices, OverwritingInsideAFileNeedsNoFreeSpace) {
    MakeFile("over.txt", "aaaaaaaaaa");
    Start(2);
    uint16_t h = NameCall(0x3D01, "OVER.TXT").Ax();
    Call(0x4200, h, 0, 6);
    EXPECT_EQ(WriteCall(h, "bbbbbb").Ax(), 6) << "4 bytes over old content, 2 new";
    EXPECT_EQ(WriteCall(h, "c").Ax(), 0);
    Call(0x3E00, h);
    EXPECT_EQ(Content("over.txt"), "aaaaaabbbbbb");
}

TEST_F(FileServices, RunsOutOfHandles) {
    MakeFile("many.txt", "");
    int opened = 0;
    uint16_t error = 0;
    while (opened < 30 && (error = ErrorOf(NameCall(0x3D00, "MANY.TXT"))) == 0) ++opened;
    EXPECT_EQ(opened, DosFiles::Handles - DosFiles::FirstFileHandle);
    EXPECT_EQ(error, 0x04);
}

TEST_F(FileServices, StandardOutputGoesToTheConsoleOrItsRedirection) {
    EXPECT_EQ(WriteCall(1, "hello").Ax(), 5);
    EXPECT_EQ(TheBios.CharAt(0, 0), 'h');
    EXPECT_EQ(TheBios.CursorColumn(), 5);
    std::string path = (Folder / "redirected.out").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    TheDos->StdoutFile = out;
    EXPECT_EQ(WriteCall(1, "to file\r\n").Ax(), 9);
    EXPECT_EQ(WriteCall(2, "!").Ax(), 1) << "handle 2 stays on the console";
    std::fclose(out);
    TheDos->StdoutFile = nullptr;
    EXPECT_EQ(Content("redirected.out"), "to file\r\n");
    EXPECT_EQ(TheBios.CharAt(0, 5), '!');
}

}  // namespace

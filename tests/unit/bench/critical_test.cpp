// Critical errors as DOS raises them: a disk out of the drive, a
// write-protected one, another disk put in; the program's INT 24h handler
// called with DOS's registers and stack, its answers acted on, and DOS's
// own "Abort, Retry, Fail?" when the program has no handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/screenfile.hpp"
#include "bench_programs.hpp"
#include "temp_folder.hpp"

using namespace Bench;
using BenchTest::Program;
namespace fs = std::filesystem;

namespace {

constexpr Picoseconds Second = std::chrono::seconds{1};

// The program's own handler: notes AX and DI on entry and the caller's AX
// from the stack DOS set up (its word 3, above the handler's frame), then
// answers with the byte at "answer".
void EmitHandler(Program& p, uint8_t answer) {
    p.Label("handler").Emit({0xA3}).AddressOf("entryAx");                  // mov [entryAx],ax
    p.Emit({0x89, 0x3E}).AddressOf("entryDi");                             // mov [entryDi],di
    p.Emit({0x89, 0xE5, 0x8B, 0x46, 0x06, 0xA3}).AddressOf("callerAx");    // mov bp,sp / mov ax,[bp+6] / mov [callerAx],ax
    p.Emit({0xA0}).AddressOf("answer").Emit({0xCF});                      // mov al,[answer] / iret
    p.Label("answer").Emit({answer});
    p.Label("entryAx").Word(0).Label("entryDi").Word(0).Label("callerAx").Word(0).Label("written").Word(0);
    p.Label("name").Emit({'A', '.', 'T', 'X', 'T', 0});
    p.Label("text").Emit({'n', 'e', 'w', '!'});
}

// int 21h with AX; on carry the program ends with AL (the error's low byte).
void CallOrExit(Program& p, uint16_t ax) {
    p.MovAx(ax).Int(0x21);
    p.Emit({0x73, 0x04, 0xB4, 0x4C}).Int(0x21);  // jnc over / mov ah,4Ch / int 21h
}

// Creates A.TXT (3Ch) and ends with 0, or with the error.
Program CreateProgram(bool ownHandler, uint8_t answer = 3) {
    Program p;
    if (ownHandler) p.SetVector(0x24, "handler");
    p.Emit({0xBA}).AddressOf("name").MovCx(0);
    CallOrExit(p, 0x3C00);
    p.Exit(0);
    EmitHandler(p, answer);
    return p;
}

// Opens A.TXT for writing, waits for a key when asked to, writes 4 bytes
// (the count it got at "written"), closes it, and ends with 0 or the error.
Program WriteProgram(uint8_t answer, bool waitForKey) {
    Program p;
    p.SetVector(0x24, "handler");
    p.Emit({0xBA}).AddressOf("name");
    CallOrExit(p, 0x3D01);
    p.Emit({0x89, 0xC3});  // mov bx,ax
    if (waitForKey) p.Int21(0x0700);
    p.Emit({0xBA}).AddressOf("text").MovCx(4);
    CallOrExit(p, 0x4000);
    p.Emit({0xA3}).AddressOf("written");
    CallOrExit(p, 0x3E00);
    p.Exit(0);
    EmitHandler(p, answer);
    return p;
}

class CriticalErrors : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = BenchTest::MakeTempFolder("benchcritical");
        fs::create_directory(Folder / "disk1");
        fs::create_directory(Folder / "disk2");
    }
    void TearDown() override { fs::remove_all(Folder); }

    struct Outcome {
        int Exit;
        RunReport Report;
        std::string Screen;
        uint16_t EntryAx, EntryDi, CallerAx, Written;
    };
    Outcome Run(const Program& program, const std::string& script, const DiskSchedule& disk) {
        MachineSettings settings = BenchTest::TestSettings(30);
        settings.Drive = Folder / "disk1";
        settings.Disk = disk;
        std::string error;
        std::vector<KeyStep> steps;
        EXPECT_TRUE(ParseKeyScript(script, steps, error)) << error;
        settings.Keys = steps;
        Machine machine(settings);
        EXPECT_TRUE(machine.Load(program.Image(), error)) << error;
        Outcome outcome;
        outcome.Exit = machine.Run();
        EXPECT_EQ(machine.FaultMessage(), "");
        outcome.Report = machine.Report();
        outcome.Screen = ScreenText(machine.Pc.TheBios);
        auto word = [&](const char* label) {
            return machine.Pc.Mem.Read16(Linear(Machine::PspSegment, program.Labels.at(label)));
        };
        outcome.EntryAx = word("entryAx");
        outcome.EntryDi = word("entryDi");
        outcome.CallerAx = word("callerAx");
        outcome.Written = word("written");
        return outcome;
    }
    std::string Content(const std::string& disk) {
        std::ifstream file(Folder / disk / "A.TXT", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void Put(const std::string& disk, const std::string& text) {
        std::ofstream(Folder / disk / "A.TXT", std::ios::binary) << text;
    }

    fs::path Folder;
};

DiskSchedule Out(double from, double to) {
    DiskSchedule disk;
    disk.Out.push_back({WholePicoseconds(DoubleSeconds(from)), WholePicoseconds(DoubleSeconds(to))});
    return disk;
}
DiskSchedule Protected() {
    DiskSchedule disk;
    disk.WriteProtected.push_back({{}, 1000 * Second});
    return disk;
}

TEST_F(CriticalErrors, TheHandlerIsCalledWithDosRegistersAndStack) {
    struct Case {
        const char* What;
        DiskSchedule Disk;
        uint16_t EntryAx;  // AH: allowed answers, area, direction; AL: drive C
        uint16_t EntryDi;
    } cases[] = {
        // Fail and retry allowed; the directory area; creating reads it first.
        {"create, disk out", Out(0, 100), 0x1C02, 0x02},
        // The write of the new entry: area directory, a write.
        {"create, write-protected", Protected(), 0x1D02, 0x00},
    };
    for (const Case& c : cases) {
        Outcome outcome = Run(CreateProgram(true, 3), "", c.Disk);
        EXPECT_EQ(outcome.Exit, DosFiles::ErrorFailedByHandler) << c.What << ": fail gives error 53h";
        EXPECT_EQ(outcome.EntryAx, c.EntryAx) << c.What;
        EXPECT_EQ(outcome.EntryDi, c.EntryDi) << c.What;
        EXPECT_EQ(outcome.CallerAx, 0x3C00) << c.What << ": the caller's AX on the stack";
        EXPECT_EQ(outcome.Report.CriticalErrors, 1u) << c.What;
        EXPECT_EQ(outcome.Report.CriticalAnswers[3], 1u) << c.What;
        EXPECT_FALSE(fs::exists(Folder / "disk1" / "A.TXT")) << c.What;
    }
}

TEST_F(CriticalErrors, AnswersAreActedOnAsDosDoes) {
    struct Case {
        const char* What;
        uint8_t Answer;
        int Exit;
        RunEnding Ending;
        bool Created;
    } cases[] = {
        {"ignore is not allowed for a directory: fail", 0, DosFiles::ErrorFailedByHandler, RunEnding::ProgramExit, false},
        {"abort ends the program as 4Ch would", 2, 0, RunEnding::CriticalAbort, false},
        {"fail", 3, DosFiles::ErrorFailedByHandler, RunEnding::ProgramExit, false},
    };
    for (const Case& c : cases) {
        Outcome outcome = Run(CreateProgram(true, c.Answer), "", Protected());
        EXPECT_EQ(outcome.Exit, c.Exit) << c.What;
        EXPECT_EQ(outcome.Report.Ending, c.Ending) << c.What;
        EXPECT_EQ(outcome.Report.CriticalAnswers[c.Answer], 1u) << c.What;
    }
    // Retry while the disk is out for the first 2 s: the call is tried again
    // and again until the disk is back, then it works.
    Outcome retried = Run(CreateProgram(true, 1), "", Out(0, 2));
    EXPECT_EQ(retried.Exit, 0);
    EXPECT_GT(retried.Report.CriticalErrors, 1u);
    EXPECT_EQ(retried.Report.CriticalAnswers[1], retried.Report.CriticalErrors);
    EXPECT_GE(retried.Report.EmulatedSeconds, 2.0);
    EXPECT_TRUE(fs::exists(Folder / "disk1" / "A.TXT"));
}

TEST_F(CriticalErrors, WritesMeetTheMediumOfTheirHandle) {
    // Ignore on a write-protected disk: the write reports all 4 bytes, the
    // file is unchanged; the data area allows ignore.
    Put("disk1", "old");
    Outcome ignored = Run(WriteProgram(0, false), "", Protected());
    EXPECT_EQ(ignored.Exit, 0);
    EXPECT_EQ(ignored.EntryAx, 0x3F02);
    EXPECT_EQ(ignored.Written, 4);
    EXPECT_EQ(Content("disk1"), "old");

    // A handle opened on the first disk, used after the second is put in:
    // "invalid disk change"; failed, and the close fails the same way but
    // gives the handle up.
    Put("disk2", "other");
    DiskSchedule swap;
    swap.Swaps.push_back({1 * Second, Folder / "disk2"});
    Outcome swapped = Run(WriteProgram(3, true), "wait:2000 'x'", swap);
    EXPECT_EQ(swapped.Exit, DosFiles::ErrorFailedByHandler);
    EXPECT_EQ(swapped.EntryDi, DosFiles::CriticalDiskChange);
    EXPECT_EQ(Content("disk1"), "old");
    EXPECT_EQ(Content("disk2"), "other");
}

TEST_F(CriticalErrors, DosAsksWhenTheProgramHasNoHandler) {
    struct Case {
        const char* Keys;
        int Exit;
        uint64_t Errors;
        const char* Prompt;
    } cases[] = {
        {"'f'", DosFiles::ErrorFailedByHandler, 1, "Abort, Retry, Fail?F"},
        {"'x' 'i' 'r' 'F'", DosFiles::ErrorFailedByHandler, 2, "Abort, Retry, Fail?R"},  // x and i are no answers here
        {"'a'", 0, 1, "Abort, Retry, Fail?A"},
    };
    for (const Case& c : cases) {
        Outcome outcome = Run(CreateProgram(false), c.Keys, Out(0, 100));
        EXPECT_EQ(outcome.Exit, c.Exit) << c.Keys;
        EXPECT_EQ(outcome.Report.CriticalErrors, c.Errors) << c.Keys;
        EXPECT_NE(outcome.Screen.find("Not ready reading drive C"), std::string::npos) << outcome.Screen;
        EXPECT_NE(outcome.Screen.find(c.Prompt), std::string::npos) << c.Keys << "\n" << outcome.Screen;
    }
    // The disk back while DOS waits for the answer: retry works.
    Outcome retried = Run(CreateProgram(false), "wait:3000 'r'", Out(0, 2));
    EXPECT_EQ(retried.Exit, 0);
    EXPECT_TRUE(fs::exists(Folder / "disk1" / "A.TXT"));
    Outcome protectedDisk = Run(CreateProgram(false), "'f'", Protected());
    EXPECT_NE(protectedDisk.Screen.find("Write protect error writing drive C"), std::string::npos) << protectedDisk.Screen;
}

}  // namespace

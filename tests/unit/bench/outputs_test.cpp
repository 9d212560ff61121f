// A run's outputs never land on its inputs, on each other or under its
// snapshots, whatever names lead to one file; nothing is touched by the
// check itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bench/outputs.hpp"
#include "temp_folder.hpp"

using namespace Bench;
namespace fs = std::filesystem;

namespace {

// Runs the check on real files in a temporary folder that is made afresh for each test and removed
// after it. Two inputs are in place from the start, along with a subfolder, a symbolic link to one
// input and a hard link to the other, so that one file can be reached by several names. Tests hand
// in outputs and perhaps a snapshot folder, and compare the text that comes back, which is empty
// when nothing is wrong.
struct RunFiles : ::testing::Test {
    fs::path Folder;
    std::string Program, Capture;
    void SetUp() override {
        Folder = BenchTest::MakeTempFolder("benchoutputs");
        Program = Write("VLHKOMER.COM", "program bytes");
        Capture = Write("answers.sr", "capture bytes");
        fs::create_directory(Folder / "sub");
        fs::create_symlink(Folder / "answers.sr", Folder / "link.sr");
        // A hard link has no target to follow: its path resolves to itself, and what gives it away
        // is the file's identity on disk. The program must already be written, as a link needs an
        // existing file.
        fs::create_hard_link(Folder / "VLHKOMER.COM", Folder / "hard.com");
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary and closes at the end of this statement, so the bytes are
        // written before the path is returned.
        std::ofstream(Folder / name) << bytes;
        return (Folder / name).string();
    }
    std::string At(const std::string& name) const { return (Folder / name).string(); }
    // The first part of each pair is the wording the refusals quote, as in "that is the program".
    std::vector<RunFile> Inputs() const { return {{"the program", Program}, {"--sensor COM1=capture:", Capture}}; }
    std::string Check(std::vector<RunFile> outputs, const std::string& snapshots = "") const {
        return CheckRunFiles(Inputs(), outputs, snapshots);
    }
};

TEST_F(RunFiles, AnOutputOntoAnInputIsRefusedUnderEveryName) {
    const struct {
        const char* option;
        // This is a string and not a pointer because At returns a temporary that would be gone
        // after the table is built.
        std::string path;
        const char* says;
    } cases[] = {
        {"--report", Program, "that is the program"},
        {"--stdout", At("sub/../VLHKOMER.COM"), "that is the program"},
        {"--sent", At("hard.com"), "that is the program"},
        {"--record", At("link.sr"), "that is --sensor COM1=capture:"},
        {"--report", At("./answers.sr"), "that is --sensor COM1=capture:"},
    };
    for (const auto& c : cases) {
        const std::string error = Check({{c.option, c.path}});
        EXPECT_NE(error.find(std::string(c.option) + " " + c.path + ": " + c.says), std::string::npos) << error;
        EXPECT_NE(error.find("which the run reads"), std::string::npos) << error;
    }
    std::ifstream program(Program);
    // The check must not open an output for writing to try it out, as that would have emptied the
    // program here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(program), {}), "program bytes");
}

TEST_F(RunFiles, TwoOutputsOntoOneFileAreRefusedEvenBeforeItIsThere) {
    // Neither file exists yet, so the two paths can be matched by name alone, once sub/.. is
    // folded away. The message still quotes both as given.
    EXPECT_EQ(Check({{"--record", At("run.vcd")}, {"--report", At("sub/../run.vcd")}}),
              "--record " + At("run.vcd") + " and --report " + At("sub/../run.vcd") + " are one file; give each its own");
    EXPECT_FALSE(fs::exists(At("run.vcd")));
    EXPECT_EQ(Check({{"--record", At("run.vcd")}, {"--report", At("run.json")}}), "");
}

TEST_F(RunFiles, DevicesMayTakeSeveralOutputs) {
    // Writing to /dev/null twice overwrites nothing, and an empty path does not count as a file
    // either.
    EXPECT_EQ(Check({{"--report", "/dev/null"}, {"--stdout", "/dev/null"}, {"--sent", ""}}), "");
}

TEST_F(RunFiles, ASnapshotMayNotBeWrittenOverAnotherFile) {
    const std::string snaps = At("snaps");
    fs::create_directory(snaps);
    // This file is never created; its name inside the snapshot folder is enough for a refusal.
    const std::string over = At("snaps/final.txt");
    EXPECT_EQ(Check({{"--stdout", over}}, snaps),
              "--snapshots " + snaps + ": a snapshot would be written over --stdout " + over +
                  "; give the snapshots another folder");
    // The folder is spelled differently here and must still be recognised. Numbered names count
    // with three digits, while 01.txt below has two and passes.
    EXPECT_NE(Check({{"--report", At("snaps/001.attr")}}, At("sub/../snaps")), "");
    // Names a snapshot never has are fine there.
    EXPECT_EQ(Check({{"--report", At("snaps/report.json")}, {"--sent", At("snaps/01.txt")}}, snaps), "");
}

TEST_F(RunFiles, AnOutputThatCannotBeWrittenIsRefused) {
    // A path that is a folder and one whose parent is missing get the same answer.
    EXPECT_EQ(Check({{"--report", At("sub")}}), "--report " + At("sub") + ": cannot write it");
    EXPECT_EQ(Check({{"--sent", At("missing/sent.txt")}}), "--sent " + At("missing/sent.txt") + ": cannot write it");
    EXPECT_EQ(Check({}, At("missing/snaps")), "--snapshots " + At("missing/snaps") + ": cannot make that folder");
}

}  // namespace

// The drive as a jail and as one bench's own: no DOS call reaches a host
// file outside the drive's folder through a symbolic link inside it, and a
// second bench cannot take a folder that a running bench holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bench/drivelock.hpp"
#include "dos_fixture.hpp"

using namespace Bench;
namespace fs = std::filesystem;

namespace {

constexpr const char* OutsideBytes = "outside, keep";

// Each test runs with openat2 (links inside the folder work) and as on a
// kernel without it (every link is refused).
struct DriveJail : BenchTest::DosFixture, ::testing::WithParamInterface<bool> {
    fs::path Outside;
    DriveJail() : DosFixture("benchjail") {}
    void SetUp() override {
        DosFiles::UseOpenat2(GetParam());
        DosFixture::SetUp();
        Outside = BenchTest::MakeTempFolder("benchoutside");
        std::ofstream(Outside / "victim.txt", std::ios::binary) << OutsideBytes;
        fs::create_symlink(Outside / "victim.txt", Folder / "LINK.TXT");
        fs::create_symlink(fs::relative(Outside, Folder) / "new.txt", Folder / "dangle.txt");
        fs::create_symlink(Outside, Folder / "SUB");
    }
    void TearDown() override {
        DosFiles::UseOpenat2(true);
        fs::remove_all(Outside);
        DosFixture::TearDown();
    }
    std::string OutsideContent(const std::string& name) const {
        std::ifstream file(Outside / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
};

TEST_P(DriveJail, NoCallLeadsOutOfTheFolder) {
    struct Case {
        uint16_t Function;  // AX
        const char* Name;
        uint16_t Error;  // what a missing file (2) or folder (3) gives
    };
    const Case cases[] = {
        {0x3C00, "LINK.TXT", 0x02},       // create would empty the outside file
        {0x5B00, "link.txt", 0x02},       // create new: not "exists" either
        {0x3D00, "LINK.TXT", 0x02},       // open for reading
        {0x3D01, "LINK.TXT", 0x02},       // for writing
        {0x3D02, "LINK.TXT", 0x02},       // for both
        {0x3C00, "DANGLE.TXT", 0x02},     // would create a file outside
        {0x5B00, "DANGLE.TXT", 0x02},
        {0x3D00, "DANGLE.TXT", 0x02},
        {0x3C00, "SUB\\EVIL.CSV", 0x03},  // a folder link out
        {0x5B00, "SUB\\EVIL.CSV", 0x03},
        {0x3D00, "SUB\\VICTIM.TXT", 0x03},
        {0x3C00, ".\\SUB\\..\\SUB\\VICTIM.TXT", 0x03},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        Cpu cpu = NameCall(c.Function, c.Name);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ErrorOf(cpu), c.Error) << std::hex << c.Function << " " << c.Name;
        EXPECT_NE(said.find(std::string("pcsim: ") + c.Name + " leads out of the drive; refused\n"), std::string::npos)
            << c.Name << " said: " << said;
        if (!cpu.Flag(Cpu::CarryFlag)) Call(0x3E00, cpu.Ax());
    }
    EXPECT_EQ(OutsideContent("victim.txt"), OutsideBytes);
    EXPECT_FALSE(fs::exists(Outside / "new.txt"));
    EXPECT_FALSE(fs::exists(Outside / "EVIL.CSV"));
    EXPECT_FALSE(fs::exists(Outside / "evil.csv"));
    EXPECT_EQ(Files->OpenFiles(), 0);
}

TEST_P(DriveJail, ALinkInsideWorksWhereLinksCanBeFollowed) {
    MakeFile("real.txt", "inside");
    fs::create_directory(Folder / "Data");
    fs::create_symlink("real.txt", Folder / "INLINK.TXT");
    fs::create_symlink("Data", Folder / "INDIR");
    const uint16_t refusedFile = GetParam() ? 0 : 0x02;
    const uint16_t refusedFolder = GetParam() ? 0 : 0x03;

    ::testing::internal::CaptureStderr();
    Cpu read = NameCall(0x3D00, "INLINK.TXT");
    Cpu made = NameCall(0x3C00, "INDIR\\NEW.CSV");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ErrorOf(read), refusedFile);
    EXPECT_EQ(ErrorOf(made), refusedFolder);
    if (GetParam()) {
        EXPECT_EQ(ReadCall(read.Ax(), 16), "inside");
        EXPECT_EQ(ErrorOf(WriteCall(made.Ax(), "row")), 0);
        Call(0x3E00, read.Ax());
        Call(0x3E00, made.Ax());
        EXPECT_EQ(Content("Data/NEW.CSV"), "row");
    }
    EXPECT_EQ(Files->OpenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kernels, DriveJail, ::testing::Values(true, false),
                         [](const auto& kernel) { return kernel.param ? "Openat2" : "WithoutOpenat2"; });

struct DriveLockTest : ::testing::Test {
    fs::path Folder = BenchTest::MakeTempFolder("benchlock");
    ~DriveLockTest() override { fs::remove_all(Folder); }
};

TEST_F(DriveLockTest, ASecondLockIsRefusedWhileTheFirstIsHeld) {
    DriveLock first, second;
    EXPECT_EQ(first.Take(Folder), "");
    EXPECT_EQ(first.Take(Folder), "") << "a folder held already (the drive swapped back in)";
    const std::string refusal = second.Take(Folder);
    EXPECT_NE(refusal.find("is in use by another bench (pid " + std::to_string(getpid()) + "); one bench a drive"),
              std::string::npos)
        << refusal;
    first.Release();
    EXPECT_EQ(second.Take(Folder), "");
    EXPECT_TRUE(fs::is_empty(Folder)) << "the lock makes no file a DOS program could see";
}

TEST_F(DriveLockTest, TheLockGoesWhenItsHolderIsKilled) {
    int held[2], hold[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The holder: takes the lock, says so, and waits to be killed.
        DriveLock lock;
        const char ok = lock.Take(Folder).empty() ? 'y' : 'n';
        (void)!write(held[1], &ok, 1);
        char never;
        (void)!read(hold[0], &never, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(held[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    DriveLock mine;
    EXPECT_NE(mine.Take(Folder).find("(pid " + std::to_string(child) + ")"), std::string::npos);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(mine.Take(Folder), "");
    for (int fd : {held[0], held[1], hold[0], hold[1]}) close(fd);
}

}  // namespace

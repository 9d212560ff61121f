// DOS's device names on the bench's drive: NUL, CON, AUX, COMn, PRN, LPTn
// and CLOCK$ open as DOS's character devices, not as host files, and each
// does with bytes what DOS does with nothing attached.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "bench/screenfile.hpp"
#include "dos_fixture.hpp"

using namespace Bench;
namespace fs = std::filesystem;
using Device = DosFiles::Device;

namespace {

struct Devices : BenchTest::DosFixture {
    Devices() : DosFixture("benchdevices") {}
    void SetUp() override {
        DosFixture::SetUp();
        fs::create_directory(Folder / "Sub");
    }
    // Everything in the host folder, folders and files, sorted.
    std::vector<std::string> HostEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(Folder)) {
            names.push_back(fs::relative(entry.path(), Folder).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string FirstScreenRow() const {
        std::string text = ScreenText(TheBios);
        text = text.substr(0, text.find('\n'));
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(Devices, DeviceNamesOpenTheDeviceWhateverTheirFormAndMakeNothingOnTheHost) {
    struct Case {
        uint16_t Function;
        const char* Name;
        uint16_t Error;
        Device Is;
    };
    const Case cases[] = {
        {0x3D00, "NUL", 0, Device::Nul},
        {0x3D01, "nul", 0, Device::Nul},              // any case
        {0x3D02, "NUL.CSV", 0, Device::Nul},          // any extension
        {0x3D02, "Nul.", 0, Device::Nul},
        {0x3C00, "NUL.LOG", 0, Device::Nul},          // creating opens it
        {0x5B00, "NUL", 0, Device::Nul},              // create-new too: it is no existing file
        {0x3D02, "C:NUL", 0, Device::Nul},
        {0x3D02, "\\DEV\\NUL", 0, Device::Nul},
        {0x3D02, "C:\\NUL", 0, Device::Nul},          // in the root
        {0x3D02, "SUB\\NUL.TXT", 0, Device::Nul},     // in a folder that exists
        {0x3D02, "sub\\..\\Sub\\nul", 0, Device::Nul},
        {0x3D02, "con.txt", 0, Device::Console},
        {0x3C00, "SUB\\CON", 0, Device::Console},
        {0x3D01, "PRN", 0, Device::Printer},
        {0x3D01, "lpt1", 0, Device::Printer},
        {0x3C00, "LPT2.OUT", 0, Device::Printer},
        {0x3D01, "C:\\SUB\\LPT3", 0, Device::Printer},
        {0x3D02, "AUX", 0, Device::Aux},
        {0x3D02, "COM1", 0, Device::Aux},
        {0x3D02, "com2.dat", 0, Device::Aux},
        {0x5B00, "COM3", 0, Device::Aux},
        {0x3D02, "COM4", 0, Device::Aux},
        {0x3D00, "CLOCK$", 0, Device::Clock},
        {0x3D00, "clock$.x", 0, Device::Clock},
        {0x3D02, "NOSUCH\\NUL", 0x03, Device::None},  // DOS walks the folders first
        {0x3C00, "NOSUCH\\CON.TXT", 0x03, Device::None},
        {0x3D02, "NUL\\A.TXT", 0x03, Device::None},   // a device is no folder
        {0x3C00, "SUB\\PRN\\A.TXT", 0x03, Device::None},  // even with a host folder of that name
        {0x3D02, "NUL\\", 0x03, Device::None},
        {0x3D02, "D:NUL", 0x03, Device::None},        // the bench has only drive C
        {0x3D03, "NUL", 0x0C, Device::None},          // the access code is checked all the same
        {0x3D02, "NUL*", 0x02, Device::None},
    };
    fs::create_directory(Folder / "Sub" / "prn");
    for (const Case& c : cases) {
        DosFiles::Resolved where = Files->Resolve(c.Name);
        if (c.Error == 0) {
            EXPECT_EQ(where.IsDevice, c.Is) << c.Name;
            EXPECT_TRUE(where.Path.empty()) << c.Name << " gave " << where.Path;
        }
        Cpu cpu = NameCall(c.Function, c.Name);
        ASSERT_EQ(ErrorOf(cpu), c.Error) << std::hex << c.Function << " " << c.Name;
        if (c.Error) continue;
        uint16_t handle = cpu.Ax();
        EXPECT_GE(handle, DosFiles::FirstFileHandle) << c.Name;
        EXPECT_EQ(Files->DeviceOf(handle), c.Is) << c.Name;
        EXPECT_EQ(Files->OpenFiles(), 0) << c.Name << ": a device is no open file";
        EXPECT_EQ(ErrorOf(Call(0x3E00, handle)), 0) << c.Name;
        EXPECT_EQ(Files->DeviceOf(handle), Device::None) << c.Name << ": closed";
    }
    EXPECT_EQ(HostEntries(), (std::vector<std::string>{"Sub", "Sub/prn"}));
}

TEST_F(Devices, NamesThatOnlyLookLikeDevicesAreFiles) {
    const char* names[] = {"NULL.TXT", "CONFIG.SYS", "COM5", "LPT4", "COM0", "CLOCK", "AUXDATA.CSV", "PRNLOG", "NULNULNUL.TXT"};
    for (const char* name : names) {
        Cpu cpu = NameCall(0x3C00, name);
        ASSERT_EQ(ErrorOf(cpu), 0) << name;
        EXPECT_EQ(Files->DeviceOf(cpu.Ax()), Device::File) << name;
        EXPECT_EQ(WriteCall(cpu.Ax(), "x").Ax(), 1) << name;
        Call(0x3E00, cpu.Ax());
        EXPECT_FALSE(Files->Resolve(name).Path.empty()) << name;
    }
    EXPECT_EQ(HostEntries(), (std::vector<std::string>{"AUXDATA.CSV", "CLOCK", "COM0", "COM5", "CONFIG.SYS", "LPT4",
                                                       "NULL.TXT", "NULNULNU.TXT", "PRNLOG", "Sub"}));
}

TEST_F(Devices, EachDeviceTakesWritesAndReadsAsDosWithNothingAttached) {
    struct Case {
        const char* Name;  // null: the standard handle
        uint16_t Handle;
        uint16_t Written;  // of "ab", Ctrl-Z, "cd"
    };
    const Case cases[] = {
        {"NUL", 0, 5},      // NUL takes everything
        {"PRN", 0, 2},      // other devices up to the Ctrl-Z
        {"LPT3", 0, 2},
        {"AUX", 0, 2},
        {"COM2", 0, 2},
        {nullptr, 3, 2},    // the standard AUX
        {nullptr, 4, 2},    // the standard PRN
    };
    for (const Case& c : cases) {
        std::string label = c.Name ? c.Name : "handle " + std::to_string(c.Handle);
        uint16_t handle = c.Handle;
        if (c.Name) handle = NameCall(0x3D02, c.Name).Ax();
        Cpu cpu = WriteCall(handle, std::string("ab\x1A" "cd"));
        EXPECT_EQ(ErrorOf(cpu), 0) << label;
        EXPECT_EQ(cpu.Ax(), c.Written) << label;
        EXPECT_EQ(ReadCall(handle, 100), "") << label << ": reads as the end of the file";
        cpu = Call(0x4202, handle, 0, 0);
        EXPECT_EQ(ErrorOf(cpu), 0) << label;
        EXPECT_EQ(uint32_t(cpu.Dx()) << 16 | cpu.Ax(), 0u) << label;
        if (!c.Name) continue;
        Call(0x3E00, handle);
        // The access it was opened with holds on a device as on a file.
        uint16_t reader = NameCall(0x3D00, c.Name).Ax();
        uint16_t writer = NameCall(0x3D01, c.Name).Ax();
        EXPECT_EQ(ErrorOf(WriteCall(reader, "x")), 0x05) << label;
        EXPECT_EQ(ReadCall(writer, 1), "error 5") << label;
        Call(0x3E00, reader);
        Call(0x3E00, writer);
    }
    EXPECT_EQ(HostEntries(), std::vector<std::string>{"Sub"});
}

// A program whose log is NUL: it looks for the log, opens it to append,
// seeks to its end and writes lines, as on a PC.
TEST_F(Devices, ALogNamedNulTakesTheWholeLogSequence) {
    fs::create_directory(Folder / "LOGS");
    const char* names[] = {"NUL", "NUL.CSV", "nul.csv", "C:\\LOGS\\NUL.CSV"};
    for (const char* name : names) {
        for (uint16_t open : {0x3D01, 0x3D02}) {
            Cpu cpu = NameCall(0x3D00, name);
            ASSERT_EQ(ErrorOf(cpu), 0) << name;
            EXPECT_EQ(ErrorOf(Call(0x3E00, cpu.Ax())), 0) << name;
            cpu = NameCall(open, name);
            ASSERT_EQ(ErrorOf(cpu), 0) << name << " " << std::hex << open;
            uint16_t handle = cpu.Ax();
            cpu = Call(0x4202, handle, 0, 0);
            EXPECT_EQ(ErrorOf(cpu), 0) << name;
            EXPECT_EQ(uint32_t(cpu.Dx()) << 16 | cpu.Ax(), 0u) << name;
            for (const char* line : {"# run 1\r\n", "date,time,t,rh\r\n", "2026-01-01,12:00:00,21.5,40.0\r\n"}) {
                cpu = WriteCall(handle, line);
                EXPECT_EQ(ErrorOf(cpu), 0) << name;
                EXPECT_EQ(cpu.Ax(), std::string(line).size()) << name;
            }
            EXPECT_EQ(ErrorOf(Call(0x3E00, handle)), 0) << name;
        }
    }
    EXPECT_EQ(Files->OpenFiles(), 0);
    EXPECT_EQ(HostEntries(), (std::vector<std::string>{"LOGS", "Sub"}));
}

// A device is not on the disk: with the disk out or protected, a device
// name alone still opens; in a path, DOS reaches the disk for the folders.
TEST_F(Devices, DevicesNeedNoDiskButTheFoldersBeforeThemDo) {
    struct Case {
        bool Out;  // else write-protected
        uint16_t Function;
        const char* Name;
        bool Critical;
    };
    const Case cases[] = {
        {true, 0x3D02, "NUL", false},        {true, 0x3D02, "C:NUL.CSV", false}, {true, 0x3D01, "\\DEV\\PRN", false},
        {true, 0x3C00, "NUL", false},        {true, 0x3D02, "SUB\\NUL", true},   {true, 0x3D02, "\\NUL", true},
        {true, 0x3D00, "A.TXT", true},       {false, 0x3C00, "NUL", false},      {false, 0x5B00, "SUB\\NUL", false},
        {false, 0x3C00, "A.TXT", true},
    };
    for (const Case& c : cases) {
        DiskSchedule schedule;
        (c.Out ? schedule.Out : schedule.WriteProtected).push_back({{}, Never});
        Start(-1, schedule);
        PutName(c.Name);
        Cpu cpu;
        ServiceResult result = RawCall(cpu, c.Function, 0, 0, NameAt);
        ASSERT_EQ(result.What, c.Critical ? ServiceResult::Critical : ServiceResult::Done) << c.Name;
        if (c.Critical) continue;
        ASSERT_EQ(ErrorOf(cpu), 0) << c.Name;
        uint16_t handle = cpu.Ax();
        EXPECT_EQ(WriteCall(handle, "line\r\n").Ax(), 6) << c.Name;
        EXPECT_EQ(ErrorOf(Call(0x3E00, handle)), 0) << c.Name;
    }
}

TEST_F(Devices, ConIsTheConsoleAndNotItsRedirection) {
    std::string path = (Folder / "stdout.txt").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    TheDos->StdoutFile = out;
    uint16_t con = NameCall(0x3D02, "CON").Ax();
    EXPECT_EQ(WriteCall(con, "to the screen").Ax(), 13);
    EXPECT_EQ(WriteCall(1, "to the file").Ax(), 11);
    std::fclose(out);
    TheDos->StdoutFile = nullptr;
    EXPECT_EQ(FirstScreenRow(), "to the screen");
    EXPECT_EQ(Content("stdout.txt"), "to the file");

    // A break waiting is acted on before the output, as for handle 1.
    Keys.PressCtrlBreak();
    Mem.Write8(Linear(Segment, BufferAt), 'x');
    Cpu cpu;
    EXPECT_EQ(RawCall(cpu, 0x4000, con, 1, BufferAt).What, ServiceResult::Break);

    // Reading it is the console's line input, echoed.
    for (char ch : std::string("ok\r")) Keys.Push(uint8_t(ch));
    EXPECT_EQ(ReadCall(con, 100), "ok\r\n");
    EXPECT_NE(ScreenText(TheBios).find("to the screenok"), std::string::npos);
    EXPECT_EQ(ErrorOf(Call(0x3E00, con)), 0);
}

TEST_F(Devices, ClockReadsTheDosClockRecord) {
    // 1 March 2024 is day 16131 (3F03h) since 1980; 901,769 ticks are 13:45:30.02.
    Start(-1, {}, std::chrono::year{2024} / 3 / 1, 901769);
    uint16_t clock = NameCall(0x3D02, "CLOCK$").Ax();
    struct Case {
        uint16_t Count;
        std::string Record;
    };
    const Case cases[] = {
        {6, std::string("\x03\x3F\x2D\x0D\x02\x1E", 6)},  // days, minutes, hours, hundredths, seconds
        {100, std::string("\x03\x3F\x2D\x0D\x02\x1E", 6)},
        {2, std::string("\x03\x3F", 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadCall(clock, c.Count), c.Record) << c.Count;
    Mem.Write8(Linear(Segment, BufferAt), 0);
    Cpu cpu;
    EXPECT_EQ(RawCall(cpu, 0x4000, clock, 6, BufferAt).What, ServiceResult::Fault) << "setting the clock";
}

}  // namespace

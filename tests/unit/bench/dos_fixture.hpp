// DOS's services on a fresh host folder, called as a program calls them:
// the registers of an INT 21h call, the name and the bytes of the call in
// memory at DS:NameAt and DS:BufferAt, and DOS's error code when it failed.
// Fixtures derive from it and give the prefix of their folder's name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/dos.hpp"
#include "temp_folder.hpp"

namespace BenchTest {

struct DosFixture : ::testing::Test {
    static constexpr uint16_t Segment = 0x0800;
    static constexpr uint16_t NameAt = 0x0200;
    static constexpr uint16_t BufferAt = 0x0400;

    std::filesystem::path Folder;
    Bench::Memory Mem;
    Bench::Bios TheBios{Mem};
    Bench::Keyboard Keys{TheBios};
    std::unique_ptr<Bench::DosFiles> Files;
    std::unique_ptr<Bench::Dos> TheDos;

    explicit DosFixture(std::string prefix) : Prefix_(std::move(prefix)) {}

    void SetUp() override {
        Folder = MakeTempFolder(Prefix_);
        Start();
    }
    void TearDown() override {
        TheDos.reset();
        Files.reset();
        std::filesystem::remove_all(Folder);
    }
    // DOS started afresh on the folder: no file open, the clock at TICKS
    // after midnight of DATE. A DISKFREE of -1 is the host's free space.
    void Start(int64_t diskFree = -1, Bench::DiskSchedule schedule = {},
               Bench::CalendarDate date = std::chrono::year{2026} / 1 / 1, uint32_t ticks = 0) {
        TheDos.reset();
        Files = std::make_unique<Bench::DosFiles>(Folder, diskFree, std::move(schedule));
        Files->SetNow({});
        TheDos = std::make_unique<Bench::Dos>(Mem, TheBios, Keys, *Files);
        TheBios.Reset({0, 0, 0, 0}, ticks);
        TheDos->Reset(date);
    }

    void MakeFile(const std::string& name, const std::string& content, bool readOnly = false) {
        std::ofstream(Folder / name, std::ios::binary) << content;
        if (readOnly) {
            using std::filesystem::perms;
            std::filesystem::permissions(Folder / name, perms::owner_write | perms::group_write | perms::others_write,
                                         std::filesystem::perm_options::remove);
        }
    }
    std::string Content(const std::string& name) const {
        std::ifstream file(Folder / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // One INT 21h call as it went, for calls that need not end as Done.
    Bench::ServiceResult RawCall(Bench::Cpu& cpu, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        cpu = Bench::Cpu{};
        cpu.Ds = Segment;
        cpu.SetAx(ax);
        cpu.SetBx(bx);
        cpu.SetCx(cx);
        cpu.SetDx(dx);
        return TheDos->Int21(cpu);
    }
    // One INT 21h call that DOS carries out; gives the registers after it.
    Bench::Cpu Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Bench::Cpu cpu;
        Bench::ServiceResult result = RawCall(cpu, ax, bx, cx, dx);
        EXPECT_EQ(result.What, Bench::ServiceResult::Done) << std::hex << ax << " " << result.Message;
        return cpu;
    }
    void PutName(const std::string& name) {
        for (size_t i = 0; i <= name.size(); ++i) {
            Mem.Write8(Bench::Linear(Segment, uint16_t(NameAt + i)), i < name.size() ? uint8_t(name[i]) : 0);
        }
    }
    Bench::Cpu NameCall(uint16_t ax, const std::string& name, uint16_t cx = 0) {
        PutName(name);
        return Call(ax, 0, cx, NameAt);
    }
    Bench::Cpu WriteCall(uint16_t handle, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) Mem.Write8(Bench::Linear(Segment, uint16_t(BufferAt + i)), uint8_t(bytes[i]));
        return Call(0x4000, handle, uint16_t(bytes.size()), BufferAt);
    }
    // The bytes read, or "error N" with DOS's error code; REGISTERS, when
    // given, get the registers after the call.
    std::string ReadCall(uint16_t handle, uint16_t count, Bench::Cpu* registers = nullptr) {
        Bench::Cpu cpu = Call(0x3F00, handle, count, BufferAt);
        if (registers) *registers = cpu;
        if (cpu.Flag(Bench::Cpu::CarryFlag)) return "error " + std::to_string(cpu.Ax());
        std::string text;
        for (uint16_t i = 0; i < cpu.Ax(); ++i) text.push_back(char(Mem.Read8(Bench::Linear(Segment, uint16_t(BufferAt + i)))));
        return text;
    }

    // Gives the DOS error code of a call, or 0 when it succeeded.
    static uint16_t ErrorOf(const Bench::Cpu& cpu) { return cpu.Flag(Bench::Cpu::CarryFlag) ? cpu.Ax() : 0; }

private:
    std::string Prefix_;
};

}  // namespace BenchTest

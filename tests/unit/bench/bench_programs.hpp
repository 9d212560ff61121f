// Small DOS programs for the bench's tests, written as machine code: a
// little assembler that keeps 16-bit x86 bytes and patches labels, so that
// each test's program reads as its instructions.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <initializer_list>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "bench/machine.hpp"

namespace BenchTest {

struct Program {
    static constexpr uint16_t Origin = 0x100;
    std::vector<uint8_t> Bytes;
    std::map<std::string, uint16_t> Labels;
    std::vector<std::pair<size_t, std::string>> Patches;  // 16-bit absolute uses of labels

    Program& Emit(std::initializer_list<int> bytes) {
        for (int b : bytes) Bytes.push_back(uint8_t(b));
        return *this;
    }
    Program& Word(uint16_t value) { return Emit({value & 0xFF, value >> 8}); }
    Program& Dword(uint32_t value) { return Word(uint16_t(value)).Word(uint16_t(value >> 16)); }
    Program& AddressOf(const std::string& label) {
        Patches.emplace_back(Bytes.size(), label);
        return Word(0);
    }
    Program& Label(const std::string& name) {
        Labels[name] = uint16_t(Origin + Bytes.size());
        return *this;
    }
    uint16_t Here() const { return uint16_t(Origin + Bytes.size()); }

    // Frequent instructions.
    Program& MovAx(uint16_t v) { return Emit({0xB8}).Word(v); }
    Program& MovDx(uint16_t v) { return Emit({0xBA}).Word(v); }
    Program& MovCx(uint16_t v) { return Emit({0xB9}).Word(v); }
    Program& MovBx(uint16_t v) { return Emit({0xBB}).Word(v); }
    Program& MovEcx(uint32_t v) { return Emit({0x66, 0xB9}).Dword(v); }
    Program& Int(uint8_t n) { return Emit({0xCD, n}); }
    Program& Int21(uint16_t ax) { return MovAx(ax).Int(0x21); }
    Program& Cli() { return Emit({0xFA}); }
    Program& Sti() { return Emit({0xFB}); }
    Program& Nop() { return Emit({0x90}); }
    // loop $ on ECX: one instruction per pass.
    Program& SpinEcx(uint32_t passes) { return MovEcx(passes).Emit({0x67, 0xE2, 0xFD}); }
    // Ends with the byte at label as the exit code.
    Program& ExitWithByte(const std::string& label) {
        Emit({0xA0}).AddressOf(label);
        return Emit({0xB4, 0x4C}).Int(0x21);
    }
    Program& Exit(uint8_t code) { return Int21(uint16_t(0x4C00 | code)); }
    // Sets vector n to the label's handler (DS = CS in a .COM).
    Program& SetVector(uint8_t n, const std::string& label) {
        MovAx(uint16_t(0x2500 | n));
        Emit({0xBA}).AddressOf(label);
        return Int(0x21);
    }

    // The sensor on COM1: supply on (RTS), the given wait for it to come up,
    // a start signal (DTR) of startPasses loop passes, then the line
    // released and the modem status register sampled SensorSamples times
    // into memory from the label "samples" on, one byte a read.
    static constexpr uint16_t SensorSamples = 8000;
    template <typename PowerUpWait>
    Program& SampleSensorAnswer(PowerUpWait powerUpWait, uint32_t startPasses) {
        MovDx(0x3FC).Emit({0xB0, 0x02, 0xEE});  // RTS on
        powerUpWait(*this);
        Emit({0xB0, 0x03, 0xEE});  // DTR on: the line low
        SpinEcx(startPasses);
        Emit({0xB0, 0x02, 0xEE});  // released
        MovDx(0x3FE).Emit({0xBF}).AddressOf("samples").MovCx(SensorSamples);
        Emit({0xEC, 0xAA, 0xE2, 0xFC});  // in al,dx / stosb / loop
        Exit(0);
        return Label("samples");
    }

    std::vector<uint8_t> Image() const {
        std::vector<uint8_t> image = Bytes;
        for (const auto& [at, label] : Patches) {
            uint16_t address = Labels.at(label);
            image[at] = uint8_t(address);
            image[at + 1] = uint8_t(address >> 8);
        }
        return image;
    }
};

// Settings for a deterministic test run: fixed clock, no sensor unless a
// test wires one, a key script (so no terminal), a time limit.
inline Bench::MachineSettings TestSettings(double untilSeconds = 60) {
    Bench::MachineSettings settings;
    settings.Date = std::chrono::year{2026} / 12 / 22;
    settings.Hour = 12;
    settings.Keys = std::vector<Bench::KeyStep>{};
    settings.Until = Bench::WholePicoseconds(Bench::DoubleSeconds(untilSeconds));
    return settings;
}

// A machine with the program loaded and, when script is given, that key
// script; a failed parse or load is a test failure.
inline std::unique_ptr<Bench::Machine> Loaded(const Program& program, const char* script,
                                              Bench::MachineSettings settings = TestSettings(10)) {
    std::string error;
    if (script) {
        std::vector<Bench::KeyStep> steps;
        EXPECT_TRUE(Bench::ParseKeyScript(script, steps, error)) << error;
        settings.Keys = steps;
    }
    auto machine = std::make_unique<Bench::Machine>(settings);
    EXPECT_TRUE(machine->Load(program.Image(), error)) << error;
    return machine;
}

}  // namespace BenchTest

// I/O ports: the board's decoder (bench/board.hpp), with a test's devices
// in front of it on the ports they were attached to (the latest attachment
// wins where ranges overlap), as a card plugged into the bus answers its
// own addresses. A port that neither answers stops the run, as it stops
// the bench. Every access takes a microsecond, which passes before the
// access, and is logged.
#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/board.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/ports.hpp"

namespace {

using namespace Host::Internal;

constexpr uint64_t PortAccessMicroseconds = 1;

struct Device {
    uint16_t FirstPort;
    uint16_t Count;
    std::function<uint8_t(uint16_t)> Read;
    std::function<void(uint16_t, uint8_t)> Write;
};

std::vector<Device> Devices;
std::vector<Host::PortAccess> Log;

const Device* DeviceAt(uint16_t port) {
    for (auto device = Devices.rbegin(); device != Devices.rend(); ++device) {
        if (port >= device->FirstPort && port - device->FirstPort < device->Count) {
            return &*device;
        }
    }
    return nullptr;
}

[[noreturn]] void Refuse(uint16_t port, bool write, uint8_t value) {
    throw Host::HostStop{"unsupported I/O port: " + Bench::Board::PortRefusal(port, write, value)};
}

}  // namespace

namespace Host::Internal {

uint8_t BusIn(uint16_t port) {
    Spend(PortAccessMicroseconds);
    uint8_t value = 0xFF;
    if (const Device* device = DeviceAt(port)) {
        if (device->Read) value = device->Read(port);
    } else if (!MachineBoard().In(port, Now(), value)) {
        Refuse(port, false, 0);
    }
    Log.push_back(Host::PortAccess{Host::NowMicroseconds(), port, value, false, false});
    return value;
}

void BusOut(uint16_t port, uint8_t value, bool fromBios) {
    Spend(PortAccessMicroseconds);
    // Logged before it acts: an end-of-interrupt may start a handler whose
    // own accesses come after it.
    Log.push_back(Host::PortAccess{Host::NowMicroseconds(), port, value, true, fromBios});
    if (const Device* device = DeviceAt(port)) {
        if (device->Write) device->Write(port, value);
    } else if (!MachineBoard().Out(port, value, Now())) {
        Refuse(port, true, value);
    }
    // An end-of-interrupt or an unmasking may let a waiting IRQ go.
    DeliverInterrupts();
}

void ResetPorts() {
    Devices.clear();
    Log.clear();
}

}  // namespace Host::Internal

namespace Host {

const std::vector<PortAccess>& PortLog() { return Log; }

void ClearPortLog() { Log.clear(); }

void AttachDevice(uint16_t firstPort, uint16_t count,
                  std::function<uint8_t(uint16_t port)> read,
                  std::function<void(uint16_t port, uint8_t value)> write) {
    Devices.push_back(Device{firstPort, count, std::move(read), std::move(write)});
}

}  // namespace Host

uint8_t PortIn(uint16_t port) { return BusIn(port); }

void PortOut(uint16_t port, uint8_t value) { BusOut(port, value, false); }

// I/O ports: the timer chip and the interrupt controller are the machine's
// own, every other port belongs to the device a test attached there (the
// latest attachment wins where ranges overlap). Every access takes a
// microsecond, which passes before the access, and is logged.
#include <stdint.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/ports.hpp"

namespace {

using namespace Host::Internal;

constexpr uint64_t PortAccessMicroseconds = 1;
constexpr uint8_t FloatingBus = 0xFF;

constexpr uint16_t TimerFirstPort = 0x40;
constexpr uint16_t TimerLastPort = 0x43;
constexpr uint16_t ControllerFirstPort = 0x20;
constexpr uint16_t ControllerLastPort = 0x21;

struct Device {
    uint16_t FirstPort;
    uint16_t Count;
    std::function<uint8_t(uint16_t)> Read;
    std::function<void(uint16_t, uint8_t)> Write;
};

std::vector<Device> Devices;
std::vector<Host::PortAccess> Log;

bool IsTimerPort(uint16_t port) { return port >= TimerFirstPort && port <= TimerLastPort; }

bool IsControllerPort(uint16_t port) {
    return port >= ControllerFirstPort && port <= ControllerLastPort;
}

const Device* DeviceAt(uint16_t port) {
    for (auto device = Devices.rbegin(); device != Devices.rend(); ++device) {
        if (port >= device->FirstPort && port - device->FirstPort < device->Count) {
            return &*device;
        }
    }
    return nullptr;
}

void Write(uint16_t port, uint8_t value, bool fromBios) {
    Spend(PortAccessMicroseconds);
    // Logged before it acts: an end-of-interrupt may start a handler whose
    // own accesses come after it.
    Log.push_back(Host::PortAccess{Host::NowMicroseconds(), port, value, true, fromBios});
    if (IsTimerPort(port)) {
        TimerPortWrite(port, value);
    } else if (IsControllerPort(port)) {
        ControllerPortWrite(port, value);
    } else if (const Device* device = DeviceAt(port); device != nullptr && device->Write) {
        device->Write(port, value);
    }
}

}  // namespace

namespace Host::Internal {

void BiosPortWrite(uint16_t port, uint8_t value) { Write(port, value, true); }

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

uint8_t PortIn(uint16_t port) {
    Spend(PortAccessMicroseconds);
    uint8_t value = FloatingBus;
    if (IsTimerPort(port)) {
        value = TimerPortRead(port);
    } else if (IsControllerPort(port)) {
        value = ControllerPortRead(port);
    } else if (const Device* device = DeviceAt(port); device != nullptr && device->Read) {
        value = device->Read(port);
    }
    Log.push_back(Host::PortAccess{Host::NowMicroseconds(), port, value, false, false});
    return value;
}

void PortOut(uint16_t port, uint8_t value) { Write(port, value, false); }

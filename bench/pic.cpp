#include "bench/pic.hpp"

namespace Bench {

void Pic::Reset() { *this = Pic{}; }

bool Pic::CanDeliver(uint8_t irq) const {
    uint8_t bit = uint8_t(1u << irq);
    if (!(Irr & bit) || (Imr & bit)) return false;
    uint8_t sameOrHigher = uint8_t((bit << 1) - 1);
    return (Isr & sameOrHigher) == 0;
}

int Pic::Highest() const {
    for (uint8_t irq = 0; irq < 8; ++irq) {
        if (CanDeliver(irq)) return irq;
    }
    return -1;
}

void Pic::Acknowledge(uint8_t irq) {
    uint8_t bit = uint8_t(1u << irq);
    Irr = uint8_t(Irr & ~bit);
    Isr = uint8_t(Isr | bit);
}

bool Pic::WriteCommand(uint8_t value) {
    if (value == NonSpecificEoi) {
        // Ends the highest-priority interrupt in service.
        for (uint8_t irq = 0; irq < 8; ++irq) {
            if (Isr & (1u << irq)) {
                Isr = uint8_t(Isr & ~(1u << irq));
                break;
            }
        }
        return true;
    }
    if ((value & 0xF8) == SpecificEoi) {
        Isr = uint8_t(Isr & ~(1u << (value & 7)));
        return true;
    }
    if (value == Ocw3ReadIrr || value == Ocw3ReadIsr) {
        ReadIsr = value == Ocw3ReadIsr;
        return true;
    }
    return false;
}

}  // namespace Bench

// The master 8259 interrupt controller as a PC's BIOS leaves it: IRQ 0-7 on
// vectors 8-0Fh, fully nested priority (IRQ 0 highest), edge triggered.
// Modelled: the request and in-service registers, the mask (port 21h),
// non-specific and specific end-of-interrupt, reading IRR/ISR through OCW3.
// Not modelled: re-initialisation (ICW1-4), rotation, special mask mode,
// polling, the slave controller. A command the model does not handle is
// refused, so the machine stops instead of guessing.
#pragma once

#include <stdint.h>

namespace Bench {

struct Pic {
    static constexpr uint8_t NonSpecificEoi = 0x20;
    static constexpr uint8_t SpecificEoi = 0x60;  // | IRQ number
    static constexpr uint8_t Ocw3ReadIrr = 0x0A;
    static constexpr uint8_t Ocw3ReadIsr = 0x0B;
    static constexpr uint8_t VectorBase = 0x08;

    void Reset();

    void Raise(uint8_t irq) { Irr |= uint8_t(1u << irq); }
    // True when irq is requested, unmasked and nothing of equal or higher
    // priority is in service.
    bool CanDeliver(uint8_t irq) const;
    // The request CanDeliver lets go with the highest priority, or -1.
    int Highest() const;
    void Acknowledge(uint8_t irq);  // the CPU takes it: IRR -> ISR

    bool WriteCommand(uint8_t value);  // port 20h; false when not handled
    void WriteMask(uint8_t value) { Imr = value; }
    uint8_t ReadCommand() const { return ReadIsr ? Isr : Irr; }
    uint8_t ReadMask() const { return Imr; }

    uint8_t Irr = 0;
    uint8_t Isr = 0;
    uint8_t Imr = 0;
    bool ReadIsr = false;
};

}  // namespace Bench

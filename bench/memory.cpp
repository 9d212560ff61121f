#include "bench/memory.hpp"

#include <cstdio>

namespace Bench {

std::string Memory::ReadString(uint16_t segment, uint16_t offset, size_t most) const {
    std::string text;
    for (size_t i = 0; i < most; ++i) {
        uint8_t ch = Read8(Linear(segment, uint16_t(offset + i)));
        if (ch == 0) break;
        text.push_back(char(ch));
    }
    return text;
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace Bench

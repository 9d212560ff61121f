// The four memory functions that gcc may call for struct copies and clears.
// Written with string instructions, so that the compiler cannot turn them
// back into calls of themselves. ES equals DS throughout the program.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t count) {
    void* d = dest;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(count) : : "memory");
    return dest;
}

void* memset(void* dest, int value, size_t count) {
    void* d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return dest;
}

void* memmove(void* dest, const void* src, size_t count) {
    if (dest <= src || static_cast<const char*>(src) + count <= dest) {
        return memcpy(dest, src, count);
    }
    // Overlapping with the destination above: copy backwards.
    void* d = static_cast<char*>(dest) + count - 1;
    const void* s = static_cast<const char*>(src) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dest;
}

int memcmp(const void* a, const void* b, size_t count) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}
}

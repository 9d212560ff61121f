// Handle-level file services under the text files: DOS INT 21h functions
// 3Ch, 3Dh, 3Eh, 40h, 42h and 5Bh. Each gives 0 or the DOS error code.
#pragma once

#include <stdint.h>

constexpr uint16_t StdInHandle = 0;
constexpr uint16_t StdOutHandle = 1;

constexpr uint8_t AccessRead = 0;
constexpr uint8_t AccessWrite = 1;

constexpr uint8_t SeekFromStart = 0;
constexpr uint8_t SeekFromEnd = 2;

constexpr uint16_t DosErrorFileNotFound = 0x02;
constexpr uint16_t DosErrorPathNotFound = 0x03;
constexpr uint16_t DosErrorAccessDenied = 0x05;
constexpr uint16_t DosErrorInvalidHandle = 0x06;
constexpr uint16_t DosErrorFileExists = 0x50;

uint16_t HandleOpen(const char* name, uint8_t access, uint16_t& handle);
uint16_t HandleCreate(const char* name, uint16_t& handle);
uint16_t HandleCreateNew(const char* name, uint16_t& handle);
// written < count with a result of 0 means the disk is full; a count of 0
// cuts the file at the current position.
uint16_t HandleWrite(uint16_t handle, const char* chars, uint16_t count, uint16_t& written);
uint16_t HandleSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t& position);
uint16_t HandleClose(uint16_t handle);

// crc32Buf (buffer, length): the IEEE 802.3 CRC-32 (reflected, initial
// value all ones, result complemented) of length bytes; 0 for none.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32Buf(const void* buffer, std::size_t length);

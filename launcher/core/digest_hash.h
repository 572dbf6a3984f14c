// CRC-32, SHA-256 and SHA-1 for content verification and the ROM patcher.
// Written from IEEE 802.3 (CRC-32) and FIPS 180-4 (SHA family).
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 of IEEE 802.3: reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF. The 256-entry table is built on the first call.
uint32_t vui_crc32(const void* data, size_t length);

// One-shot SHA-256 and SHA-1 (FIPS 180-4); digests are written big-endian.
void vui_sha256(const void* data, size_t length, uint8_t out[32]);
void vui_sha1(const void* data, size_t length, uint8_t out[20]);

// 40 lowercase hex digits and a NUL.
void vui_sha1_hex(const uint8_t digest[20], char out[41]);

// The standards' compression functions over one 64-byte block.
void vui_sha256_block(uint32_t state[8], const uint8_t block[64]);
void vui_sha1_block(uint32_t state[5], const uint8_t block[64]);

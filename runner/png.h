// A small self-contained PNG encoder for screenshots and captures: 8-bit RGB,
// the picture in stored (uncompressed) deflate blocks, so no compression
// library is needed and the same picture always gives the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

// pixels: width x height values 0x00RRGGBB (top byte ignored), row-major.
// True when the whole file was written and closed. A picture without pixels
// (width or height 0 or negative) or one too large for a single PNG chunk is
// refused; a failed write leaves no file behind.
bool png_write_file(const char* path, const uint32_t* pixels, int width, int height);
// png_write_file with the choice of what may stand at the path (see
// plat_write_file_to) and, on failure, the reason alone in `reason`.
PlatWriteResult png_write_to(const char* path, const uint32_t* pixels, int width, int height,
                             PlatWriteTargets targets, char* reason, size_t reason_size);

// One chunk: length, type, data, CRC-32 of type and data. False when a write
// to the stream failed.
bool png_write_chunk(FILE* f, const char type[4], const uint8_t* data, uint32_t length);

// Standard CRC-32 (reflected 0xEDB88320, register inverted before and after).
// Start with 0; pass the previous result to extend a running value.
uint32_t png_crc32(uint32_t crc, const uint8_t* bytes, size_t length);

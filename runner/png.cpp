#include "runner/png.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/platform.h"

namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
// Built at compile time: no first-use race between a window thread and an
// automation thread taking screenshots.
constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

constexpr size_t STORED_BLOCK_MAX = 65535;
constexpr uint64_t PNG_CHUNK_MAX = 0x7FFFFFFF;  // PNG's limit on a chunk's length

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

uint32_t png_crc32(uint32_t crc, const uint8_t* bytes, size_t length) {
  crc = ~crc;
  for (size_t i = 0; i < length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool png_write_chunk(FILE* f, const char type[4], const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  put_be32(head, length);
  for (int i = 0; i < 4; i++) head[4 + i] = static_cast<uint8_t>(type[i]);
  uint32_t crc = png_crc32(0, head + 4, 4);
  if (length) crc = png_crc32(crc, data, length);
  uint8_t tail[4];
  put_be32(tail, crc);
  bool ok = fwrite(head, 1, 8, f) == 8;
  if (length) ok = fwrite(data, 1, length, f) == length && ok;
  return fwrite(tail, 1, 4, f) == 4 && ok;
}

namespace {

void give_reason(char* reason, size_t reason_size, const char* text) {
  if (reason && reason_size) snprintf(reason, reason_size, "%s", text);
}

}  // namespace

PlatWriteResult png_write_to(const char* path, const uint32_t* pixels, int width, int height,
                             PlatWriteTargets targets, char* reason, size_t reason_size) {
  give_reason(reason, reason_size, "");
  // PNG has no empty pictures (IHDR forbids a zero size, and a zlib stream
  // needs at least one block), so there is nothing valid to write.
  if (!path || !pixels || width <= 0 || height <= 0) {
    give_reason(reason, reason_size, "no picture to write");
    return PLAT_WRITE_FAILED;
  }
  const uint64_t row_size = 3ull * static_cast<uint64_t>(width) + 1;
  const uint64_t raw_size = row_size * static_cast<uint64_t>(height);
  const uint64_t blocks = (raw_size + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
  const uint64_t zlib_size = raw_size + 5 * blocks + 6;
  // The whole stream goes into one IDAT chunk, whose length field cannot
  // describe more than this.
  if (zlib_size > PNG_CHUNK_MAX) {
    give_reason(reason, reason_size, "the picture is too large for a PNG file");
    return PLAT_WRITE_FAILED;
  }

  std::unique_ptr<uint8_t, decltype(&free)> raw(static_cast<uint8_t*>(malloc(raw_size)), free);
  std::unique_ptr<uint8_t, decltype(&free)> out(static_cast<uint8_t*>(malloc(zlib_size)), free);
  if (!raw || !out) {
    give_reason(reason, reason_size, strerror(ENOMEM));
    return PLAT_WRITE_FAILED;
  }

  uint8_t* r = raw.get();
  for (int y = 0; y < height; y++) {
    *r++ = 0;  // filter type None
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; x++) {
      *r++ = static_cast<uint8_t>(row[x] >> 16);
      *r++ = static_cast<uint8_t>(row[x] >> 8);
      *r++ = static_cast<uint8_t>(row[x]);
    }
  }

  uint8_t* o = out.get();
  *o++ = 0x78;  // deflate, 32 KB window
  *o++ = 0x01;  // no dictionary, fastest; 0x7801 is a multiple of 31
  uint32_t sa = 1, sb = 0;
  size_t done = 0;
  while (done < raw_size) {
    const size_t len = raw_size - done < STORED_BLOCK_MAX ? raw_size - done : STORED_BLOCK_MAX;
    const bool final_block = done + len == raw_size;
    *o++ = final_block ? 1 : 0;  // BFINAL, block type 00 (stored)
    *o++ = static_cast<uint8_t>(len);
    *o++ = static_cast<uint8_t>(len >> 8);
    *o++ = static_cast<uint8_t>(~len);
    *o++ = static_cast<uint8_t>(~len >> 8);
    for (size_t i = 0; i < len; i++) {
      const uint8_t v = raw.get()[done + i];
      sa = (sa + v) % 65521;
      sb = (sb + sa) % 65521;
      *o++ = v;
    }
    done += len;
  }
  put_be32(o, (sb << 16) | sa);

  uint8_t ihdr[13];
  put_be32(ihdr, static_cast<uint32_t>(width));
  put_be32(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // truecolour RGB
  ihdr[10] = 0;  // compression method
  ihdr[11] = 0;  // filter method
  ihdr[12] = 0;  // no interlace

  // The file is made whole in memory and written through the atomic writer:
  // a failure leaves whatever was at the path as it was, and a device given
  // as the path (/dev/null) is written to, never replaced or removed.
  char* image = nullptr;
  size_t image_size = 0;
  FILE* f = open_memstream(&image, &image_size);
  if (!f) {
    give_reason(reason, reason_size, strerror(errno));
    return PLAT_WRITE_FAILED;
  }
  static const uint8_t SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  bool ok = fwrite(SIGNATURE, 1, 8, f) == 8;
  ok = png_write_chunk(f, "IHDR", ihdr, 13) && ok;
  ok = png_write_chunk(f, "IDAT", out.get(), static_cast<uint32_t>(zlib_size)) && ok;
  ok = png_write_chunk(f, "IEND", nullptr, 0) && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    free(image);
    give_reason(reason, reason_size, strerror(ENOMEM));
    return PLAT_WRITE_FAILED;
  }
  const PlatWriteResult written = plat_write_file_to(path, image, image_size, targets, reason, reason_size);
  free(image);
  return written;
}

bool png_write_file(const char* path, const uint32_t* pixels, int width, int height) {
  return png_write_to(path, pixels, width, height, PLAT_WRITE_ANY_TARGET, nullptr, 0) == PLAT_WRITE_OK;
}

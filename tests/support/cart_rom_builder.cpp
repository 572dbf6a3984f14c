#include "tests/support/cart_rom_builder.h"

#include <cstring>

#include "console/cart.h"

std::vector<uint8_t> cart_build_rom(const CartRomSpec& s) {
  const uint32_t prg = s.prg_kb * 1024, chr = s.chr_kb * 1024;
  const bool trainer = (s.flags6 & 4) != 0;
  std::vector<uint8_t> img(16 + (trainer ? 512 : 0) + prg + chr, 0);
  img[0] = 'N'; img[1] = 'E'; img[2] = 'S'; img[3] = 0x1A;
  img[6] = uint8_t((s.flags6 & 0x0F) | ((s.mapper & 0x0F) << 4));
  img[7] = uint8_t((s.mapper & 0xF0) | (s.console_type & 3) | (s.nes2 ? 0x08 : 0));
  if (s.nes2) {
    img[4] = uint8_t((prg / 16384) & 0xFF);
    img[5] = uint8_t((chr / 8192) & 0xFF);
    img[8] = uint8_t(((s.mapper >> 8) & 0x0F) | (s.submapper << 4));
    img[9] = uint8_t(((prg / 16384) >> 8) | (((chr / 8192) >> 8) << 4));
    img[10] = s.byte10;
    img[11] = s.byte11;
    img[12] = s.byte12;
  } else {
    img[4] = uint8_t(prg / 16384);
    img[5] = uint8_t(chr / 8192);
    img[8] = s.byte8;
  }
  uint8_t* p = img.data() + 16 + (trainer ? 512 : 0);
  for (uint32_t i = 0; i < prg; i++) p[i] = (i & 0xFFF) ? uint8_t(i * 7) : uint8_t(i >> 12);
  uint8_t* c = p + prg;
  for (uint32_t i = 0; i < chr; i++) c[i] = (i & 0x3FF) ? uint8_t(i * 3 + 1) : uint8_t(i >> 10);
  return img;
}

void cart_force_crc32(uint8_t* data, size_t len, size_t at, uint32_t target) {
  std::memset(data + at, 0, 4);
  // Register after the prefix, and the contribution of the zeroed suffix.
  const uint32_t before = ~cart_crc32(0, data, at);
  // Undo the 32 zero-input shifts that the 4 patched bytes go through, then
  // the shifts of the bytes after them.
  auto unshift = [](uint32_t r) {
    return (r & 0x80000000u) ? (((r ^ 0xEDB88320u) << 1) | 1u) : (r << 1);
  };
  // Walk back from the target register through the tail bytes.
  uint32_t reg = ~target;
  for (size_t i = len; i-- > at + 4;) {
    for (int b = 0; b < 8; b++) reg = unshift(reg);
    reg ^= data[i];
  }
  for (int b = 0; b < 32; b++) reg = unshift(reg);
  const uint32_t word = reg ^ before;
  for (int i = 0; i < 4; i++) data[at + i] = uint8_t(word >> (8 * i));
}

bool cart_load_spec(const CartRomSpec& spec) {
  const std::vector<uint8_t> img = cart_build_rom(spec);
  return cart_load_rom(img.data(), img.size());
}

CartLoadedForTest::CartLoadedForTest(const std::vector<uint8_t>& image) {
  std::memset(&cart, 0, sizeof cart);
  ok = cart_load_rom(image.data(), image.size());
}

CartLoadedForTest::~CartLoadedForTest() {
  cart_unload();
  std::memset(&cart, 0, sizeof cart);
}

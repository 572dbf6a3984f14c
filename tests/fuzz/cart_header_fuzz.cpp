// Fuzz target for the cartridge header parser and loader: any byte string
// must be parsed or refused without reading outside the input.
#include <cstddef>
#include <cstdint>

#include "console/cart.h"

int cart_header_fuzz_one(const uint8_t* data, size_t size) {
  CartHeader h;
  if (cart_read_ines_header(data, size, &h)) (void)cart_header_valid(&h);
  if (cart_parse_header(data, size, &h)) {
    (void)cart_header_matches_build(&h, 0, false);
    (void)cart_header_matches_build(&h, 0, true);
  }
  char msg[128];
  if (cart_load_rom_msg(data, size, msg, sizeof msg)) {
    // Touch every window once so a bad geometry shows up under the sanitizers.
    uint8_t v = 0;
    for (uint32_t a = 0x6000; a < 0x10000; a += 0x400) {
      if (a < 0x8000)
        (void)cart_cpu_read(uint16_t(a), &v);
      else
        (void)cart_prg_window_read(uint16_t(a + 0x3FF));
    }
    for (uint32_t a = 0; a < 0x2000; a += 0x3FF) (void)cart_ppu_pattern_read(uint16_t(a));
    (void)cart_save_region_size(0);
    cart_unload();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cart_header_fuzz_one(data, size);
}

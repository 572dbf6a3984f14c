// Fuzz target for the cartridge header parser and loader: any byte string
// must be parsed or refused without reading outside the input.
#include <cstddef>
#include <cstdint>

#include "console/cart.h"

namespace {

void cart_fuzz_touch_windows() {
  uint8_t v = 0;
  for (uint32_t a = 0x4020; a < 0x10000; a += 0x200) {
    if (a < 0x8000)
      (void)cart_cpu_read(uint16_t(a), &v);
    else
      (void)cart_prg_window_read(uint16_t(a + ((a & 0x200) ? 0x1FF : 0)));
  }
  for (uint32_t a = 0; a < 0x2000; a += 0x1FF) (void)cart_ppu_pattern_read(uint16_t(a));
}

}  // namespace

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
    cart_fuzz_touch_windows();
    // The game program picks the banks: the image's last bytes, taken as
    // (address, value) register writes with bus activity in between, drive
    // the board into the bank numbers a hostile or broken ROM would choose.
    const size_t tail = size < 96 ? size : 96;
    const uint8_t* w = data + size - tail;
    for (size_t i = 0; i + 3 <= tail; i += 3) {
      const uint16_t addr = uint16_t(0x4020 + (uint32_t(w[i] | w[i + 1] << 8) % (0x10000 - 0x4020)));
      cart_cpu_write(addr, w[i + 2]);
      cart_m2_clock();
      cart_ppu_bus_watch(uint16_t((w[i] & 1) ? 0x1000 : 0x0000));
      (void)cart_ppu_pattern_read(uint16_t((w[i + 2] << 5) & 0x1FFF));
      cart_ppu_read_strobe(0);
      cart_ppu_data_read();
      (void)cart_nametable_page(uint16_t(0x2000 + (w[i + 1] & 0xF) * 0x100));
    }
    cart_fuzz_touch_windows();
    (void)cart_irq_line();
    (void)cart_native_banking_ok();
    (void)cart_save_region_size(0);
    cart_unload();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cart_header_fuzz_one(data, size);
}

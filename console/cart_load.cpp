// Loading a cartridge image into the record, the EEPROM reset, the battery
// save regions and the PRG hash.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/machine_state.h"

namespace {

uint32_t pow2_at_least(uint64_t n) {
  uint64_t p = 4096;
  while (p < n) p <<= 1;
  return uint32_t(p);
}

void set_msg(char* msg, size_t size, const char* text) {
  if (msg && size) std::snprintf(msg, size, "%s", text);
}

}  // namespace

void cart_eeprom_reset(Eeprom* e, uint16_t size) {
  std::memset(e, 0, sizeof *e);
  std::memset(e->data, 0xFF, sizeof e->data);
  e->size = size;
  e->scl = 1;
  e->sda = 1;
}

void cart_unload() {
  std::free(cart.prg);
  std::free(cart.chr);
  std::memset(&cart, 0, sizeof cart);
}

bool cart_check_image(const uint8_t* image, size_t length, CartHeader* header, char* msg, size_t msg_size) {
  CartHeader h;
  if (!cart_parse_header_msg(image, length, &h, msg, msg_size)) return false;
  if (header) *header = h;
  // The RAM adapter is only ever built by the disk loader, never from an
  // iNES image, even one whose header passes its validation row.
  if (h.mapper == 20) {
    set_msg(msg, msg_size, "disk-system images are loaded by the disk loader");
    return false;
  }
  if (!cart_board_supported(h.mapper)) {
    if (msg && msg_size) std::snprintf(msg, msg_size, "unsupported board (mapper %u)", unsigned(h.mapper));
    return false;
  }
  if (!cart_header_valid(&h)) {
    if (msg && msg_size)
      std::snprintf(msg, msg_size, "header not valid for board %u", unsigned(h.mapper));
    return false;
  }
  return true;
}

bool cart_load_rom_msg(const uint8_t* image, size_t length, char* msg, size_t msg_size) {
  CartHeader h;
  if (!cart_check_image(image, length, &h, msg, msg_size)) return false;

  const uint32_t prg_buf = pow2_at_least(h.prg_size);
  const bool chr_rom = h.chr_size != 0;
  const uint64_t c = chr_rom ? h.chr_size : uint64_t(h.chr_ram_size) + h.chr_nvram_size;
  const uint32_t p = pow2_at_least(c);
  const uint32_t chr_extra = (chr_rom && h.chr_ram_size) ? h.chr_ram_size : 0;
  uint8_t* prg = static_cast<uint8_t*>(std::calloc(prg_buf, 1));
  uint8_t* chr = static_cast<uint8_t*>(std::calloc(size_t(p) + chr_extra, 1));
  if (!prg || !chr) {
    std::free(prg);
    std::free(chr);
    set_msg(msg, msg_size, "out of memory");
    return false;
  }
  const uint8_t* data = image + h.data_offset;
  std::memcpy(prg, data, h.prg_size);
  // A PRG size that is not a power of two: boards that fix their last bank
  // expect the image's last bank at the top of the address space, so the
  // padding repeats the image's tail, ending exactly at the buffer's end.
  const uint32_t pad = prg_buf - h.prg_size;
  if (pad) std::memcpy(prg + h.prg_size, data + (h.prg_size - pad), pad);
  if (chr_rom) std::memcpy(chr, data + h.prg_size, h.chr_size);

  cart_unload();
  cart.prg = prg;
  cart.prg_size = h.prg_size;
  cart.prg_banks = prg_buf / 4096;
  cart.chr = chr;
  cart.chr_size = uint32_t(c);
  cart.chr_banks = p / 1024;
  cart.chr_is_ram = chr_rom ? 0 : 1;
  cart.chr_ram_offset = chr_extra ? p : 0;
  cart.chr_ram_size = chr_rom ? chr_extra : uint32_t(c);
  cart.header = h;
  cart.mapper = h.mapper;
  cart.prg_ram_size = h.prg_ram_size + h.prg_nvram_size;
  cart.mirroring = h.vertical ? 1 : 0;
  run_flags.native_blocked = 0;

  const uint16_t m = h.mapper;
  cart_eeprom_reset(&cart.eeprom, (m == 16 || m == 159) ? uint16_t(h.prg_nvram_size)
                                  : (m == 157)           ? uint16_t(256)
                                                         : uint16_t(0));
  cart_eeprom_reset(&cart.eeprom2, m == 157 ? uint16_t(h.prg_nvram_size) : uint16_t(0));
  if (m == 153) std::memset(cart.prg_ram, 0xFF, 8192);
  cart_reset();
  return true;
}

bool cart_load_rom(const uint8_t* image, size_t length) {
  return cart_load_rom_msg(image, length, nullptr, 0);
}

SaveRegion cart_save_region(int region) {
  SaveRegion s{};
  const CartHeader& h = cart.header;
  const uint16_t m = cart.mapper;
  if (m == 157) {
    if (region == 0 && cart.eeprom2.size) { s.ptr[0] = cart.eeprom2.data; s.len[0] = cart.eeprom2.size; }
    if (region == 1) { s.ptr[0] = cart.eeprom.data; s.len[0] = 256; }
    return s;
  }
  if (region != 0) return s;
  if (m == 16 || m == 159) {
    if (cart.eeprom.size) { s.ptr[0] = cart.eeprom.data; s.len[0] = cart.eeprom.size; }
    return s;
  }
  // The nonvolatile parts follow the volatile parts of the header: PRG-NVRAM
  // after the header's volatile PRG-RAM, CHR-NVRAM after its CHR-RAM.
  if (h.prg_nvram_size && uint64_t(h.prg_ram_size) + h.prg_nvram_size <= CART_PRG_RAM_MAX) {
    s.ptr[0] = cart.prg_ram + h.prg_ram_size;
    s.len[0] = h.prg_nvram_size;
  }
  if (h.chr_nvram_size && cart.chr && cart.chr_is_ram &&
      uint64_t(h.chr_ram_size) + h.chr_nvram_size <= cart_chr_buffer_size()) {
    s.ptr[1] = cart.chr + h.chr_ram_size;
    s.len[1] = h.chr_nvram_size;
  }
  if (m == 5 && (h.battery || h.prg_nvram_size)) { s.ptr[2] = cart.exram; s.len[2] = 1024; }
  if (m == 19 && (h.battery || h.submapper == 1)) { s.ptr[2] = cart.exram; s.len[2] = 128; }
  return s;
}

uint32_t cart_save_region_size(int region) {
  const SaveRegion s = cart_save_region(region);
  return s.len[0] + s.len[1] + s.len[2];
}

uint32_t cart_prg_hash() {
  // Only the ROM bytes themselves: the buffer's power-of-two padding is not
  // part of the image the native code was made from.
  if (!cart.prg) return 0x811C9DC5u;
  return cart_fnv1a(0x811C9DC5u, cart.prg, cart.prg_size);
}


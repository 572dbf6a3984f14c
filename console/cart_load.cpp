// Loading a cartridge image into the record, the EEPROM reset, the battery
// save regions, the PRG hash and the disk-image probe.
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

uint16_t fds_crc16_local(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  auto step = [&crc](uint8_t byte) {
    for (int b = 0; b < 8; b++) {
      const bool bit = ((crc ^ (byte >> b)) & 1) != 0;
      crc = uint16_t(crc >> 1);
      if (bit) crc ^= 0x8408;
    }
  };
  step(0x80);
  for (size_t i = 0; i < n; i++) step(data[i]);
  return crc;
}

// The answer of the disk system's image recogniser: header form, raw sides
// of 65500 bytes, or QD sides of 65536 bytes, each needing at least one side.
bool disk_image_recognised(const uint8_t* d, size_t n, bool qd) {
  if (!qd && n >= 16 && d[0] == 0x46 && d[1] == 0x44 && d[2] == 0x53 && d[3] == 0x1A)
    return d[4] != 0;
  static const char kSig[] = "\x01*NINTENDO-HVC*";
  const bool sig = n >= 15 && std::memcmp(d, kSig, 15) == 0;
  if (!sig && !qd) return false;
  bool is_qd = qd;
  if (!is_qd && n >= 59 && d[58] == 2 && fds_crc16_local(d, 56) == uint16_t(d[56] | (d[57] << 8)))
    is_qd = true;
  return n / (is_qd ? 65536u : 65500u) != 0;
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

bool cart_load_rom_msg(const uint8_t* image, size_t length, char* msg, size_t msg_size) {
  CartHeader h;
  if (!cart_parse_header(image, length, &h)) {
    set_msg(msg, msg_size, "not a valid iNES / NES 2.0 image (bad header or truncated data)");
    return false;
  }
  // The RAM adapter is only ever built by the disk loader, never from an
  // iNES image, even one whose header passes its validation row.
  if (h.mapper == 20) {
    set_msg(msg, msg_size, "disk-system images are loaded by the disk loader");
    return false;
  }
  if (!cart_board_supported(h.mapper) || !cart_board_implemented(h.mapper)) {
    if (msg && msg_size) std::snprintf(msg, msg_size, "unsupported board (mapper %u)", unsigned(h.mapper));
    return false;
  }
  if (!cart_header_valid(&h)) {
    if (msg && msg_size)
      std::snprintf(msg, msg_size, "header not valid for board %u", unsigned(h.mapper));
    return false;
  }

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

bool cart_is_disk_image_file(const char* path) {
  if (!path || !*path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool result = false;
  uint8_t* buf = nullptr;
  long len = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
  if (len >= 1 && std::fseek(f, 0, SEEK_SET) == 0) {
    buf = static_cast<uint8_t*>(std::malloc(size_t(len)));
    if (buf && std::fread(buf, 1, size_t(len), f) == size_t(len)) {
      const char* dot = std::strrchr(path, '.');
      const bool qd = dot && (std::strcmp(dot, ".qd") == 0 || std::strcmp(dot, ".QD") == 0);
      CartHeader h;
      if (!cart_parse_header(buf, size_t(len), &h)) result = disk_image_recognised(buf, size_t(len), qd);
    }
  }
  std::free(buf);
  std::fclose(f);
  return result;
}

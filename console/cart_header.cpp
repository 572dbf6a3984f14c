// iNES / NES 2.0 header parsing, the ROM-database corrections, the per-board
// validation and the build identity check.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "console/cart.h"

namespace {

// Turns the first 16 bytes of a cartridge image into a CartHeader, corrects it from the ROM
// database, and judges whether a board can run it. A full parse goes through read_header, a size
// repair against the database, a length check and cart_db_refine, and hands the result to the
// caller only on success. Validation and the identity hash expect that refined header, because
// refinement may still change the mapper, submapper, mirroring and RAM sizes. CRC-32 keys the
// database lookups, while FNV-1a serves the build identity.
constexpr uint32_t KB = 1024;
constexpr uint32_t ROM_SIZE_MAX = 0x4000000u;  // 64 MB

bool in_list(uint16_t m, std::initializer_list<uint16_t> list) {
  for (uint16_t v : list)
    if (v == m) return true;
  return false;
}

// The size is 64 shifted left by the nibble, so 7 gives 8 KB. Zero has to be singled out because
// it means no RAM, not 64 bytes.
uint32_t nibble_ram(uint8_t nibble) { return nibble ? (64u << nibble) : 0; }

// Defaults for iNES 1.0 headers, which carry at most a PRG-RAM size byte.
void ines1_ram_defaults(CartHeader* h, uint8_t r) {
  const uint16_t m = h->mapper;
  // These boards get at least one 8 KB unit even when the size byte is zero and no battery is
  // declared.
  bool always = in_list(m, {1, 4, 5, 10, 21, 23, 24, 25, 26, 68, 69, 73, 85, 118, 155});
  if (h->battery && in_list(m, {18, 19, 210, 206})) always = true;
  if (m == 34 && h->chr_size > 8 * KB) always = true;
  uint32_t size;
  if (always) {
    // A size byte of 4 gives 32 KB and 0 counts as one unit, except on mapper 5, where 0 selects
    // 64 KB.
    size = (m == 5 && r == 0) ? 64 * KB : (r ? r : 1) * 8 * KB;
  } else {
    size = r * 8 * KB;
    // A battery with nothing behind it is a contradiction: byte 8 = 0 means
    // one 8 KB unit by the format's own convention.
    if (size == 0 && h->battery) size = 8 * KB;
  }
  // An MMC1 board with CHR ROM above 8 KB switches PRG-RAM banks with the
  // same CHR-select bits it uses for CHR, so only boards with at most 8 KB of
  // CHR get the large 32 KB default; others keep a single 8 KB bank.
  if ((m == 1 || m == 155) && r == 0) size = (h->chr_size <= 8 * KB) ? 32 * KB : 8 * KB;
  // The whole amount goes to one side: an iNES 1.0 header gives a single size, so the battery bit
  // alone decides whether it is volatile.
  if (h->battery)
    h->prg_nvram_size = size;
  else
    h->prg_ram_size = size;

  // These boards discard the generic size computed above, so the switch has to come after it. For
  // mappers 16, 157 and 159 the loader later uses the nonvolatile byte count as an EEPROM size.
  switch (m) {
    case 157: h->prg_ram_size = 0; h->prg_nvram_size = h->battery ? 128 : 0; break;
    case 153: h->prg_ram_size = 0; h->prg_nvram_size = 8192; break;
    case 159: h->prg_ram_size = 0; h->prg_nvram_size = 128; break;
    case 16: h->prg_ram_size = 0; h->prg_nvram_size = h->battery ? 256 : 0; break;
    case 80: case 82: case 207: {
      const uint32_t s = (m == 82) ? 5120 : 128;
      h->prg_ram_size = h->battery ? 0 : s;
      h->prg_nvram_size = h->battery ? s : 0;
      break;
    }
    default: break;
  }
  if (h->chr_size == 0) h->chr_ram_size = (m == 13) ? 16 * KB : (m == 96) ? 32 * KB : 8 * KB;
  if (m == 210 && !h->battery) { h->prg_ram_size = 0; h->prg_nvram_size = 0; }
  // Not tied to chr_size being zero: this board has CHR RAM beside its CHR ROM, and
  // cart_header_valid insists on exactly 8 KB of it. Mapper 77 below is the same, and must also be
  // four-screen.
  if (m == 119) h->chr_ram_size = 8 * KB;
  if (m == 77) { h->four_screen = 1; h->chr_ram_size = 8 * KB; }
}

void put_u32(uint32_t* hash, uint32_t v) {
  // The bytes are laid out low to high by hand so that the hash is the same on hosts of either
  // byte order.
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  *hash = cart_fnv1a(*hash, b, 4);
}

}  // namespace

// The value is inverted on entry and on exit, so a caller starts with 0 and can pass an earlier
// result back in to continue over a further block.
uint32_t cart_crc32(uint32_t crc, const uint8_t* data, size_t length) {
  crc = ~crc;
  for (size_t i = 0; i < length; i++) {
    crc ^= data[i];
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, which applies the
    // polynomial only when a 1 is shifted out.
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The caller supplies the starting value, so calls can be chained; an empty block returns the hash
// unchanged.
uint32_t cart_fnv1a(uint32_t hash, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; i++) {
    hash ^= data[i];
    hash *= 0x01000193u;
  }
  return hash;
}

// Decodes a ROM size in either NES 2.0 form and writes *out only on success. Upper nibble 15
// selects exponent and multiplier: size byte $3D is exponent 15 and multiplier 3, giving 96 KB.
// Otherwise the nibble and byte form a 12-bit count of units: nibble 1, byte 0 and 16 KB units
// give 4 MB.
bool cart_rom_size(uint8_t size_byte, uint8_t msb_nibble, uint32_t unit, uint32_t* out) {
  uint64_t size;
  if (msb_nibble == 15) {
    const uint32_t exponent = size_byte >> 2;
    // 2^26 is already 64 MB, so a larger exponent can't fit. Stopping here also keeps the
    // multiplication by up to 7 from overflowing 64 bits.
    if (exponent > 26) return false;
    size = (uint64_t(1) << exponent) * ((size_byte & 3u) * 2 + 1);
  } else {
    size = uint64_t((uint32_t(msb_nibble) << 8) | size_byte) * unit;
  }
  if (size > ROM_SIZE_MAX) return false;
  *out = uint32_t(size);
  return true;
}

namespace {

// The reason a header or an image is refused, when the caller asked for one.
// Every reason begins with the same words, so a reader can tell this refusal
// from the others by them.
void refuse(char* msg, size_t msg_size, const char* why, ...) __attribute__((format(printf, 3, 4)));
void refuse(char* msg, size_t msg_size, const char* why, ...) {
  if (!msg || !msg_size) return;
  const int n = std::snprintf(msg, msg_size, "not a valid iNES / NES 2.0 image: ");
  // snprintf returns the length it wanted to write. If the prefix alone filled the buffer, going
  // on would make the remaining size wrap around.
  if (n < 0 || size_t(n) >= msg_size) return;
  va_list args;
  va_start(args, why);
  std::vsnprintf(msg + n, msg_size - size_t(n), why, args);
  va_end(args);
}

bool read_header(const uint8_t* image, size_t length, CartHeader* out, char* msg, size_t msg_size) {
  if (!image || !out) return false;
  if (length < 16) {
    refuse(msg, msg_size, "truncated (%zu bytes, shorter than its 16-byte header)", length);
    return false;
  }
  if (image[0] != 0x4E || image[1] != 0x45 || image[2] != 0x53 || image[3] != 0x1A) {
    refuse(msg, msg_size, "bad header (it does not begin with NES and $1A)");
    return false;
  }
  CartHeader h;
  // Fields that the iNES 1.0 path never sets, such as submapper and timing, rely on this zero
  // fill.
  std::memset(&h, 0, sizeof h);
  const uint8_t b6 = image[6];
  uint8_t b7 = image[7];
  h.nes2 = (b7 & 0x0C) == 0x08;
  // Old dumps carry text ("DiskDude!", a name) in bytes 7-15 of an iNES 1.0
  // header; bytes 12-15 are zero in every real one, so anything there marks
  // bytes 7-15 as leftovers: mapper high nibble, console type and RAM size
  // all read as zero.
  uint8_t b8 = image[8];
  // NES 2.0 gives byte 12 a meaning of its own, so the leftover test applies only to older
  // headers. Just the local copies are cleared; image[8] keeps its value, which is why the later
  // RAM check also looks at junk_ignored.
  if (!h.nes2 && (image[12] | image[13] | image[14] | image[15]) != 0) {
    h.junk_ignored = 1;
    b7 = 0;
    b8 = 0;
  }
  h.mapper = uint16_t((b7 & 0xF0) | (b6 >> 4));
  h.four_screen = (b6 >> 3) & 1;
  h.trainer = (b6 >> 2) & 1;
  h.battery = (b6 >> 1) & 1;
  h.vertical = b6 & 1;
  // A trainer puts 512 bytes between the header and the PRG ROM.
  h.data_offset = h.trainer ? 528 : 16;
  h.console_type = b7 & 3;
  if (h.nes2) {
    // Byte 8 holds mapper bits 8-11 in its low nibble and the submapper in its high one: $32 with
    // a mapper of $10 so far gives mapper $210, submapper 3.
    h.mapper = uint16_t(h.mapper | ((image[8] & 0x0F) << 8));
    h.submapper = image[8] >> 4;
    if (!cart_rom_size(image[4], image[9] & 0x0F, 16384, &h.prg_size) ||
        !cart_rom_size(image[5], image[9] >> 4, 8192, &h.chr_size)) {
      refuse(msg, msg_size, "bad header (a ROM size past 64 MB)");
      return false;
    }
    h.prg_ram_size = nibble_ram(image[10] & 0x0F);
    h.prg_nvram_size = nibble_ram(image[10] >> 4);
    h.chr_ram_size = nibble_ram(image[11] & 0x0F);
    h.chr_nvram_size = nibble_ram(image[11] >> 4);
    h.timing = image[12] & 3;
  } else {
    h.prg_size = uint32_t(image[4]) * 16384;
    h.chr_size = uint32_t(image[5]) * 8192;
    // Has to follow the mapper, battery and CHR size assignments, since the defaults are chosen
    // from all three.
    ines1_ram_defaults(&h, b8);
  }
  // The loader counts PRG in 4 KB banks and pads to a power of two by repeating the image's tail.
  // From 4 KB up, that padding is always shorter than the image, so the copy starts inside it.
  if (h.prg_size < 4096) {
    if (h.prg_size == 0) refuse(msg, msg_size, "bad header (no PRG ROM)");
    else refuse(msg, msg_size, "bad header (%u bytes of PRG ROM, less than 4 KB)", unsigned(h.prg_size));
    return false;
  }
  *out = h;
  return true;
}

}  // namespace

bool cart_read_ines_header(const uint8_t* image, size_t length, CartHeader* out) {
  return read_header(image, length, out, nullptr, 0);
}

// Returns the first row whose CRC matches and whose mapper or alternate mapper equals the
// header's. The alternate lets a row catch an image labelled with a different number, which
// cart_db_refine then replaces.
const RomDbRow* cart_db_find(uint32_t crc, uint16_t mapper) {
  for (size_t i = 0; i < cart_romdb_row_count; i++) {
    const RomDbRow& r = cart_romdb_rows[i];
    if (r.crc32 == crc && (r.alt_mapper == mapper || r.mapper == mapper)) return &r;
  }
  return nullptr;
}

void cart_db_refine(CartHeader* h, const uint8_t* data, size_t length) {
  // NES 2.0 headers are taken at their word, except for mappers 210 and 185 with submapper 0,
  // where the database may know the variant.
  const bool consult =
      !h->nes2 || ((h->mapper == 210 || h->mapper == 185) && h->submapper == 0);
  if (consult && data) {
    const RomDbRow* row = cart_db_find(cart_crc32(0, data, length), h->mapper);
    if (row) {
      h->mapper = row->mapper;
      h->submapper = row->submapper;
      // A row value of 0 leaves the header's mirroring bit alone; 2 means vertical and other
      // values clear the bit.
      if (row->mirroring != 0) h->vertical = row->mirroring == 2;
      h->four_screen = row->four_screen;
      if (row->ram_valid) {
        h->prg_ram_size = row->prg_ram;
        h->prg_nvram_size = row->prg_nvram;
        h->battery = h->prg_nvram_size != 0;
      }
      // A matching row is final: the fallback guesses below are only for images without one.
      return;
    }
  }
  const uint16_t m = h->mapper;
  if (m == 78 && !h->nes2 && h->submapper == 0 && h->four_screen) {
    // The Holy Diver wiring: the "four-screen" bit selects H/V mirroring control.
    h->submapper = 3;
    h->four_screen = 0;
  }
  // iNES 1.0 defaults already gave 80, 82 and 207 some RAM, so in a normal parse this fills in NES
  // 2.0 headers that declare none.
  if (in_list(m, {80, 82, 207, 552}) && h->prg_ram_size == 0 && h->prg_nvram_size == 0)
    h->prg_ram_size = (m == 82 || m == 552) ? 5120 : 128;
  // cart_header_valid accepts only submappers 1 and 2 for this board, so 0 has to be resolved
  // here, by the battery bit.
  if (m == 210 && h->submapper == 0) h->submapper = h->battery ? 1 : 2;
}

bool cart_parse_header(const uint8_t* image, size_t length, CartHeader* out) {
  return cart_parse_header_msg(image, length, out, nullptr, 0);
}

bool cart_parse_header_msg(const uint8_t* image, size_t length, CartHeader* out, char* msg, size_t msg_size) {
  CartHeader h;
  if (!read_header(image, length, &h, msg, msg_size)) return false;
  const uint64_t avail = length > h.data_offset ? length - h.data_offset : 0;
  const uint8_t* data = image + h.data_offset;

  // Size repair for iNES 1.0 images whose declared sizes don't add up to the file. With 32 KB PRG
  // and 16 KB CHR declared but 40 KB present, a row of 32 + 8 KB with the same CRC and a matching
  // mapper corrects CHR to 8 KB.
  if (!h.nes2 && !h.trainer && uint64_t(h.prg_size) + h.chr_size != avail) {
    const uint32_t crc = cart_crc32(0, data, avail);
    for (size_t i = 0; i < cart_romdb_row_count; i++) {
      const RomDbRow& r = cart_romdb_rows[i];
      if (r.crc32 != crc || r.prg_size != h.prg_size) continue;
      if (h.chr_size != 0 && r.chr_size == 0) continue;
      if (h.mapper != r.mapper && h.mapper != r.alt_mapper) continue;
      if (uint64_t(r.prg_size) + r.chr_size != avail) continue;
      h.prg_size = r.prg_size;
      h.chr_size = r.chr_size;
      break;
    }
  }
  // Testing avail against the PRG size first keeps the subtraction from wrapping. Extra bytes
  // after the ROM data are accepted.
  if (length < h.data_offset || avail < h.prg_size || avail - h.prg_size < h.chr_size) {
    refuse(msg, msg_size, "truncated (its header asks for %llu bytes, the file has %zu)",
           (unsigned long long)(h.data_offset + uint64_t(h.prg_size) + h.chr_size), length);
    return false;
  }

  // Decided before refinement, which may change the mapper. A nonzero byte 8 is an explicit RAM
  // size, and for these boards it outranks the database row.
  const bool keep_ram = !h.nes2 && !h.junk_ignored && image[8] != 0 && in_list(h.mapper, {1, 2, 4, 155});
  const uint32_t kept_ram = h.prg_ram_size, kept_nvram = h.prg_nvram_size;
  cart_db_refine(&h, data, size_t(h.prg_size) + h.chr_size);
  if (keep_ram) {
    h.prg_ram_size = kept_ram;
    h.prg_nvram_size = kept_nvram;
    h.battery = h.prg_nvram_size != 0;
  }
  *out = h;
  return true;
}

// Limits common to all boards come first, then the rules of each board. It expects a refined
// header and changes nothing.
bool cart_header_valid(const CartHeader* hp) {
  if (!hp) return false;
  const CartHeader& h = *hp;
  // Summed in 64 bits so that two large 32-bit sizes can't wrap past the limits.
  const uint64_t pr = uint64_t(h.prg_ram_size) + h.prg_nvram_size;
  const uint64_t cr = h.chr_ram_size, cn = h.chr_nvram_size;
  const unsigned s = h.submapper;
  const uint16_t m = h.mapper;
  if (h.console_type != 0) return false;
  if (h.nes2 && h.timing == 3) return false;
  if (pr > 128 * KB) return false;
  if (cr + cn > 1024 * KB) return false;

  // Mappers 119 and 77 combine CHR ROM with CHR RAM, so they must return before the rule below
  // that allows only one of the two.
  if (m == 119)
    return s == 0 && !h.four_screen && h.chr_size >= 1 && h.chr_size <= 64 * KB && cr == 8 * KB &&
           cn == 0;
  if (m == 77)
    return s == 0 && h.four_screen && h.chr_size >= 1 && h.chr_size <= 32 * KB && cr == 8 * KB &&
           cn == 0 && h.prg_size <= 512 * KB;
  if (h.chr_size == 0 ? (cr + cn == 0) : (cr + cn != 0)) return false;

  switch (m) {
    case 1:
    case 155: {
      const uint64_t ct = uint64_t(h.chr_size) + cr + cn;
      if (h.four_screen || h.prg_size > 512 * KB || ct > 128 * KB || pr > 32 * KB) return false;
      // PRG ROM above 256 KB is accepted only with at most 8 KB of CHR in total.
      if (!(h.prg_size <= 256 * KB || ct <= 8 * KB)) return false;
      if (h.nes2 && !(pr <= 8 * KB || ct <= 8 * KB || (pr == 16 * KB && ct <= 64 * KB))) return false;
      if (s >= 8 || s == 6) return false;
      if (s == 1 && !(h.prg_size == 512 * KB && ct == 8 * KB && pr == 8 * KB)) return false;
      if (s == 2 && !(h.prg_size <= 256 * KB && ct == 8 * KB && pr == 16 * KB)) return false;
      if (s == 4 && !(ct == 8 * KB && pr == 32 * KB)) return false;
      if (s == 5 && h.prg_size != 32 * KB) return false;
      return true;
    }
    case 2: case 3: case 7: case 21: case 34: case 85:
      return s < 3;
    case 5: {
      if (s != 0 || h.four_screen || h.prg_size > 1024 * KB || h.chr_size > 1024 * KB) return false;
      // With one kind of RAM, or none, the total must be a listed size. With both, each part must
      // be 8 or 32 KB, so 8 + 32 KB passes although 40 is not in the list.
      if (h.prg_ram_size == 0 || h.prg_nvram_size == 0) {
        for (uint64_t k : {0u, 8u, 16u, 32u, 64u, 128u})
          if (pr == k * KB) return true;
        return false;
      }
      auto ok = [](uint32_t v) { return v == 8 * KB || v == 32 * KB; };
      return ok(h.prg_ram_size) && ok(h.prg_nvram_size);
    }
    case 16:
      return (s == 0 || s == 4 || s == 5) && h.prg_ram_size == 0 &&
             (h.prg_nvram_size == 0 || (h.prg_nvram_size == 256 && s != 4)) &&
             h.prg_size <= 256 * KB && h.chr_size <= 256 * KB;
    case 18: case 80: case 82: case 207: case 552:
      return s == 0 && !h.four_screen && pr <= 8 * KB;
    case 19:
      return s <= 5 && h.chr_size > 0 && !h.four_screen && pr <= 8 * KB && (s != 1 || pr == 0);
    case 20:
      return !h.nes2 && s == 0 && !h.four_screen && !h.battery && !h.trainer &&
             h.prg_size == 8 * KB && cr == 8 * KB && h.chr_size == 0 &&
             h.prg_ram_size == 32 * KB && h.prg_nvram_size == 0;
    case 23: case 25:
      return s < 4;
    case 32:
      return s < 2 && !h.four_screen;
    case 40:
      return s == 0 && h.prg_size == 64 * KB && h.chr_size <= 8 * KB && pr == 0 && !h.four_screen;
    case 68:
      return s == 0 && !h.four_screen && h.chr_size > 0 && pr <= 8 * KB;
    case 71: case 206: case 232:
      return s < 2;
    case 78:
      return (s == 0 || s == 1 || s == 3) && !h.four_screen;
    case 96:
      return s == 0 && h.chr_size == 0 && cr == 32 * KB && h.prg_size <= 128 * KB;
    case 118:
      return s == 0 && !h.four_screen;
    case 153:
      return s == 0 && h.prg_ram_size == 0 && h.prg_nvram_size == 8 * KB && h.chr_size == 0 &&
             cr == 8 * KB && cn == 0 && h.prg_size <= 512 * KB;
    case 157:
      return s == 0 && h.prg_ram_size == 0 && (h.prg_nvram_size == 0 || h.prg_nvram_size == 128) &&
             h.chr_size == 0 && cr == 8 * KB && cn == 0 && h.prg_size <= 256 * KB;
    case 159:
      return s == 0 && h.prg_ram_size == 0 && h.prg_nvram_size == 128 && h.prg_size <= 256 * KB &&
             h.chr_size <= 256 * KB;
    case 185:
      return (s == 0 || (s >= 4 && s <= 7)) && h.chr_size == 8 * KB && h.prg_size <= 32 * KB &&
             pr == 0;
    case 210:
      return (s == 1 || s == 2) && h.chr_size > 0 && !h.four_screen &&
             (s == 1 ? pr <= 8 * KB : pr == 0);
    // Passing here says nothing about support for the board; cart_check_image asks
    // cart_board_supported separately.
    default:
      return s == 0;
  }
}

// Timing 0 runs only as NTSC, 1 only as PAL, and 2 as either. iNES 1.0 headers pass for both
// regions. The header pointer must not be null.
bool cart_header_region_ok(const CartHeader* h, bool pal, char* msg, size_t msg_size) {
  if (!h->nes2) return true;
  const bool ok = pal ? (h->timing == 1 || h->timing == 2) : (h->timing == 0 || h->timing == 2);
  if (ok) return true;
  if (msg && msg_size) {
    if (pal)
      std::snprintf(msg, msg_size,
                    "ROM header declares an NTSC-only cartridge; run it without --region pal");
    else
      std::snprintf(msg, msg_size,
                    "ROM header declares a PAL-only cartridge; run it with --region pal");
  }
  return false;
}

bool cart_header_matches_build(const CartHeader* h, uint32_t expected, bool pal) {
  if (!h || !cart_header_region_ok(h, pal, nullptr, 0)) return false;
  struct Variant { uint32_t nes2, timing; };
  const Variant ntsc[] = {{0, 0}, {1, 0}, {1, 2}};
  const Variant pal_v[] = {{0, 0}, {1, 1}, {1, 2}};
  for (const Variant& v : pal ? pal_v : ntsc) {
    // Mapper 71 is the exception: only variants in the header's own format count.
    if (h->mapper == 71 && v.nes2 != h->nes2) continue;
    uint32_t hash = 0x811C9DC5u;
    // The order and number of these values are part of the identity; changing either would make
    // existing expected hashes stop matching. Format and timing come from the variant, not from
    // the header.
    const uint32_t values[15] = {h->prg_size,     h->chr_size,       h->prg_ram_size,
                                 h->prg_nvram_size, h->chr_ram_size, h->chr_nvram_size,
                                 h->mapper,       h->submapper,      v.nes2,
                                 h->four_screen,  h->vertical,       h->battery,
                                 h->trainer,      v.timing,          h->console_type};
    for (uint32_t value : values) put_u32(&hash, value);
    if (hash == expected) return true;
  }
  return false;
}

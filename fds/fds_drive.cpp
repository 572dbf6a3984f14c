// The RAM adapter as board 20: registers $4020-$4026 and $4030-$4033, the
// 32 KB RAM, the timer IRQ and the drive that moves the head over the
// inserted side one byte every byte period.
#include <algorithm>
#include <cstring>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/ring.h"
#include "fds/fds.h"
#include "fds/fds_hle.h"
#include "fds/fds_sound.h"

namespace {

const FdsDriveProfile kProfiles[3] = {
    {149, 50000, 0, 0x2C, 0, 0, 0, 0, {0, 0}},
    {149, 50000, 1, 0x24, 1, 0, 1, 0, {0, 0}},
    {149, 50000, 1, 0x24, 1, 1, 1, 1, {0, 0}},
};

inline FdsAdapterState& st() { return cart.regs.fds; }
inline const FdsDriveProfile& prof() { return *fds_drive_profile(fds_disk.options.profile); }

void raise_disk_irq() {
  FdsAdapterState& a = st();
  if (!a.disk_irq) ring_log(RING_FDS_IRQ, 0, 2);
  a.disk_irq = 1;
}

void map_windows() {
  for (int i = 0; i < 6; i++) cart.prg_off[i] = cart_prg_window_ram(0x2000u + uint32_t(i) * 0x1000u);
  cart.prg_off[6] = cart_prg_window_rom(0);
  cart.prg_off[7] = cart_prg_window_rom(0x1000);
  for (int i = 0; i < 8; i++) cart.chr_off[i] = uint32_t(i) << 10;
}

void board_reset() {
  map_windows();
  fds_reset();
}

}  // namespace

const FdsDriveProfile* fds_drive_profile(uint32_t profile) { return &kProfiles[profile < 3 ? profile : 0]; }

// Board 20 watches its program reads for the disk-ID check anchor.
static void hle_snoop(uint16_t addr, uint8_t) { fds_hle_on_fetch(addr); }
// The watch acts on the anchor's fetch and the read after it, nothing else
// (the anchor is set only between frames).
static uint8_t hle_snoop_reach() {
  const uint16_t a = fds_hle.anchor;
  if (!a) return 0;
  return a >= 0xE000 && a != 0xFFFF ? 1 : 2;
}

void fds_register_board() {
  cart_disk_board.read = fds_read;
  cart_disk_board.write = fds_write;
  cart_disk_board.clock = fds_clock;
  cart_disk_board.clock_room = fds_clock_room;
  cart_disk_board.clock_run = fds_clock_run;
  cart_disk_board.irq_line = fds_irq_line;
  cart_disk_board.reset = board_reset;
  cart_disk_board.snoop = hle_snoop;
  cart_disk_board.snoop_reach = hle_snoop_reach;
  cart_disk_board.dump = fds_dump_state;
  cart_disk_board.hash = fds_hash_drive;
  cart_disk_board.disk_hash = fds_hash_disk;
  cart_disk_board.audio = fds_audio_sample;
  cart_disk_board.ram_reads_plain = 1;
}

void fds_reset() {
  std::memset(&cart.regs.fds, 0, sizeof cart.regs.fds);
  FdsAdapterState& a = st();
  a.disk_regs = 1;
  a.sound_regs = 1;
  fds_disk.run = FdsWriteRun{};
  fds_audio_set_profile(fds_disk.options.profile);
  fds_audio_reset();
  cart.mirroring = 1;
  ring_log(RING_FDS_SIDE, FDS_REASON_RESET, fds_disk.inserted >= 0 ? uint32_t(fds_disk.inserted) : 255u);
  fds_hle_reset();
}

void fds_clock() {
  FdsAdapterState& a = st();
  if (a.irq_enabled) {
    if (a.irq_counter) {
      a.irq_counter--;
    } else {
      if (!a.timer_irq) ring_log(RING_FDS_IRQ, 0, 1);
      a.timer_irq = 1;
      a.irq_counter = a.irq_reload;
      if (!a.irq_repeat) a.irq_enabled = 0;
    }
  }
  fds_audio_clock();
  if (fds_disk.inserted < 0 || !a.motor) {
    fds_write_run_end();
    a.end_of_head = 1;
    a.scanning = 0;
    return;
  }
  if (a.transfer_reset && !a.scanning) return;
  if (a.end_of_head) {
    fds_write_run_end();
    a.end_of_head = 0;
    a.gap_ended = 0;
    a.at_end = 0;
    a.position = 0;
    a.delay = prof().rewind_delay;
    ring_log(RING_FDS_REWIND, 0, a.delay);
    fds_hle_note_rewind();
    return;
  }
  if (a.delay) {
    a.delay--;
    return;
  }
  fds_byte_time();
}

uint32_t fds_clock_room() {
  const FdsAdapterState& a = st();
  // The timer raises its IRQ at the clock that finds it at 0.
  uint32_t room = a.irq_enabled ? a.irq_counter : CART_M2_ROOM_FREE;
  if (fds_disk.inserted < 0 || !a.motor) {
    if (fds_disk.run.open) return 0;  // the next clock closes a write run
  } else if (!(a.transfer_reset && !a.scanning)) {
    // A head event next, or a byte after the rest of this byte time.
    if (a.end_of_head) return 0;
    room = std::min(room, a.delay);
  }
  return std::min(room, fds_audio_room());
}

void fds_clock_run(uint32_t count) {
  FdsAdapterState& a = st();
  if (!count) return;
  if (a.irq_enabled) a.irq_counter = uint16_t(a.irq_counter - count);
  fds_audio_run(count);
  if (fds_disk.inserted < 0 || !a.motor) {
    a.end_of_head = 1;
    a.scanning = 0;
  } else if (!(a.transfer_reset && !a.scanning)) {
    a.delay -= count;
  }
}

void fds_crc_feed_bits(uint8_t value) {
  uint16_t crc = st().crc;
  for (int b = 0; b < 8; b++) {
    const bool carry = crc & 1;
    crc >>= 1;
    if (carry) crc ^= 0x8408;
    if ((value >> b) & 1) crc ^= 0x8000;
  }
  st().crc = crc;
}

void fds_crc_update(uint8_t value) {
  if (!prof().direct_crc) {
    fds_crc_feed_bits(value);
    return;
  }
  uint16_t crc = uint16_t(st().crc ^ value);
  for (int b = 0; b < 8; b++) crc = uint16_t((crc >> 1) ^ ((crc & 1) ? 0x8408 : 0));
  st().crc = crc;
}

void fds_byte_time() {
  FdsAdapterState& a = st();
  const FdsDriveProfile& p = prof();
  const FdsSide& side = fds_disk.sides[fds_disk.inserted];
  uint32_t flags = 0;
  uint8_t byte = 0;
  if (!a.scanning) {
    ring_log(RING_FDS_READY, 0, a.position);
    fds_hle_scan_started();
    a.scanning = 1;
    if (!a.transfer_reset) fds_hle_note_transfer();
  }
  if (a.read_mode) {
    fds_write_run_end();
    byte = a.position < side.length ? side.data[a.position] : 0;
    if (!a.prev_crc_control) fds_crc_update(byte);
    if (!a.transfer_enable) {
      a.gap_ended = 0;
      a.crc = 0;
      if (p.direct_crc) a.bad_crc = 0;
    } else if (!a.gap_ended) {
      if (byte != 0) {
        a.gap_ended = 1;
        a.transfer = 1;
        a.read_data = byte;
        flags |= 2 | 4;
      }
    } else {
      a.transfer = 1;
      a.read_data = byte;
      flags |= 4;
      if (a.disk_irq_enable) {
        raise_disk_irq();
        flags |= 8;
      }
    }
    if (!a.prev_crc_control && a.crc_control) {
      a.bad_crc = a.crc != 0;
      ring_log(RING_FDS_CRC, a.crc != 0, a.crc);
    }
  } else {
    flags = 1;
    if (!a.crc_control) {
      byte = a.write_data;
      a.transfer = 1;
      flags = 5;
      if (a.disk_irq_enable) {
        raise_disk_irq();
        flags = 13;
      }
    }
    if (!a.transfer_enable) {
      if (p.direct_crc) a.crc = 0;
      byte = 0;
    }
    if (!a.crc_control) {
      fds_crc_update(byte);
    } else {
      if (!p.direct_crc && !a.prev_crc_control) {
        fds_crc_feed_bits(0);
        fds_crc_feed_bits(0);
      }
      byte = uint8_t(a.crc);
      a.crc = uint16_t(a.crc >> 8);
    }
    if (fds_disk.options.write_position == 1) {
      if (a.position >= 2) fds_store_byte(a.position - 2, byte, &flags);
    } else {
      fds_store_byte(a.position, byte, &flags);
    }
    a.gap_ended = 0;
    if (p.direct_crc) a.bad_crc = 0;
  }
  if (a.crc_control) flags |= 0x10;
  ring_log(RING_FDS_BYTE, uint16_t(flags), uint32_t(byte) << 24 | (a.position & 0xFFFFFF));
  a.prev_crc_control = a.crc_control;
  a.position++;
  if (a.position < side.length) {
    // The cycle of the byte time itself counts: the next byte comes one
    // byte period after this one, not one period after the countdown.
    a.delay = p.byte_period - 1;
    return;
  }
  fds_write_run_end();
  a.ctrl &= uint8_t(~1u);
  a.motor = 0;
  a.at_end = 1;
  ring_log(RING_FDS_END, 0, side.length);
  ring_log(RING_FDS_MOTOR, 1, 0);
  if (p.end_irq && a.disk_irq_enable) raise_disk_irq();
}

void fds_store_byte(uint32_t position, uint8_t value, uint32_t* flags) {
  if (fds_disk.options.write_protect || fds_disk.inserted < 0) return;
  const int32_t side_index = fds_disk.inserted;
  FdsSide& side = fds_disk.sides[side_index];
  if (position >= side.length) return;
  const bool differs = side.data[position] != value;
  if (differs) {
    side.data[position] = value;
    fds_disk.bytes_written++;
    fds_disk.change_count++;
    const uint64_t mix = uint64_t(uint32_t(side_index)) << 32 | uint64_t(position) << 8 | value;
    fds_disk.change_hash = (mix ^ fds_disk.change_hash) * 0x100000001b3ull;
  }
  *flags |= 0x20;
  FdsWriteRun& r = fds_disk.run;
  if (!r.open) {
    r = FdsWriteRun{};
    r.open = 1;
    r.side = side_index;
    r.first_position = position;
  }
  r.bytes_stored++;
  if (differs) r.bytes_changed++;
  const FdsAdapterState& a = st();
  if (!a.transfer_enable) {
    r.block_state = 0;
    return;
  }
  if (r.block_state == 0) {
    if (value != 0 && !a.crc_control) {
      r.block_state = 1;
      r.block_start = position;
      r.block_bytes = 0;
    }
  } else if (r.block_state == 1) {
    r.block_state = 2;
    r.block_code = value;
  } else if (a.crc_control) {
    const uint32_t before = r.block_bytes++;
    if (before == 1) {
      ring_log_extra(RING_FDS_WBLOCK, uint16_t(uint32_t(side_index) << 8 | r.block_code), r.block_start,
                     position - r.block_start + 1);
      r.block_state = 0;
    }
  }
}

void fds_write_run_end() {
  FdsWriteRun& r = fds_disk.run;
  if (!r.open) return;
  ring_log_extra(RING_FDS_WRUN, uint16_t(r.bytes_changed > 0xFFFF ? 0xFFFF : r.bytes_changed),
                 uint32_t(r.side) << 24 | (r.first_position & 0xFFFFFF), r.bytes_stored);
  r = FdsWriteRun{};
}

bool fds_read(uint16_t addr, uint8_t* value) {
  if (addr >= 0x6000 && addr < 0x8000) {
    *value = cart.prg_ram[addr - 0x6000];
    return true;
  }
  if (addr >= 0x4020 && addr <= 0x4092) return fds_register_read(addr, value);
  return false;
}

void fds_write(uint16_t addr, uint8_t value) {
  if (addr >= 0x4020 && addr <= 0x4092) {
    fds_register_write(addr, value);
    return;
  }
  if (addr < 0x6000 || addr >= 0xE000) return;
  const uint32_t offset = addr - 0x6000u;
  const uint32_t watch = addr - 0x5800u;
  if (ram_store_hook && ram_watch_map[watch] && cart.prg_ram[offset] != value) ram_store_hook(watch, value);
  cart.prg_ram[offset] = value;
}

bool fds_register_read(uint16_t addr, uint8_t* value) {
  FdsAdapterState& a = st();
  const FdsDriveProfile& p = prof();
  if (a.sound_regs && addr >= 0x4040) return fds_audio_read(addr, value);
  if (!a.disk_regs || addr < 0x4030 || addr > 0x4033) return false;
  uint8_t v = 0;
  switch (addr) {
    case 0x4030: {
      v = uint8_t(*value & p.open_bus_mask);
      if (a.transfer) v |= 2;
      if (a.timer_irq) v |= 1;
      if (p.bit3_from_mirroring && cart.mirroring == 0) v |= 8;
      const uint32_t profile = fds_disk.options.profile;
      if (a.bad_crc && (fds_disk.options.crc_check || profile == 2 || (profile == 1 && fds_disk.qd))) v |= 0x10;
      if (p.bit6_at_end && a.at_end) v |= 0x40;
      const unsigned cleared = (a.disk_irq ? 2u : 0u) | (a.timer_irq ? 1u : 0u);
      a.transfer = 0;
      a.timer_irq = 0;
      a.disk_irq = 0;
      if (cleared) ring_log(RING_FDS_ACK, addr, cleared);
      break;
    }
    case 0x4031:
      fds_hle_note_transfer();
      if (a.disk_irq) ring_log(RING_FDS_ACK, addr, 2);
      a.disk_irq = 0;
      a.transfer = 0;
      v = a.read_data;
      break;
    case 0x4032: {
      fds_hle_note_status_read();
      const bool empty = fds_disk.inserted < 0;
      v = uint8_t(*value & 0xF8);
      if (empty) v |= 1;
      if (empty || !a.scanning) v |= 2;
      if (empty || fds_disk.options.write_protect) v |= 4;
      break;
    }
    default:
      v = p.reg4033_bit7 ? uint8_t((a.transfer_reset ? 0 : 0x80) | (a.ext_out & 0x7F)) : a.ext_out;
      break;
  }
  ring_log(RING_FDS_READ, addr, v);
  *value = v;
  return true;
}

void fds_register_write(uint16_t addr, uint8_t value) {
  FdsAdapterState& a = st();
  ring_log(RING_FDS_WRITE, addr, value);
  if (!a.disk_regs && addr >= 0x4024 && addr <= 0x4026) return;
  if (addr >= 0x4040) {
    if (a.sound_regs) fds_audio_write(addr, value);
    return;
  }
  switch (addr) {
    case 0x4020:
      a.irq_reload = uint16_t((a.irq_reload & 0xFF00) | value);
      break;
    case 0x4021:
      a.irq_reload = uint16_t((a.irq_reload & 0x00FF) | value << 8);
      break;
    case 0x4022:
      a.irq_repeat = value & 1;
      if ((value & 2) && a.disk_regs) {
        a.irq_counter = a.irq_reload;
        a.irq_enabled = 1;
      } else {
        a.irq_enabled = 0;
        if (a.timer_irq) ring_log(RING_FDS_ACK, addr, 1);
        a.timer_irq = 0;
      }
      break;
    case 0x4023:
      a.disk_regs = value & 1;
      a.sound_regs = (value >> 1) & 1;
      if (!a.disk_regs) {
        const unsigned cleared = (a.disk_irq ? 2u : 0u) | (a.timer_irq ? 1u : 0u);
        a.irq_enabled = 0;
        a.timer_irq = 0;
        a.disk_irq = 0;
        if (cleared) ring_log(RING_FDS_ACK, addr, cleared);
      }
      break;
    case 0x4024:
      fds_hle_note_transfer();
      a.write_data = value;
      a.transfer = 0;
      if (a.disk_irq) ring_log(RING_FDS_ACK, addr, 2);
      a.disk_irq = 0;
      break;
    case 0x4025: {
      const uint8_t old_motor = a.motor;
      a.ctrl = value;
      a.motor = value & 1;
      a.transfer_reset = (value >> 1) & 1;
      a.read_mode = (value >> 2) & 1;
      a.crc_control = (value >> 4) & 1;
      a.transfer_enable = (value >> 6) & 1;
      a.disk_irq_enable = (value >> 7) & 1;
      cart.mirroring = (value & 8) ? 0 : 1;
      if (a.disk_irq) ring_log(RING_FDS_ACK, addr, 2);
      a.disk_irq = 0;
      if (a.motor != old_motor) ring_log(RING_FDS_MOTOR, 0, a.motor);
      break;
    }
    case 0x4026:
      a.ext_out = value;
      break;
    default:
      break;
  }
}

bool fds_irq_line() { return st().timer_irq || st().disk_irq; }

void fds_dump_state(FILE* f) {
  const FdsAdapterState& a = st();
  std::fprintf(f, "fds.side %d\n", int(fds_disk.inserted));
  std::fprintf(f, "fds.profile %d\n", int(fds_disk.options.profile));
  std::fprintf(f, "fds.irq_reload %04X\n", unsigned(a.irq_reload));
  std::fprintf(f, "fds.irq_counter %04X\n", unsigned(a.irq_counter));
  const struct {
    const char* key;
    unsigned value;
    bool hex;
  } rows[] = {
      {"irq_enabled", a.irq_enabled, false}, {"irq_repeat", a.irq_repeat, false},
      {"disk_regs", a.disk_regs, false},     {"sound_regs", a.sound_regs, false},
      {"write_data", a.write_data, true},    {"ctrl", a.ctrl, true},
      {"ext_out", a.ext_out, true},          {"timer_irq", a.timer_irq, false},
      {"disk_irq", a.disk_irq, false},       {"transfer", a.transfer, false},
      {"read_data", a.read_data, true},      {"bad_crc", a.bad_crc, false},
      {"end_of_head", a.end_of_head, false}, {"gap_ended", a.gap_ended, false},
      {"scanning", a.scanning, false},       {"prev_crc_control", a.prev_crc_control, false},
      {"at_end", a.at_end, false},
  };
  for (const auto& r : rows) std::fprintf(f, r.hex ? "fds.%s %02X\n" : "fds.%s %u\n", r.key, r.value);
  std::fprintf(f, "fds.crc %04X\n", unsigned(a.crc));
  std::fprintf(f, "fds.delay %u\n", unsigned(a.delay));
  std::fprintf(f, "fds.position %u\n", unsigned(a.position));
  std::fprintf(f, "fds.disk_writes %u\n", unsigned(fds_disk.bytes_written));
  fds_dump_audio_state(f);
}

uint64_t fds_hash_drive(uint64_t h) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&cart.regs.fds);
  for (size_t i = 0; i < sizeof(FdsAdapterState); i++) h = h * 131 + b[i];
  h = h * 131 + uint64_t(int64_t(fds_disk.inserted) + 1);
  h = h * 131 + fds_disk.options.profile;
  h = h * 131 + fds_disk.options.write_position;
  return fds_hle_hash(h);
}

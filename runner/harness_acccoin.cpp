#include <cstring>

#include "runner/harness.h"

namespace {

constexpr uint16_t RAM_MENU_READY = 0xEC;  // 10 or more once the menu runs
constexpr uint16_t RAM_SUITE_RUNNING = 0x35;
constexpr uint8_t MENU_READY = 10;
constexpr uint32_t MENU_SETTLE_FRAMES = 30;
constexpr uint32_t START_PRESS_FRAMES = 4;
constexpr uint32_t START_WAIT_FRAMES = 120;
constexpr uint32_t END_STABLE_FRAMES = 60;
constexpr uint32_t SETTLE_FRAMES = 120;
// A name that runs on without its end byte is garbage: stop reading there.
constexpr uint32_t NAME_SCAN_LIMIT = 256;

uint8_t rom(const uint8_t* prg, size_t size, uint32_t addr) {
  return prg[(addr - 0x8000u) & uint32_t(size - 1)];
}

uint16_t rom_word(const uint8_t* prg, size_t size, uint32_t addr) {
  return uint16_t(rom(prg, size, addr & 0xFFFF) | rom(prg, size, (addr + 1) & 0xFFFF) << 8);
}

// Reads a name ending in 0xFF at addr; returns the address after the 0xFF.
uint32_t read_name(const uint8_t* prg, size_t size, uint32_t addr, char* out) {
  size_t n = 0;
  for (uint32_t i = 0; i < NAME_SCAN_LIMIT; i++, addr = (addr + 1) & 0xFFFF) {
    const uint8_t b = rom(prg, size, addr);
    if (b == 0xFF) {
      if (out) out[n] = 0;
      return (addr + 1) & 0xFFFF;
    }
    if (out && n < 95) out[n++] = (b >= 32 && b <= 126) ? char(b) : '?';
  }
  if (out) out[n] = 0;
  return 0;  // no end byte: the table is not there
}

char code_char(uint8_t value) {
  const int c = value / 4;
  return char(c < 10 ? '0' + c : 'A' + (c - 10));
}

void set_state(AccuracyCoinDriver* d, uint32_t state) {
  d->state = state;
  d->frames_in_state = 0;
}

}  // namespace

uint32_t host_acccoin_page_count(const uint8_t* prg, size_t prg_size) {
  if (!prg || prg_size == 0) return 0;
  const uint16_t first = rom_word(prg, prg_size, 0x8100);
  if (first <= 0x8100) return 0;
  const uint32_t count = (first - 0x8100u) / 2;
  return count > ACCCOIN_MAX_PAGES ? ACCCOIN_MAX_PAGES : count;
}

uint32_t host_acccoin_page_rows(const uint8_t* prg, size_t prg_size, uint32_t page, char* name,
                                AccuracyCoinRow* rows, uint32_t max) {
  if (name) name[0] = 0;
  if (page >= host_acccoin_page_count(prg, prg_size)) return 0;
  char buf[96] = {};
  uint32_t at = read_name(prg, prg_size, rom_word(prg, prg_size, 0x8100 + 2 * page), buf);
  if (name) memcpy(name, buf, sizeof buf);
  uint32_t count = 0;
  while (at != 0 && count < ACCCOIN_MAX_ROWS) {
    if (rom(prg, prg_size, at) == 0xFF) break;  // where the next row would start: the page's end
    AccuracyCoinRow row{};
    const uint32_t after = read_name(prg, prg_size, at, row.name);
    if (after == 0) break;
    row.result = rom_word(prg, prg_size, after);
    if (rows && count < max) rows[count] = row;
    count++;
    at = (after + 4) & 0xFFFF;
  }
  return count;
}

void host_acccoin_reset(AccuracyCoinDriver* d) { *d = AccuracyCoinDriver{}; }

uint8_t host_acccoin_drive(AccuracyCoinDriver* d, const uint8_t* ram) {
  d->frames_in_state++;
  const bool menu_ready = ram[RAM_MENU_READY] >= MENU_READY;
  switch (d->state) {
    case 0:
      if (menu_ready && d->frames_in_state > MENU_SETTLE_FRAMES) {
        set_state(d, 1);
      } else if (d->frames_in_state > ACCCOIN_MENU_FRAMES) {
        d->done = 1;
        d->timed_out = 1;
        set_state(d, 5);
      }
      return 0;
    case 1:
      if (d->frames_in_state >= START_PRESS_FRAMES) set_state(d, 2);
      return HARNESS_START;
    case 2:
      if (ram[RAM_SUITE_RUNNING] == 1) {
        set_state(d, 3);
      } else if (d->frames_in_state > START_WAIT_FRAMES) {
        set_state(d, 1);
      }
      return 0;
    case 3:
      if (ram[RAM_SUITE_RUNNING] == 0 && menu_ready) {
        if (++d->stable_frames >= END_STABLE_FRAMES) {
          set_state(d, 4);
          return 0;
        }
      } else {
        d->stable_frames = 0;
      }
      if (d->frames_in_state > ACCCOIN_SUITE_FRAMES) {
        d->timed_out = 1;
        set_state(d, 4);
      }
      return 0;
    case 4:
      if (d->frames_in_state > SETTLE_FRAMES) {
        d->done = 1;
        set_state(d, 5);
      }
      return 0;
    default:
      return 0;
  }
}

AccuracyCoinTally host_acccoin_report(AccuracyCoinTally* tally, const uint8_t* prg, size_t prg_size,
                                      const uint8_t* ram, FILE* out, bool verbose) {
  *tally = AccuracyCoinTally{};
  static AccuracyCoinRow rows[ACCCOIN_MAX_ROWS];
  const uint32_t pages = host_acccoin_page_count(prg, prg_size);
  for (uint32_t p = 0; p < pages; p++) {
    char page_name[96];
    const uint32_t n = host_acccoin_page_rows(prg, prg_size, p, page_name, rows, ACCCOIN_MAX_ROWS);
    if (verbose) fprintf(out, "Page %u: %s\n", p + 1, page_name);
    for (uint32_t r = 0; r < n; r++) {
      const AccuracyCoinRow& row = rows[r];
      if ((row.result >> 8) == 3) continue;  // a drawing row, no test
      tally->rows++;
      const uint8_t v = ram[row.result & 0x7FF];
      const char* status;
      char suffix[16] = "";
      bool passed = false;
      if (v == 0xFF) {
        status = "SKIP";
        tally->skipped++;
      } else if (v & 1) {
        status = "PASS";
        passed = true;
        tally->passed++;
        if (v > 3) snprintf(suffix, sizeof suffix, " (code %c)", code_char(v));
      } else if (v & 2) {
        status = "FAIL";
        tally->failed++;
        snprintf(suffix, sizeof suffix, " (error %c)", code_char(v));
      } else {
        status = "----";
        tally->not_run++;
      }
      if (verbose || !passed)
        fprintf(out, "  [%s] %-28s $%03X=%02X%s\n", status, row.name, unsigned(row.result), unsigned(v), suffix);
    }
  }
  fprintf(out, "AccuracyCoin: %u/%u passed, %u failed, %u skipped, %u not run\n", tally->passed, tally->rows,
          tally->failed, tally->skipped, tally->not_run);
  return *tally;
}

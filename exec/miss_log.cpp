#include "exec/miss_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu_wait.h"
#include "exec/run.h"
#include "platform/platform.h"

bool miss_log_enable() {
  uint64_t slots = run_miss_slot_count();
  miss_rom_counters = static_cast<uint32_t*>(calloc(slots ? slots : 1, sizeof(uint32_t)));
  miss_ram_counters = static_cast<uint32_t*>(calloc(0x10000, sizeof(uint32_t)));
  miss_opcode_bitmap = static_cast<uint8_t*>(calloc(0x10000 * 32, 1));
  if (!miss_rom_counters || !miss_ram_counters || !miss_opcode_bitmap) {
    free(miss_rom_counters);
    free(miss_ram_counters);
    free(miss_opcode_bitmap);
    miss_rom_counters = miss_ram_counters = nullptr;
    miss_opcode_bitmap = nullptr;
    return false;
  }
  cpu_every_step_seen = uint8_t(cpu_every_step_seen | CPU_SEEN_MISS_LOG);
  return true;
}

static void add_saturating(uint32_t* c, uint64_t n) {
  uint64_t v = uint64_t(*c) + n;
  *c = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

// One line of an older miss file. Three forms, tried in order: "4k:PAGE:ADDR
// COUNT", "BANK8K:ADDR COUNT" and "ADDR COUNT" (page from today's mapping).
static void merge_line(const char* line, uint32_t pages) {
  unsigned page = 0, bank = 0, addr = 0, count = 0;
  bool have_page = false;
  if (sscanf(line, "4k:%x:%x %u", &page, &addr, &count) >= 2) {
    have_page = true;
  } else if (sscanf(line, "%x:%x %u", &bank, &addr, &count) >= 2) {
    if (bank >= (pages + 1) / 2) return;
    page = ((bank * 2) + ((addr >> 12) & 1)) & (pages - 1);
    have_page = true;
  } else if (sscanf(line, "%x %u", &addr, &count) >= 1) {
    if (addr < 0x8000 || addr > 0xFFFF) return;
    page = cart_prg_bank_at(uint16_t(addr));
    have_page = true;
  }
  if (!have_page || addr < 0x8000 || addr > 0xFFFF || page >= pages) return;
  if (count == 0) count = 1;
  add_saturating(&miss_rom_counters[(uint64_t(page) << 15) | (addr & 0x7FFF)], count);
}

bool capture_write_miss_log(const char* path, const char* game_name, char* reason, size_t reason_size) {
  if (reason && reason_size) reason[0] = 0;
  if (!miss_rom_counters) return true;
  uint64_t slots = run_miss_slot_count();
  uint32_t pages = cart.prg_banks;
  unsigned this_run = 0;
  for (uint64_t s = 0; s < slots; s++)
    if (miss_rom_counters[s]) this_run++;
  char refusal[600];
  PlatReadResult why = PLAT_READ_OK;
  if (FILE* old = plat_open_read_capped(path, MISS_LOG_SIZE_MAX, &why, refusal, sizeof refusal)) {
    char line[128];
    while (fgets(line, sizeof line, old)) {
      size_t len = strlen(line);
      bool whole = len > 0 && line[len - 1] == '\n';
      if (line[0] != '#') merge_line(line, pages);
      // A line longer than the buffer is dropped whole, never read as more lines.
      while (!whole && fgets(line, sizeof line, old)) {
        len = strlen(line);
        whole = len > 0 && line[len - 1] == '\n';
      }
    }
    const bool whole = !ferror(old);
    fclose(old);
    if (!whole) {
      fprintf(stderr, "cannot read %s to the end (at most %llu bytes)\n", path, (unsigned long long)MISS_LOG_SIZE_MAX);
      return false;
    }
  } else if (why != PLAT_READ_MISSING) {
    // Counts that cannot be merged are not thrown away by a rewrite.
    fprintf(stderr, "%s\n", refusal);
    return false;
  }
  const char* name = game_name ? game_name : "dud_interp";
  // Built whole, then moved over the old file in one step: counts merged
  // across runs survive a crash or a full disk.
  std::string out;
  char line[512];
  snprintf(line, sizeof line,
           "# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
           "# Written by %s --miss-log (merged across runs).\n",
           name);
  out += line;
  for (uint64_t s = 0; s < slots; s++) {
    if (!miss_rom_counters[s]) continue;
    uint32_t page;
    uint16_t address;
    run_miss_slot_split(s, &page, &address);
    snprintf(line, sizeof line, "4k:%02X:%04X %u\n", page, address, miss_rom_counters[s]);
    out += line;
  }
  unsigned d = 0;
  for (uint32_t a = 0; a < 0x10000; a++)
    if (miss_ram_counters && miss_ram_counters[a]) d++;
  if (d) {
    snprintf(line, sizeof line,
             "#\n# %u RAM addresses also started an instruction this run (not seedable).\n"
             "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
             "# there; 1 means only operands change at that address.\n# address count opcodes\n",
             d);
    out += line;
    unsigned one = 0, several = 0;
    for (uint32_t a = 0; a < 0x10000; a++) {
      if (!miss_ram_counters[a]) continue;
      unsigned ops = 0;
      if (miss_opcode_bitmap)
        for (int b = 0; b < 32; b++) ops += unsigned(__builtin_popcount(miss_opcode_bitmap[a * 32 + b]));
      snprintf(line, sizeof line, "# %04X %u %u\n", a, miss_ram_counters[a], ops);
      out += line;
      (ops <= 1 ? one : several)++;
    }
    snprintf(line, sizeof line, "# %u addresses with one opcode, %u with several\n", one, several);
    out += line;
  }
  const bool written =
      plat_write_file_to(path, out.data(), out.size(), PLAT_WRITE_ANY_TARGET, reason, reason_size) == PLAT_WRITE_OK;
  // Only a log that is in place is announced; a failed write is told by
  // the caller with its reason.
  if (written)
    printf("miss-log: %u ROM addresses started an instruction on the interpreter this run -> %s\n", this_run, path);
  return written;
}

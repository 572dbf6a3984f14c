#include "runner/harness.h"

namespace {

constexpr uint16_t RAM_MENU_READY = 0xEC;
constexpr uint16_t RAM_PAGE = 0x14;
constexpr uint16_t RAM_CURSOR = 0x16;  // 0xFF before a row is selected
constexpr uint8_t RESULT_RUNNING = 3;

void set_state(SpamHarness* h, uint32_t state) {
  h->state = state;
  h->frames_in_state = 0;
}

bool odd_draw(SpamHarness* h) { return host_spam_next(&h->rng) & 1; }

}  // namespace

uint32_t host_spam_next(uint32_t* state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

uint16_t host_spam_result_address(const uint8_t* prg, size_t prg_size, uint32_t page, uint32_t row) {
  static AccuracyCoinRow rows[ACCCOIN_MAX_ROWS];
  const uint32_t n = host_acccoin_page_rows(prg, prg_size, page, nullptr, rows, ACCCOIN_MAX_ROWS);
  return row < n ? rows[row].result : 0;
}

void host_spam_init(SpamHarness* h, const uint8_t* prg, size_t prg_size, uint32_t page, uint32_t row, uint32_t seed,
                    bool dpad) {
  *h = SpamHarness{};
  h->page = page;
  h->row = row;
  h->dpad = dpad ? 1 : 0;
  h->rng = seed ? seed : 1;  // xorshift never leaves 0
  h->result_addr[0] = host_spam_result_address(prg, prg_size, page, row);
  h->result_addr[1] = host_spam_result_address(prg, prg_size, page, row + 1);
}

uint8_t host_spam_frame(SpamHarness* h, const uint8_t* ram, FILE* out) {
  h->frames++;
  h->frames_in_state++;
  switch (h->state) {
    case 0:
      if (ram[RAM_MENU_READY] >= 10 && h->frames_in_state > 30) set_state(h, 1);
      return 0;
    case 1:
      if (ram[RAM_PAGE] == uint8_t(h->page)) {
        set_state(h, 2);
        return 0;
      }
      return odd_draw(h) ? HARNESS_RIGHT : 0;
    case 2:
      if (ram[RAM_CURSOR] != 0xFF) {
        set_state(h, 3);
        return 0;
      }
      return odd_draw(h) ? HARNESS_DOWN : 0;
    case 3:
      if (ram[RAM_CURSOR] >= uint8_t(h->row)) {
        set_state(h, 4);
        if (out)
          fprintf(out, "spam: page %u row %u, results $%03X and $%03X\n", h->page + 1, h->row,
                  unsigned(h->result_addr[0]), unsigned(h->result_addr[1]));
        return 0;
      }
      return odd_draw(h) ? HARNESS_DOWN : 0;
    default:
      break;
  }
  for (int i = 0; i < 2; i++) {
    const uint16_t addr = h->result_addr[i];
    const uint8_t now = ram[addr & 0x7FF];
    const uint8_t before = h->last[i];
    h->last[i] = now;
    if (before != RESULT_RUNNING || now == RESULT_RUNNING || now == 0) continue;
    h->results++;
    if (now & 1) {
      h->passed++;
    } else if (out) {
      fprintf(out, "frame %ld: row %u FAIL error %u ($%03X=%02X) after %u results\n", long(h->frames), h->row + i,
              unsigned(now / 4), unsigned(addr), unsigned(now), h->results);
    }
  }
  uint8_t pad = odd_draw(h) ? HARNESS_A : 0;
  if (h->dpad && odd_draw(h)) pad |= ram[RAM_CURSOR] == uint8_t(h->row) ? HARNESS_DOWN : HARNESS_UP;
  return pad;
}

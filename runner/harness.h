// Test harnesses for the AccuracyCoin cartridge: a driver that starts the
// whole suite from the menu, waits for it to finish and reports the result
// table, and a random-input harness that walks the menu to one test and then
// presses random buttons on it while watching its result byte.
//
// Both read only the cartridge's PRG ROM and CPU RAM and act only through the
// pad byte of port 0. They assume the test ROM's layout (a power-of-two PRG
// size); with another ROM they give nothing useful but stay in bounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Button bits of the pad byte.
constexpr uint8_t HARNESS_A = 0x80;
constexpr uint8_t HARNESS_START = 0x10;
constexpr uint8_t HARNESS_UP = 0x08;
constexpr uint8_t HARNESS_DOWN = 0x04;
constexpr uint8_t HARNESS_RIGHT = 0x01;

// The driver gives up waiting for the menu after this many frames, and for
// the suite's end after the second.
constexpr uint32_t ACCCOIN_MENU_FRAMES = 3600;
constexpr uint32_t ACCCOIN_SUITE_FRAMES = 72000;
// An --acccoin run without --frames stops here at the latest: every wait of
// the driver at its limit, plus the start and the settling.
constexpr long ACCCOIN_DEFAULT_FRAME_LIMIT = 72000 + 3600 + 240;

struct AccuracyCoinDriver {
  uint32_t state;  // 0 menu, 1 press Start, 2 wait for the start, 3 wait for the end, 4 settle, 5 done
  uint32_t frames_in_state;
  uint32_t stable_frames;
  uint8_t done;
  uint8_t timed_out;
};

struct AccuracyCoinTally {
  uint32_t passed;
  uint32_t not_run;
  uint32_t skipped;
  uint32_t failed;
  uint32_t rows;
};

struct SpamHarness {
  uint32_t state;  // 0 menu, 1 find the page, 2 enter the rows, 3 find the row, 4 spam
  uint32_t frames_in_state;
  uint32_t page;
  uint32_t row;
  uint32_t rng;
  uint16_t result_addr[2];  // the row and the row after it
  uint8_t last[2];
  uint32_t results;
  uint32_t passed;
  uint32_t frames;
  uint8_t dpad;
};

// The test ROM's result table, read from PRG ROM.
constexpr uint32_t ACCCOIN_MAX_PAGES = 64;
constexpr uint32_t ACCCOIN_MAX_ROWS = 256;
struct AccuracyCoinRow {
  char name[96];    // printable, cut after 95 characters
  uint16_t result;  // result address word
};
uint32_t host_acccoin_page_count(const uint8_t* prg, size_t prg_size);
// The page's name into name (96 bytes) and its rows into rows (up to max);
// returns the number of rows, every row counted.
uint32_t host_acccoin_page_rows(const uint8_t* prg, size_t prg_size, uint32_t page, char* name,
                                AccuracyCoinRow* rows, uint32_t max);

void host_acccoin_reset(AccuracyCoinDriver* d);
uint8_t host_acccoin_drive(AccuracyCoinDriver* d, const uint8_t* ram);
AccuracyCoinTally host_acccoin_report(AccuracyCoinTally* tally, const uint8_t* prg, size_t prg_size,
                                      const uint8_t* ram, FILE* out, bool verbose);

void host_spam_init(SpamHarness* h, const uint8_t* prg, size_t prg_size, uint32_t page, uint32_t row, uint32_t seed,
                    bool dpad);
uint8_t host_spam_frame(SpamHarness* h, const uint8_t* ram, FILE* out);
uint16_t host_spam_result_address(const uint8_t* prg, size_t prg_size, uint32_t page, uint32_t row);
// One xorshift32 step; the new state is kept and returned.
uint32_t host_spam_next(uint32_t* state);

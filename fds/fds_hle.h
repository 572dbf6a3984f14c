// The high-level disk features: auto-swap puts in the side the disk program
// asks for, fast-load lets the front end run a disk load unpaced. Both watch
// the RAM adapter and a disk-ID check anchor inside the BIOS. Everything
// runs on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

// One row per axis; the menu and the automation server use the same table.
struct FdsHleAxis {
  const char* key;        // "auto-swap", "fast-load"
  const char* ini_key;    // config.ini [FDS] key
  const char* label;
  const char* tooltip;
  uint8_t axis;           // 0 auto-swap, 1 fast-load
  uint8_t active_index;   // index into FdsHleStatus::active
  uint8_t unavailable_index;  // 2 or 3: the flag after the two active ones
  uint8_t reason_index;   // index into reason[] and source[]
};
extern const FdsHleAxis fds_hle_axes[2];

// A tri-state pair: -1 unset, 0 off, 1 on.
struct FdsHlePair {
  int8_t auto_swap = -1;
  int8_t fast_load = -1;
};

struct FdsHleOptions {
  FdsHlePair game_toml, settings, env, cli, toggle;
  uint8_t disk_program = 0;
  uint8_t anchor_known = 0;
  uint32_t side_count = 0;
  uint32_t readable_sides = 0;
  uint16_t anchor = 0;
  uint8_t id_pointer = 0;
};
extern FdsHleOptions fds_hle_options;

struct FdsHleStatus {
  uint8_t active[2];
  uint8_t unavailable[2];
  const char* reason[2];  // null: none
  const char* source[2];  // "default", "game.toml", "settings", "env", "cli", "toggle"
  uint8_t anchor_usable;
};

struct FdsHleAnchor {
  uint16_t address;  // 0: none
  uint8_t id_pointer;
  uint8_t count;     // expected bytes, 1..3
  uint8_t expected[3];
};

struct FdsHleStats {
  uint8_t auto_swap;
  uint8_t fast_load;
  uint8_t anchor_set;
  uint8_t loading;
  int32_t pending_side;  // the target while a swap runs, else -1
  uint32_t auto_swaps;
  uint32_t bumps;
  uint32_t spans;        // an open span counts
  uint32_t id_requests;
};

// Word lists ("auto-swap,fast-load", "all", "off" ...). False with the byte
// offset of the first bad word in *bad_at.
bool fds_hle_parse_words(const char* text, FdsHlePair* out, size_t* bad_at);
// The last set value in the order game.toml, settings, env, cli, toggle
// wins; 0 from "default" when none is set.
int fds_hle_pick_source(int game_toml, int settings, int env, int cli, int toggle, const char** source);
FdsHleAnchor fds_hle_anchor_for_bios(const char* bios_path, uint32_t bios_crc);
// Counts the sides whose stream starts, after zero bytes, with a disk header.
uint32_t fds_hle_readable_sides();
void fds_hle_resolve(bool print);
void fds_hle_configure(bool auto_swap, bool fast_load, uint16_t anchor, uint16_t id_pointer);
const FdsHleStatus* fds_hle_status();
const char* fds_hle_status_text();

void fds_hle_on_fetch(uint16_t addr);
void fds_hle_on_id_check();
uint32_t fds_hle_match_sides(const uint8_t id[10]);
void fds_hle_frame(long frame);
void fds_hle_swap_step(uint8_t activity, uint32_t status_reads);
bool fds_hle_loading();
// One line of the BIOS companion: `hle_id_check = 0x...` (low 16 bits) or
// `hle_id_pointer = 0x...` (low 8 bits). False when the line sets neither.
bool fds_hle_toml_line(const char* line, uint32_t* anchor, uint32_t* id_pointer);
void fds_hle_stats(FdsHleStats* out);
// Back to the state of a fresh start: options unset, status cleared (tests).
void fds_hle_clear_options();

// The runner's command line: every option word, parsed in one pass.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct StateSaveRequest {
  int32_t frame;
  std::string path;
};

struct FrameRange {
  long first = 0;
  long last = -1;  // negative: no upper bound
  bool given = false;
};

struct HostOptions {
  const char* image_path = nullptr;
  bool headless = false;
  int help = 0;  // 1: --help or -h, 2: --help-all
  bool version = false;  // --version: the name and version, nothing run
  bool boards = false;   // --boards: the board table, nothing run
  bool verbose = false;

  int spam_page = -1, spam_row = -1;
  unsigned spam_seed = 1;
  bool spam_no_dpad = false;
  const char* input_path = nullptr;
  const char* datach_save_path = nullptr;
  const char* barcode = nullptr;
  long barcode_frame = 0;
  unsigned long barcode_module_cycles = 1000;
  const char* save_path = nullptr;
  long align = 0;
  int ram_init = 0;
  long scale = 0;
  long frames = 600;
  bool frames_given = false;
  int zapper_port = -1;
  const char* zapper_input = nullptr;
  int region = 0;
  int extra_scanlines = -1;
  bool acccoin = false;
  const char* hash_out = nullptr;
  long trace_frame = -1;
  const char* trace_out = nullptr;
  const char* screenshot = nullptr;
  long shot_every = 0;
  bool shot_every_given = false;
  long state_frame = -1;
  const char* state_out = nullptr;
  const char* wav_out = nullptr;
  int console_stage = -1;  // -1: the build's console byte
  long mem_frame = -1;
  const char* mem_out = nullptr;
  bool interp_only = false;
  bool lockstep = false;  // every frame run twice: fast paths and reference, compared
  const char* ring_out = nullptr;
  const char* frame_log = nullptr;
  bool frame_log_mesen = false;
  FrameRange ring_frames, frame_log_frames;
  const char* fds_bios = nullptr;
  bool disk_options = false;  // any option of the disk system was given
  // The drive options, as FdsOptions numbers them.
  uint32_t fds_profile = 0, fds_crc = 0, fds_write_at = 0;
  bool fds_crc_check = false, fds_write_protect = false;
  int32_t fds_boot_side = 0;  // -1: none
  const char* fds_import_ips = nullptr;
  const char* fds_export_ips = nullptr;
  const char* fds_hle = nullptr;
  // config.ini [FDS] AutoSwap and FastLoad of a window run (-1 unset).
  int8_t hle_settings_auto_swap = -1, hle_settings_fast_load = -1;
  std::vector<std::string> fds_events;
  bool no_save = false;
  bool realtime = false;
  const char* present_out = nullptr;
  long present_every = 0;
  bool present_every_given = false;
  int present_w = 0, present_h = 0;
  std::vector<StateSaveRequest> save_states;
  const char* load_state = nullptr;
  const char* mods_root = nullptr;
  const char* miss_log = nullptr;
  const char* capture_log = nullptr;
  const char* ram_view_list = nullptr;
  std::vector<std::pair<std::string, std::string>> window_options;
};

// Parses argv[1..]. False after printing the refusal to standard error.
// A help word ends the pass: what follows it is not looked at.
bool host_parse_options(int argc, char** argv, HostOptions* o);
// The short usage printed when no image is given (standard error).
void host_print_usage(const char* program);
// Every option with its meaning, by group; `all` adds the switches the
// tests and the native-code tools use.
void host_print_help(FILE* f, const char* program, bool all);
// "<program> <version>", and for a game program the game it plays.
void host_print_version(FILE* f, const char* program, const char* game);
// The boards (mapper numbers) a cartridge may use, with their names.
void host_print_boards(FILE* f);

#include "runner/disk_road.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ring.h"
#include "exec/native.h"
#include "fds/fds.h"
#include "fds/fds_bios.h"
#include "fds/fds_hle.h"
#include "console/machine.h"
#include "fds/fds_saves.h"
#include "fds/fds_sound.h"
#include "platform/platform.h"
#include "platform/run_inputs.h"
#include "runner/saves.h"
#include "runner/schedule.h"
#include "runner/state.h"
#include "fds/fds_front.h"
#include "runner/diag.h"
#include "runner/host.h"

namespace {

char default_disk_save[1024];

// One source of HLE words into its pair; false after printing the refusal.
bool parse_hle_source(const char* text, const char* format, FdsHlePair* out) {
  size_t bad = 0;
  if (fds_hle_parse_words(text, out, &bad)) return true;
  fprintf(stderr, format, text + bad);
  return false;
}

}  // namespace

bool host_disk_hle_setup(const HostOptions& o, const char* bios_path, uint32_t bios_crc) {
  FdsHleOptions& h = fds_hle_options;
  h = FdsHleOptions{};
  if (!parse_hle_source(native_toml_hle_words, "game.toml [fds] hle: unknown word at '%s'\n", &h.game_toml) ||
      !parse_hle_source(getenv("KESTRUNE_FDS_HLE"),
                        "KESTRUNE_FDS_HLE: unknown word at '%s' (auto-swap, fast-load, all, off)\n", &h.env) ||
      !parse_hle_source(o.fds_hle, "--fds-hle: unknown word at '%s' (auto-swap, fast-load, all, off)\n", &h.cli))
    return false;
  h.settings.auto_swap = o.hle_settings_auto_swap;
  h.settings.fast_load = o.hle_settings_fast_load;
  h.toggle = FdsHlePair{};
  h.disk_program = 1;
  const FdsHleAnchor anchor = fds_hle_anchor_for_bios(bios_path, bios_crc);
  h.anchor = anchor.address;
  h.id_pointer = anchor.id_pointer;
  h.anchor_known = anchor.address != 0;
  h.side_count = fds_side_count();
  h.readable_sides = fds_hle_readable_sides();
  fds_hle_resolve(true);
  return true;
}

bool host_disk_image_holds_its_sides(const FdsImageInfo& info, const char* path, char* msg, size_t msg_size,
                                     FILE* notes) {
  if (info.size_mismatch != 1 || !info.side_size) return true;
  const uint64_t held = info.size > info.header_bytes ? info.size - info.header_bytes : 0;
  const uint64_t sides_with_bytes = (held + info.side_size - 1) / info.side_size;
  if (sides_with_bytes < info.side_count) {
    if (sides_with_bytes == 0)
      snprintf(msg, msg_size, "%s: its header declares %u disk side%s, but the file holds none", path,
               unsigned(info.side_count), info.side_count == 1 ? "" : "s");
    else
      snprintf(msg, msg_size, "%s: its header declares %u disk sides, but the file holds %llu (%llu of %llu bytes)",
               path, unsigned(info.side_count), (unsigned long long)sides_with_bytes, (unsigned long long)held,
               (unsigned long long)info.side_count * info.side_size);
    return false;
  }
  const uint64_t missing = uint64_t(info.side_count) * info.side_size - held;
  if (notes)
    fprintf(notes, "%s: disk side %u is %llu bytes short; the missing bytes read as zeros\n", path,
            unsigned(info.side_count), (unsigned long long)missing);
  return true;
}

CartHeader host_disk_header() {
  CartHeader header{};
  header.prg_size = 8192;
  header.prg_ram_size = 32768;
  header.chr_ram_size = 8192;
  header.mapper = 20;
  header.vertical = 1;
  return header;
}

int host_disk_start(const HostOptions& o, const std::vector<uint8_t>& image, bool qd, const char* config_bios,
                    CartHeader* header) {
  if (o.acccoin || o.spam_page >= 0) {
    fprintf(stderr, "--acccoin/--spam need a cartridge\n");
    return 2;
  }
  FdsBiosSources sources{o.fds_bios, o.headless ? nullptr : config_bios, o.headless ? native_toml_bios_path : nullptr,
                         native_bios_crc};
  FdsBiosCheck check;
  if (fds_bios_resolve(&sources, true, &check) != 0) {
    // A game.toml names a BIOS only for a game program built from it.
    const char* hint = o.fds_bios ? "give --fds-bios the RAM Adapter BIOS"
                       : o.headless && native_game_name
                           ? "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios "
                             "in its config.ini; headless runs do not)"
                       : o.headless ? "give --fds-bios FILE (the window reads [FDS] Bios in its config.ini; headless "
                                      "runs do not)"
                                    : "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in "
                                      "config.ini beside the program";
    char text[1600];
    if (check.status == 2 && check.size > FDS_BIOS_READ_MAX) {
      // Refused by its size alone, unread: there is no CRC to tell.
      snprintf(text, sizeof text,
               "%s (%s) is not the FDS BIOS: %llu bytes; expected %u bytes, CRC32 %08X.\nTo use the right file, %s.",
               check.path, check.source ? check.source : "", (unsigned long long)check.size, check.expected_size,
               check.expected_crc32, hint);
    } else if (check.status == 2) {
      snprintf(text, sizeof text,
               "%s (%s) is not the FDS BIOS: %zu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X.\nTo use the right "
               "file, %s.",
               check.path, check.source ? check.source : "", size_t(check.size), check.crc32, check.expected_size,
               check.expected_crc32, hint);
    } else if (check.source) {
      snprintf(text, sizeof text, "Cannot read the FDS BIOS %s (--fds-bios)%s.", check.path,
               strstr(check.message, ": not a regular file") ? ": not a regular file" : "");
    } else {
      snprintf(text, sizeof text, "%s needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, %s.",
               o.image_path, hint);
    }
    fprintf(stderr, "%s\n", text);
    if (!o.headless) host_error_box("FDS BIOS required", text);
    delete[] check.data;
    return 2;
  }
  plat_run_input_add("the BIOS", check.path);
  FdsOptions options;
  fds_default_options(&options);
  options.profile = o.fds_profile;
  options.crc_variant = o.fds_crc;
  options.write_position = o.fds_write_at;
  options.crc_check = o.fds_crc_check ? 1 : 0;
  options.write_protect = o.fds_write_protect ? 1 : 0;
  options.boot_side = o.fds_boot_side;
  options.qd_layout = qd ? 1 : 0;
  const bool loaded = fds_load(check.data, FDS_BIOS_SIZE, image.data(), image.size(), &options);
  delete[] check.data;
  check.data = nullptr;
  if (!loaded) {
    fprintf(stderr, "cannot load disk image %s\n", o.image_path);
    return 2;
  }
  const char* save_path = o.save_path;
  if (!save_path && !o.headless && !o.no_save) {
    if (save_path_for_rom(o.image_path, "fdssave", default_disk_save, sizeof default_disk_save))
      save_path = default_disk_save;
  }
  if (o.no_save) save_path = nullptr;
  // Reading the image as a patch would change nothing, but it is surely a
  // slip of the hand.
  if (o.fds_import_ips && plat_same_file(o.fds_import_ips, o.image_path)) {
    fprintf(stderr, "%s is the disk image, not a disk save to import\n", o.fds_import_ips);
    return 2;
  }
  // Neither the disk save nor the export may replace an input of the run;
  // the disk save rewrites only itself, the export the file it imported.
  const int save_id = plat_run_input_add(FDS_SAVE_INPUT, save_path);
  const int import_id = plat_run_input_add(FDS_IMPORT_INPUT, o.fds_import_ips);
  struct Output {
    const char* label;
    const char* path;
    int own;
  } const outputs[] = {{o.save_path ? "--save-file" : FDS_SAVE_INPUT, save_path, save_id},
                       {"--fds-export-ips", o.fds_export_ips, import_id}};
  for (const Output& out : outputs) {
    char refusal[2048];
    if (out.path && !plat_output_allowed(out.label, out.path, nullptr, out.own, refusal, sizeof refusal)) {
      fprintf(stderr, "%s\n", refusal);
      return 2;
    }
  }
  if (!fds_saves_open(save_path, o.fds_import_ips, o.fds_export_ips, image.data(), image.size(), &options)) return 2;
  if (!host_disk_hle_setup(o, check.path, check.crc32)) return 2;
  *header = host_disk_header();
  const uint32_t sides = fds_side_count();
  printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", o.image_path, sides, sides == 1 ? "" : "s",
         check.path, check.crc32, fds_inserted_side() >= 0 ? "loaded" : "empty");
  return 0;
}

bool host_schedule_fds_events(const HostOptions& o) {
  for (const std::string& e : o.fds_events) {
    // The option parser checked the form: FRAME:WORD[=SIDE].
    const size_t colon = e.find(':');
    const std::string action = e.substr(colon + 1);
    const size_t eq = action.find('=');
    const std::string word = action.substr(0, eq);
    const std::string side = eq == std::string::npos ? std::string() : action.substr(eq + 1);
    if (!fds_schedule_disk_event(int32_t(strtol(e.c_str(), nullptr, 10)), word.c_str(), side.c_str())) {
      fprintf(stderr, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n");
      return false;
    }
  }
  return true;
}

void host_cart_hle_setup(const HostOptions& o) {
  // A cartridge has no disk features, but the settings still decide what
  // the menu and the automation server report and refuse.
  FdsHleOptions& h = fds_hle_options;
  h = FdsHleOptions{};
  h.settings.auto_swap = o.hle_settings_auto_swap;
  h.settings.fast_load = o.hle_settings_fast_load;
  fds_hle_resolve(false);
}

void host_register_host_section() {
  static const SaveStateHostSection pair{fds_host_state_save, fds_host_state_load};
  state_set_host_section(&pair);
}

bool host_load_window_input(const char* path) {
  InputSchedule schedule;
  if (!host_read_input_schedule(path, &schedule)) return false;
  std::vector<FdsPadStep> steps;
  steps.reserve(schedule.steps.size());
  for (const InputStep& s : schedule.steps) steps.push_back(FdsPadStep{s.frame, s.pad, s.buttons, s.reset});
  fds_window_input_load(steps.data(), steps.size());
  return true;
}

void host_disk_after_power_on() {
  const FdsLoadedSave* l = fds_save_loaded_record();
  if (l->loaded) ring_log_extra(RING_FDS_LOAD, l->source, l->sides, l->bytes);
}

void host_disk_frame_end(long frame) {
  fds_audio_frame_event();
  fds_hle_frame(frame - 1);
  fds_save_tick(frame);
}

bool host_disk_finish_headless() {
  const bool saved = fds_save_disk(FDS_SAVE_EXIT);
  const uint32_t n = fds_saves_written();
  const char* path = fds_save_path();
  printf("fds: side %d in the drive at exit, %u disk bytes written, %u disk save%s written%s%s, %llu FDS events "
         "recorded\n",
         int(fds_inserted_side()), fds_disk_bytes_written(), n, n == 1 ? "" : "s",
         path ? " to " : " (no --save-file: in memory only)", path ? path : "", (unsigned long long)ring_count());
  return saved;
}

void host_disk_print_hle_line(long load_frames, double load_seconds, bool realtime, double run_seconds) {
  FdsHleStats st;
  fds_hle_stats(&st);
  auto plural = [](uint32_t n) { return n == 1 ? "" : "s"; };
  printf("fds hle: %s; %u disk-ID request%s seen, %u auto swap%s, %u disk bump%s, %u load span%s, %ld load frames "
         "(%.2f s at 60 fps) took %.2f s%s; run %.2f s\n",
         fds_hle_status_text(), st.id_requests, plural(st.id_requests), st.auto_swaps, plural(st.auto_swaps), st.bumps,
         plural(st.bumps), st.spans, plural(st.spans), load_frames, double(load_frames) * cpu_frame_seconds(),
         load_seconds, realtime ? " (paced)" : " (unpaced)", run_seconds);
}

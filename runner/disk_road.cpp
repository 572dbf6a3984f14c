#include "runner/disk_road.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/ring.h"
#include "exec/native.h"
#include "fds/fds.h"
#include "fds/fds_bios.h"
#include "fds/fds_saves.h"
#include "fds/fds_sound.h"
#include "platform/platform.h"
#include "runner/saves.h"
#include "runner/diag.h"
#include "runner/host.h"

namespace {

char default_disk_save[1024];

}  // namespace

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
    const char* hint = o.fds_bios ? "give --fds-bios the RAM Adapter BIOS"
                       : o.headless
                           ? "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios "
                             "in its config.ini; headless runs do not)"
                           : "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in config.ini "
                             "beside the program";
    char text[1600];
    if (check.status == 2) {
      snprintf(text, sizeof text,
               "%s (%s) is not the FDS BIOS: %zu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X.\nTo use the right "
               "file, %s.",
               check.path, check.source ? check.source : "", size_t(check.size), check.crc32, check.expected_size,
               check.expected_crc32, hint);
    } else if (check.source) {
      snprintf(text, sizeof text, "Cannot read the FDS BIOS %s (--fds-bios).", check.path);
    } else {
      snprintf(text, sizeof text, "%s needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, %s.",
               o.image_path, hint);
    }
    fprintf(stderr, "%s\n", text);
    if (!o.headless) host_error_box("FDS BIOS required", text);
    delete[] check.data;
    return 2;
  }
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
  for (const char* p : {save_path, o.fds_import_ips, o.fds_export_ips}) {
    if (p && plat_same_file(p, o.image_path)) {
      fprintf(stderr, "%s is the disk image; saves never write the image\n", p);
      return 2;
    }
  }
  if (save_path && o.fds_export_ips && plat_same_file(save_path, o.fds_export_ips)) {
    fprintf(stderr, "the disk save and --fds-export-ips must be different files\n");
    return 2;
  }
  if (!fds_saves_open(save_path, o.fds_import_ips, o.fds_export_ips, image.data(), image.size(), &options)) return 2;
  *header = CartHeader{};
  header->prg_size = 8192;
  header->prg_ram_size = 32768;
  header->chr_ram_size = 8192;
  header->mapper = 20;
  header->vertical = 1;
  const uint32_t sides = fds_side_count();
  printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", o.image_path, sides, sides == 1 ? "" : "s",
         check.path, check.crc32, fds_inserted_side() >= 0 ? "loaded" : "empty");
  return 0;
}

void host_disk_after_power_on() {
  const FdsLoadedSave* l = fds_save_loaded_record();
  if (l->loaded) ring_log_extra(RING_FDS_LOAD, l->source, l->sides, l->bytes);
}

void host_disk_frame_end(long frame) {
  fds_audio_frame_event();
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

#include "runner/image_check.h"

#include <cstring>

#include "exec/native.h"
#include "platform/platform.h"
#include "runner/build_rom.h"
#include "runner/disk_road.h"

namespace {

// The largest file that can hold a cartridge image: the header, a trainer
// and program and character ROMs of the header's 64 MB cap each.
constexpr uint64_t ROM_FILE_SIZE_MAX = 16 + 512 + 2 * (64ull << 20);

// The size is checked before a byte is read: a sparse file of gigabytes, a
// folder or a device would otherwise be read whole (or forever).
bool read_image_file(const char* path, std::vector<uint8_t>* bytes, char* msg, size_t msg_size) {
  uint64_t size = 0;
  if (!plat_file_size(path, &size)) {
    const char* why = !plat_path_exists(path)    ? "%s: no such file"
                      : plat_is_directory(path) ? "%s is a folder, not a ROM image"
                                                 : "%s is not a regular file";
    snprintf(msg, msg_size, why, path);
    return false;
  }
  if (size > ROM_FILE_SIZE_MAX) {
    snprintf(msg, msg_size, "%s is %llu bytes, larger than any cartridge image (at most %llu)", path,
             (unsigned long long)size, (unsigned long long)ROM_FILE_SIZE_MAX);
    return false;
  }
  return plat_read_file(path, bytes, msg, msg_size);
}

// A file that is neither a cartridge nor a disk image: say which of the two
// it was nearest to, and for a cartridge header what is wrong with it.
void say_not_an_image(const char* path, const std::vector<uint8_t>& bytes, const char* header_why, char* msg,
                      size_t msg_size) {
  if (bytes.empty())
    snprintf(msg, msg_size, "%s is empty", path);
  else if (bytes.size() >= 4 && memcmp(bytes.data(), "NES\x1a", 4) == 0)
    snprintf(msg, msg_size, "%s: %s", path, header_why);
  else
    snprintf(msg, msg_size, "%s is not a ROM image: it begins with neither an iNES header nor a disk header", path);
}

}  // namespace

bool host_check_image(const char* path, HostImage* out, char* msg, size_t msg_size, FILE* notes) {
  msg[0] = 0;
  *out = HostImage{};
  if (!path || !*path) {
    snprintf(msg, msg_size, "no ROM image named");
    return false;
  }
  if (!read_image_file(path, &out->bytes, msg, msg_size)) return false;
  const uint8_t* data = out->bytes.data();
  const size_t size = out->bytes.size();
  char header_why[256];
  if (cart_parse_header_msg(data, size, &out->header, header_why, sizeof header_why)) {
    out->has_header = true;
    return cart_check_image(data, size, &out->header, msg, msg_size);
  }
  // Only the exact extension ".qd" / ".QD" asks for the QD layout.
  const char* ext = strrchr(path, '.');
  out->qd = ext && (strcmp(ext, ".qd") == 0 || strcmp(ext, ".QD") == 0);
  out->disk = fds_probe_image(data, size, out->qd ? 3 : 0, &out->disk_info);
  if (!out->disk) {
    say_not_an_image(path, out->bytes, header_why, msg, msg_size);
    return false;
  }
  return host_disk_image_holds_its_sides(out->disk_info, path, msg, msg_size, notes);
}

std::string host_build_game() {
  std::string game = native_game_name ? native_game_name : "one game";
  if (native_default_rom && *native_default_rom) game += std::string(" (") + host_path_file_name(native_default_rom) + ")";
  return game;
}

std::string host_other_image_line(const char* path) {
  return std::string(path) + ": this program plays " + host_build_game() +
         " only; kestrune-generic plays other cartridges and disk images.";
}

bool host_cartridge_fits_build(const HostImage& image, char* msg, size_t msg_size, const char* path) {
  if (!native_game_name) return true;
  const CartHeader h = image.disk ? host_disk_header() : image.header;
  // Either timing: the run's --region is not known yet, and a header that
  // fits neither can never start.
  bool fits = cart_header_matches_build(&h, native_meta_hash, false) || cart_header_matches_build(&h, native_meta_hash, true);
  if (fits && !image.disk)
    fits = h.data_offset + uint64_t(h.prg_size) <= image.bytes.size() &&
           cart_fnv1a(0x811C9DC5u, image.bytes.data() + h.data_offset, h.prg_size) == native_prg_hash;
  if (!fits) snprintf(msg, msg_size, "%s", host_other_image_line(path).c_str());
  return fits;
}

int host_image_playable(void*, const char* path, char* reason, size_t reason_size) {
  char msg[512];
  HostImage image;
  bool ok = host_check_image(path, &image, msg, sizeof msg, nullptr);
  // A game program's word on another game comes first: a board it lacks is
  // only another game to its player.
  if ((ok || image.has_header) && !host_cartridge_fits_build(image, msg, sizeof msg, path)) ok = false;
  if (reason && reason_size) snprintf(reason, reason_size, "%s", ok ? "" : msg);
  return ok ? 1 : 0;
}

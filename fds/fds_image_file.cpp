// The disk-image question asked of a file by the window and the launcher:
// answered by the disk system's own recogniser, so there is one rule.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cart.h"
#include "fds/fds.h"
#include "platform/platform.h"

bool cart_is_disk_image_file(const char* path) {
  if (!path || !*path) return false;
  // The same bound as any image the runner reads: a FIFO or a device is not
  // waited on, a huge file not read.
  std::vector<uint8_t> bytes;
  if (plat_read_file_capped(path, FDS_IMAGE_FILE_SIZE_MAX, &bytes, nullptr, 0) != PLAT_READ_OK || bytes.empty())
    return false;
  const char* dot = std::strrchr(path, '.');
  const bool qd = dot && (std::strcmp(dot, ".qd") == 0 || std::strcmp(dot, ".QD") == 0);
  CartHeader h;
  FdsImageInfo info;
  if (cart_parse_header(bytes.data(), bytes.size(), &h)) return false;
  return fds_probe_image(bytes.data(), bytes.size(), qd ? 3 : 0, &info);
}

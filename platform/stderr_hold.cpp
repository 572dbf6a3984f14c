// Holding back what libraries write to standard error while a device is
// probed: the sound and video back ends of SDL (ALSA, PulseAudio, Wayland)
// print their own search steps there, which say nothing to a player.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {
int saved_fd = -1;
FILE* held = nullptr;
}  // namespace

bool plat_stderr_hold_begin() {
  if (saved_fd >= 0) return false;
  fflush(stderr);
  held = tmpfile();
  if (!held) return false;
  saved_fd = dup(STDERR_FILENO);
  if (saved_fd < 0 || dup2(fileno(held), STDERR_FILENO) < 0) {
    if (saved_fd >= 0) close(saved_fd);
    saved_fd = -1;
    fclose(held);
    held = nullptr;
    return false;
  }
  return true;
}

void plat_stderr_hold_end(std::string* text) {
  if (saved_fd < 0) return;
  fflush(stderr);
  dup2(saved_fd, STDERR_FILENO);
  close(saved_fd);
  saved_fd = -1;
  if (text) {
    text->clear();
    rewind(held);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, held)) > 0 && text->size() < (1u << 20)) text->append(buf, n);
  }
  fclose(held);
  held = nullptr;
}

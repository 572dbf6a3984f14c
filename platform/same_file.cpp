#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "platform/platform.h"

bool plat_same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  char ca[PATH_MAX], cb[PATH_MAX];
  // A path that cannot be resolved counts as the same file: a save must never
  // risk landing on the image.
  if (!plat_full_path(a, ca, sizeof ca) || !plat_full_path(b, cb, sizeof cb)) return true;
  return strcmp(ca, cb) == 0;
}

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool plat_make_dir(const char* path) {
  if (mkdir(path, 0755) == 0) return true;
  if (errno != EEXIST) return false;
  // A file of that name is in the way: nothing could be saved into it.
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

unsigned long plat_process_id() { return static_cast<unsigned long>(getpid()); }

PlatCreateResult plat_create_exclusive(const char* path, int* fd) {
  int f;
  do {
    f = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (f < 0 && errno == EINTR);
  if (f >= 0) {
    *fd = f;
    return PLAT_CREATED;
  }
  return errno == EEXIST ? PLAT_EXISTS : PLAT_CREATE_FAILED;
}

bool plat_write_commit_close(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (ok && size > 0) {
    ssize_t w = write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  return ok;
}

bool plat_replace_file(const char* from, const char* to) {
  if (rename(from, to) != 0) return false;
  // The rename is done; committing the folder entry is best effort (some
  // file systems refuse fsync on folders), and the old file is gone either way.
  std::string dir(to);
  size_t slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : dir.substr(0, slash));
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    fsync(d);
    close(d);
  }
  return true;
}

bool plat_remove_file(const char* path) { return unlink(path) == 0; }

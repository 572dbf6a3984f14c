#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void say(char* msg, size_t msg_size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void say(char* msg, size_t msg_size, const char* fmt, ...) {
  if (!msg || !msg_size) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, msg_size, fmt, ap);
  va_end(ap);
}

// Opens and checks; a descriptor in blocking mode on success, -1 otherwise.
int open_checked(const char* path, uint64_t cap, PlatReadResult* why, char* msg, size_t msg_size,
                 bool pipes_too = false) {
  if (msg && msg_size) msg[0] = 0;
  if (!path || !*path) {
    *why = PLAT_READ_MISSING;
    say(msg, msg_size, "cannot open the file: no file name");
    return -1;
  }
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer, and some devices wait for a carrier.
  int fd;
  do {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    *why = err == ENOENT ? PLAT_READ_MISSING : PLAT_READ_FAILED;
    say(msg, msg_size, "cannot open %s: %s", path, strerror(err));
    errno = err;  // for callers that word the reason themselves
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    *why = PLAT_READ_FAILED;
    say(msg, msg_size, "cannot open %s: %s", path, strerror(err));
    return -1;
  }
  const bool stream = pipes_too && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
  if (!S_ISREG(st.st_mode) && !stream) {
    close(fd);
    *why = PLAT_READ_NOT_REGULAR;
    say(msg, msg_size, S_ISDIR(st.st_mode) ? "%s is a folder" : "%s is not a regular file", path);
    return -1;
  }
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > cap) {
    close(fd);
    *why = PLAT_READ_TOO_LARGE;
    say(msg, msg_size, "%s is too large (%llu bytes; at most %llu)", path, (unsigned long long)st.st_size,
        (unsigned long long)cap);
    return -1;
  }
  // A regular file never blocks; a pipe's reader waits for its writer from
  // here on, as any reader of a pipe does.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *why = PLAT_READ_OK;
  return fd;
}

// read(2) that retries on EINTR.
ssize_t read_some(int fd, void* buf, size_t n) {
  ssize_t r;
  do {
    r = read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

struct CappedStream {
  int fd;
  uint64_t cap;
  uint64_t left;  // bytes the cap still allows from the current position
};

ssize_t capped_read(void* cookie, char* buf, size_t size) {
  CappedStream* c = static_cast<CappedStream*>(cookie);
  if (c->left == 0) {
    // At the cap: the end of the file is fine, a byte more is an error.
    char probe;
    ssize_t r = read_some(c->fd, &probe, 1);
    if (r > 0) {
      errno = EFBIG;
      return -1;
    }
    return r;
  }
  if (size > c->left) size = size_t(c->left);
  ssize_t r = read_some(c->fd, buf, size);
  if (r > 0) c->left -= uint64_t(r);
  return r;
}

// A regular file may be read from an offset: the cap counts from its start.
int capped_seek(void* cookie, off64_t* offset, int whence) {
  CappedStream* c = static_cast<CappedStream*>(cookie);
  const off_t at = lseek(c->fd, off_t(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  c->left = uint64_t(at) >= c->cap ? 0 : c->cap - uint64_t(at);
  return 0;
}

int capped_close(void* cookie) {
  CappedStream* c = static_cast<CappedStream*>(cookie);
  int r = close(c->fd);
  delete c;
  return r;
}

}  // namespace

PlatReadResult plat_read_file_capped(const char* path, uint64_t cap, std::vector<uint8_t>* out, char* msg,
                                     size_t msg_size) {
  out->clear();
  PlatReadResult why;
  int fd = open_checked(path, cap, &why, msg, msg_size);
  if (fd < 0) return why;
  // The size fstat gave is only a hint (the file may change); the cap is the
  // bound: one byte past it proves the file too large.
  uint8_t buf[65536];
  uint64_t total = 0;
  for (;;) {
    size_t want = sizeof buf;
    if (cap - total + 1 < want) want = size_t(cap - total + 1);
    ssize_t n = read_some(fd, buf, want);
    if (n < 0) {
      const int err = errno;
      close(fd);
      out->clear();
      say(msg, msg_size, "cannot read %s: %s", path, strerror(err));
      errno = err;
      return PLAT_READ_FAILED;
    }
    if (n == 0) break;
    total += uint64_t(n);
    if (total > cap) {
      close(fd);
      out->clear();
      say(msg, msg_size, "%s is too large (more than %llu bytes)", path, (unsigned long long)cap);
      return PLAT_READ_TOO_LARGE;
    }
    out->insert(out->end(), buf, buf + n);
  }
  close(fd);
  return PLAT_READ_OK;
}

PlatReadResult plat_check_read(const char* path, uint64_t cap, char* msg, size_t msg_size) {
  PlatReadResult why;
  int fd = open_checked(path, cap, &why, msg, msg_size);
  if (fd >= 0) close(fd);
  return why;
}

bool plat_read_file(const char* path, std::vector<uint8_t>* out, char* msg, size_t msg_size) {
  return plat_read_file_capped(path, PLAT_READ_DEFAULT_CAP, out, msg, msg_size) == PLAT_READ_OK;
}

FILE* plat_open_read_capped(const char* path, uint64_t cap, PlatReadResult* why, char* msg, size_t msg_size,
                            bool pipes_too) {
  PlatReadResult local;
  if (!why) why = &local;
  int fd = open_checked(path, cap, why, msg, msg_size, pipes_too);
  if (fd < 0) return nullptr;
  CappedStream* c = new CappedStream{fd, cap, cap};
  cookie_io_functions_t io{capped_read, nullptr, capped_seek, capped_close};
  FILE* f = fopencookie(c, "r", io);
  if (!f) {
    const int err = errno;
    close(fd);
    delete c;
    *why = PLAT_READ_FAILED;
    say(msg, msg_size, "cannot open %s: %s", path, strerror(err));
  }
  return f;
}

bool plat_file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string plat_executable_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  char* slash = strrchr(buf, '/');
  if (!slash) return ".";
  if (slash == buf) return "/";
  *slash = 0;
  return buf;
}

// The one writer that replaces files: a fresh temporary beside the target,
// every byte written and committed, then a replacing move and a commit of the
// folder entry. Every step goes through a table of operations so that tests
// can fail each one in turn and watch the order.
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

bool plat_remove_file(const char* path) { return unlink(path) == 0; }

namespace {

int sys_create(const char* path, unsigned mode) {
  int f;
  do {
    f = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
  } while (f < 0 && errno == EINTR);
  return f;
}
long sys_write(int fd, const void* data, size_t size) { return static_cast<long>(write(fd, data, size)); }
int sys_fsync(int fd) { return fsync(fd); }
int sys_close(int fd) { return close(fd); }
int sys_rename(const char* from, const char* to) { return rename(from, to); }
int sys_fsync_dir(const char* dir) {
  int d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return -1;
  int r = fsync(d);
  int e = errno;
  close(d);
  errno = e;
  return r;
}
int sys_remove(const char* path) { return unlink(path); }

std::atomic<const PlatFileOps*> current_ops{&plat_system_file_ops};

void say(char* msg, size_t msg_size, const char* what, const std::string& path, int err) {
  if (msg && msg_size) snprintf(msg, msg_size, "cannot %s %s: %s", what, path.c_str(), strerror(err));
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// "<base>.tmp-<pid>-<n>" with both numbers plain decimal; *pid receives the id.
bool is_temporary_of(const char* name, const std::string& base, unsigned long* pid) {
  const std::string prefix = base + ".tmp-";
  if (strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* p = name + prefix.size();
  unsigned long id = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && p - digits < 10) id = id * 10 + static_cast<unsigned long>(*p++ - '0');
  if (p == digits || *p != '-') return false;
  const char* n = ++p;
  while (*p >= '0' && *p <= '9' && p - n < 10) p++;
  if (p == n || *p) return false;
  *pid = id;
  return true;
}

// Temporaries of this writer for the same target whose process has ended:
// a write killed midway. Only regular files of our own user match; a name
// of a running process (this one included) is left alone.
void remove_stale_temporaries(const PlatFileOps* ops, const std::string& path) {
  const std::string dir = folder_of(path);
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const unsigned long self = plat_process_id();
  while (struct dirent* e = readdir(d)) {
    unsigned long pid = 0;
    if (!is_temporary_of(e->d_name, base, &pid) || pid == self || pid == 0) continue;
    if (pid <= static_cast<unsigned long>(INT32_MAX) && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    const std::string full = dir + "/" + e->d_name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    ops->remove(full.c_str());
  }
  closedir(d);
}

bool write_all(const PlatFileOps* ops, int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    long w = ops->write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

// A device or pipe named as the target (/dev/null, /dev/stdout) takes the
// bytes as they are: it is never replaced, truncated or removed.
bool write_through(const std::string& path, const void* data, size_t size, char* msg, size_t msg_size) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A FIFO nobody reads: opening it plainly would wait for a reader.
    if (errno == ENXIO) {
      if (msg && msg_size) snprintf(msg, msg_size, "cannot write %s: nothing reads from it", path.c_str());
    } else {
      say(msg, msg_size, "open", path, errno);
    }
    return false;
  }
  // Opened: the bytes go out as to any pipe or device, at its reader's pace.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool ok = write_all(&plat_system_file_ops, fd, data, size);
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) say(msg, msg_size, "write", path, err);
  return ok;
}

}  // namespace

const PlatFileOps plat_system_file_ops = {sys_create, sys_write, sys_fsync, sys_close, sys_rename, sys_fsync_dir, sys_remove};

const PlatFileOps* plat_set_file_ops(const PlatFileOps* ops) {
  return current_ops.exchange(ops ? ops : &plat_system_file_ops);
}

bool plat_write_file_atomic(const char* path_in, const void* data, size_t size, char* msg, size_t msg_size) {
  if (msg && msg_size) msg[0] = 0;
  if (!path_in || !*path_in || (!data && size != 0)) {
    if (msg && msg_size) snprintf(msg, msg_size, "cannot write: no file name");
    return false;
  }
  const PlatFileOps* ops = current_ops.load();
  std::string path = path_in;

  // A link is followed, so that the file it names gets the new content and
  // the link stays a link.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      path = real;
      free(real);
    }
  }
  bool had_old = false;
  mode_t old_mode = 0;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return write_through(path, data, size, msg, msg_size);
    if (!S_ISREG(st.st_mode)) {
      if (msg && msg_size) snprintf(msg, msg_size, "cannot replace %s: not a regular file", path.c_str());
      return false;
    }
    had_old = true;
    old_mode = st.st_mode & 07777;
  }

  remove_stale_temporaries(ops, path);

  // The target itself is never opened for writing. A fresh name per attempt
  // keeps two processes (and leftovers of killed ones) out of each other's way.
  constexpr unsigned TEMP_NAME_TRIES = 100;
  const unsigned long pid = plat_process_id();
  std::string tmp;
  int fd = -1;
  for (unsigned n = 0;; n++) {
    if (n >= TEMP_NAME_TRIES) {
      say(msg, msg_size, "create a temporary file for", path, EEXIST);
      return false;
    }
    tmp = path + ".tmp-" + std::to_string(pid) + "-" + std::to_string(n);
    // Owner-only while written; a replaced file's own mode is set below
    // before any byte goes in, so a rewrite never changes who may read it.
    fd = ops->create(tmp.c_str(), 0600u);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      say(msg, msg_size, "create", tmp, errno);
      return false;
    }
  }
  if (had_old) (void)fchmod(fd, old_mode);

  if (!write_all(ops, fd, data, size)) {
    say(msg, msg_size, "write", tmp, errno);
    ops->close(fd);
    ops->remove(tmp.c_str());
    return false;
  }
  if (ops->fsync(fd) != 0) {
    say(msg, msg_size, "write", tmp, errno);
    ops->close(fd);
    ops->remove(tmp.c_str());
    return false;
  }
  if (ops->close(fd) != 0) {
    say(msg, msg_size, "write", tmp, errno);
    ops->remove(tmp.c_str());
    return false;
  }
  if (ops->rename(tmp.c_str(), path.c_str()) != 0) {
    say(msg, msg_size, "replace", path, errno);
    ops->remove(tmp.c_str());
    return false;
  }
  // The new file is in place; only the folder entry's commit remains. Some
  // file systems cannot commit a folder at all, which is no failure.
  if (ops->fsync_dir(folder_of(path).c_str()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS &&
      errno != EBADF) {
    say(msg, msg_size, "commit the folder of", path, errno);
    return false;
  }
  return true;
}

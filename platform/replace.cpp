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

// Where a failure is told: the whole sentence for plat_write_file_atomic's
// callers, the reason alone for callers that word the sentence themselves.
struct Told {
  char* msg;
  size_t msg_size;
  char* reason;
  size_t reason_size;
};

void tell(const Told& t, const char* what, const std::string& path, const char* why) {
  if (t.msg && t.msg_size) snprintf(t.msg, t.msg_size, "cannot %s %s: %s", what, path.c_str(), why);
  if (t.reason && t.reason_size) snprintf(t.reason, t.reason_size, "%s", why);
}

void say(const Told& t, const char* what, const std::string& path, int err) { tell(t, what, path, strerror(err)); }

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
// bytes as they are: it is never replaced, truncated or removed. It is
// reopened through the descriptor that was looked at, never by its name
// again, so what is written to is what was checked.
bool write_through(int looked_at, const std::string& path, const void* data, size_t size, const Told& t) {
  const std::string again = "/proc/self/fd/" + std::to_string(looked_at);
  int fd;
  do {
    fd = open(again.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A FIFO nobody reads: opening it plainly would wait for a reader.
    if (errno == ENXIO) tell(t, "write", path, "nothing reads from it");
    else say(t, "open", path, errno);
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
  if (!ok) say(t, "write", path, err);
  return ok;
}

// A link at `path` becomes the path of the file it names, when that can be
// resolved.
void follow_link(std::string* path) {
  struct stat st;
  if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  if (char* real = realpath(path->c_str(), nullptr)) {
    *path = real;
    free(real);
  }
}

// What stands at a target, looked at through one descriptor that opens
// nothing (O_PATH: no FIFO waits, no device is started): what a link names
// when following, else the link itself. -1 when nothing is there; *err is
// set when the look itself failed for another reason.
int look_at(const std::string& path, bool follow, struct stat* st, int* err) {
  *err = 0;
  int fd;
  do {
    fd = open(path.c_str(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno != ENOENT) *err = errno;
    return -1;
  }
  if (fstat(fd, st) != 0) {
    *err = errno;
    close(fd);
    return -1;
  }
  return fd;
}

PlatWriteResult write_file(const char* path_in, const void* data, size_t size, PlatWriteTargets targets,
                           const Told& t) {
  if (t.msg && t.msg_size) t.msg[0] = 0;
  if (t.reason && t.reason_size) t.reason[0] = 0;
  if (!path_in || !*path_in || (!data && size != 0)) {
    if (t.msg && t.msg_size) snprintf(t.msg, t.msg_size, "cannot write: no file name");
    if (t.reason && t.reason_size) snprintf(t.reason, t.reason_size, "no file name");
    return PLAT_WRITE_FAILED;
  }
  const PlatFileOps* ops = current_ops.load();
  const bool any_target = targets == PLAT_WRITE_ANY_TARGET;
  std::string path = path_in;

  // Any target: a link is followed, so that the file it names gets the new
  // content and the link stays a link. Regular files only: a link standing
  // there is replaced, never followed to wherever it points now.
  struct stat st;
  if (any_target) follow_link(&path);
  // What is there is looked at once, through a descriptor; the name is used
  // again only to move the finished temporary over it, which never waits
  // and never writes into whatever may have been put there meanwhile. A link
  // that realpath could not resolve is still followed here when links are
  // (/dev/stdout names a pipe through /proc), and replaced when it leads
  // nowhere.
  int err = 0;
  const int looked = look_at(path, any_target, &st, &err);
  if (looked < 0 && err) {
    say(t, "open", path, err);
    return PLAT_WRITE_FAILED;
  }
  bool had_old = false;
  mode_t old_mode = 0;
  if (looked >= 0) {
    const bool stream = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
    if (stream && any_target) {
      const bool ok = write_through(looked, path, data, size, t);
      close(looked);
      return ok ? PLAT_WRITE_OK : PLAT_WRITE_FAILED;
    }
    close(looked);
    if (S_ISREG(st.st_mode)) {
      had_old = true;
      old_mode = st.st_mode & 07777;
    } else if (!S_ISLNK(st.st_mode)) {
      tell(t, "replace", path, "not a regular file");
      return PLAT_WRITE_NOT_REGULAR;
    }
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
      say(t, "create a temporary file for", path, EEXIST);
      return PLAT_WRITE_FAILED;
    }
    tmp = path + ".tmp-" + std::to_string(pid) + "-" + std::to_string(n);
    // Owner-only while written; a replaced file's own mode is set below
    // before any byte goes in, so a rewrite never changes who may read it.
    fd = ops->create(tmp.c_str(), 0600u);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      say(t, "create", tmp, errno);
      return PLAT_WRITE_FAILED;
    }
  }
  if (had_old) (void)fchmod(fd, old_mode);

  if (!write_all(ops, fd, data, size)) {
    say(t, "write", tmp, errno);
    ops->close(fd);
    ops->remove(tmp.c_str());
    return PLAT_WRITE_FAILED;
  }
  if (ops->fsync(fd) != 0) {
    say(t, "write", tmp, errno);
    ops->close(fd);
    ops->remove(tmp.c_str());
    return PLAT_WRITE_FAILED;
  }
  if (ops->close(fd) != 0) {
    say(t, "write", tmp, errno);
    ops->remove(tmp.c_str());
    return PLAT_WRITE_FAILED;
  }
  if (ops->rename(tmp.c_str(), path.c_str()) != 0) {
    say(t, "replace", path, errno);
    ops->remove(tmp.c_str());
    return PLAT_WRITE_FAILED;
  }
  // The new file is in place; only the folder entry's commit remains. Some
  // file systems cannot commit a folder at all, which is no failure.
  if (ops->fsync_dir(folder_of(path).c_str()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS &&
      errno != EBADF) {
    say(t, "commit the folder of", path, errno);
    return PLAT_WRITE_FAILED;
  }
  return PLAT_WRITE_OK;
}

}  // namespace

const PlatFileOps plat_system_file_ops = {sys_create, sys_write, sys_fsync, sys_close, sys_rename, sys_fsync_dir, sys_remove};

const PlatFileOps* plat_set_file_ops(const PlatFileOps* ops) {
  return current_ops.exchange(ops ? ops : &plat_system_file_ops);
}

bool plat_write_file_atomic(const char* path, const void* data, size_t size, char* msg, size_t msg_size) {
  return write_file(path, data, size, PLAT_WRITE_ANY_TARGET, Told{msg, msg_size, nullptr, 0}) == PLAT_WRITE_OK;
}

PlatWriteResult plat_write_file_to(const char* path, const void* data, size_t size, PlatWriteTargets targets,
                                   char* reason, size_t reason_size) {
  return write_file(path, data, size, targets, Told{nullptr, 0, reason, reason_size});
}

bool plat_check_write(const char* path_in, char* reason, size_t reason_size) {
  const Told t{nullptr, 0, reason, reason_size};
  if (reason && reason_size) reason[0] = 0;
  if (!path_in || !*path_in) {
    tell(t, "write", "", "no file name");
    return false;
  }
  std::string path = path_in;
  follow_link(&path);
  struct stat st;
  int err = 0;
  const int looked = look_at(path, true, &st, &err);
  if (looked < 0 && err) {
    say(t, "open", path, err);
    return false;
  }
  if (looked >= 0) {
    close(looked);
    // A device or pipe is written through when the time comes.
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) {
      say(t, "replace", path, EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      tell(t, "replace", path, "not a regular file");
      return false;
    }
  }
  // A new file, or a replaced one, is made in its folder: the folder must
  // let this process add a name to it.
  if (faccessat(AT_FDCWD, folder_of(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    say(t, "create", path, errno);
    return false;
  }
  return true;
}

void plat_ignore_write_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

// /dev/stdout, /dev/fd/N and /proc/self/fd/N name whatever descriptor the
// caller was given: when that is a file the shell opened, replacing the file
// would cut the shell's own output off from it.
bool names_a_descriptor(const char* path) { return !strncmp(path, "/dev/", 5) || !strncmp(path, "/proc/", 6); }

void set_reason(char* reason, size_t size, const char* why) {
  if (reason && size) snprintf(reason, size, "%s", why);
}

bool open_straight(const char* path, PlatStreamOut* out, char* reason, size_t reason_size) {
  out->file = fopen(path, "wb");
  if (!out->file) set_reason(reason, reason_size, strerror(errno ? errno : EIO));
  return out->file != nullptr;
}

}  // namespace

bool plat_stream_open(const char* path_in, PlatStreamOut* out, char* reason, size_t reason_size) {
  *out = PlatStreamOut{};
  if (reason && reason_size) reason[0] = 0;
  if (!path_in || !*path_in) {
    set_reason(reason, reason_size, "no file name");
    return false;
  }
  if (names_a_descriptor(path_in)) return open_straight(path_in, out, reason, reason_size);
  std::string path = path_in;
  follow_link(&path);
  struct stat st;
  int err = 0;
  const int looked = look_at(path, true, &st, &err);
  if (looked < 0 && err) {
    set_reason(reason, reason_size, strerror(err));
    return false;
  }
  bool had_old = false;
  if (looked >= 0) {
    close(looked);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return open_straight(path_in, out, reason, reason_size);
    if (S_ISDIR(st.st_mode)) {
      set_reason(reason, reason_size, strerror(EISDIR));
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      set_reason(reason, reason_size, "not a regular file");
      return false;
    }
    had_old = true;
  }
  const PlatFileOps* ops = current_ops.load();
  remove_stale_temporaries(ops, path);
  constexpr unsigned TEMP_NAME_TRIES = 100;
  const unsigned long pid = plat_process_id();
  for (unsigned n = 0; n < TEMP_NAME_TRIES; n++) {
    std::string tmp = path + ".tmp-" + std::to_string(pid) + "-" + std::to_string(n);
    const int fd = ops->create(tmp.c_str(), 0600u);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      set_reason(reason, reason_size, strerror(errno));
      return false;
    }
    // A replaced file keeps who may read it; a new one is the owner's, as
    // the whole-file writer makes it.
    if (had_old) (void)fchmod(fd, st.st_mode & 07777);
    out->file = fdopen(fd, "wb");
    if (!out->file) {
      const int e = errno;
      ops->close(fd);
      ops->remove(tmp.c_str());
      set_reason(reason, reason_size, strerror(e));
      return false;
    }
    out->target = path;
    out->temp = tmp;
    return true;
  }
  set_reason(reason, reason_size, strerror(EEXIST));
  return false;
}

bool plat_stream_commit(PlatStreamOut* s, char* reason, size_t reason_size) {
  if (reason && reason_size) reason[0] = 0;
  if (!s->file) return false;
  FILE* f = s->file;
  s->file = nullptr;
  // A write that failed earlier left its reason in errno then; the flush
  // tries what is still buffered once more and so finds one again.
  const bool failed_before = ferror(f) != 0;
  errno = 0;
  bool ok = fflush(f) == 0 && !failed_before;
  int err = errno;
  const PlatFileOps* ops = current_ops.load();
  if (ok && !s->temp.empty() && ops->fsync(fileno(f)) != 0) {
    ok = false;
    err = errno;
  }
  errno = 0;
  if (fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && !s->temp.empty() && ops->rename(s->temp.c_str(), s->target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    set_reason(reason, reason_size, strerror(err ? err : EIO));
    if (!s->temp.empty()) ops->remove(s->temp.c_str());
    s->temp.clear();
    return false;
  }
  if (!s->temp.empty()) {
    s->temp.clear();
    if (ops->fsync_dir(folder_of(s->target).c_str()) != 0 && errno != EINVAL && errno != ENOTSUP &&
        errno != EROFS && errno != EBADF) {
      set_reason(reason, reason_size, strerror(errno));
      return false;
    }
  }
  return true;
}

void plat_stream_abandon(PlatStreamOut* s) {
  if (s->file) fclose(s->file);
  s->file = nullptr;
  if (!s->temp.empty()) current_ops.load()->remove(s->temp.c_str());
  s->temp.clear();
}

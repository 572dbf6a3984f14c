#include "platform/beneath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

bool plat_beneath_walk_only = false;

namespace {

// The names of a relative path, "." and empty names dropped.
std::vector<std::string> names_of(const char* rel) {
  std::vector<std::string> names;
  for (const char* p = rel; *p;) {
    const char* end = strchr(p, '/');
    const std::string name = end ? std::string(p, end) : std::string(p);
    if (!name.empty() && name != ".") names.push_back(name);
    if (!end) break;
    p = end + 1;
  }
  return names;
}

int dir_or_cwd(int root) { return root >= 0 ? root : AT_FDCWD; }

bool is_link_at(int dir, const char* name) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The kernel's own walk: every name beneath root, no link. -1 with errno
// ENOSYS where the kernel (or a sandbox) does not offer it.
int open_beneath_kernel(int root, const std::string& rel, int flags) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  if (!plat_beneath_walk_only) {
    open_how how{};
    how.flags = uint64_t(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
      fd = syscall(SYS_openat2, dir_or_cwd(root), rel.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return int(fd);
  }
#else
  (void)root, (void)rel, (void)flags;
#endif
  errno = ENOSYS;  // built without it, or a test asked for the walk by hand
  return -1;
}

// The same walk by hand, one folder at a time, none of them a link. The
// names hold no ".." (refused before), so the walk never climbs.
int open_beneath_walk(int root, const std::vector<std::string>& names, int last_flags, bool* link) {
  *link = false;
  int cur = openat(dir_or_cwd(root), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; cur >= 0 && i < names.size(); i++) {
    const bool last = i + 1 == names.size();
    const int flags = last ? last_flags : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int next;
    do {
      next = openat(cur, names[i].c_str(), flags);
    } while (next < 0 && errno == EINTR);
    const int e = errno;
    if (next < 0 && is_link_at(cur, names[i].c_str())) *link = true;
    close(cur);
    errno = e;
    cur = next;
  }
  return cur;
}

// Opens `names` beneath root with the flags of the last name.
PlatBeneathResult open_names(int root, const std::vector<std::string>& names, int flags, int* fd, int* err) {
  std::string rel = ".";
  for (const std::string& n : names) rel += "/" + n;
  int f = open_beneath_kernel(root, rel, flags | O_NOFOLLOW);
  bool link = f < 0 && (errno == ELOOP || errno == EXDEV);
  // Without the kernel's walk (ENOSYS, or EPERM from a sandbox's filter),
  // and to learn which failure it was (a link to a file where a folder was
  // wanted says ENOTDIR), the walk by hand.
  if (f < 0 && !link) f = open_beneath_walk(root, names, flags | O_NOFOLLOW, &link);
  if (f >= 0) {
    *fd = f;
    return PLAT_BENEATH_OK;
  }
  if (link) return PLAT_BENEATH_LINK;
  *err = errno;
  return PLAT_BENEATH_FAILED;
}

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int plat_folder_hold(const char* folder) { return open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC); }

void plat_folder_release(int fd) {
  if (fd >= 0) close(fd);
}

PlatBeneathResult plat_beneath_check_text(const char* rel) {
  if (!rel || rel[0] == '/') return PLAT_BENEATH_OUTSIDE;
  // A path that climbs is refused even when it would come back down.
  for (const std::string& n : names_of(rel))
    if (n == "..") return PLAT_BENEATH_OUTSIDE;
  const size_t len = strlen(rel);
  const std::vector<std::string> names = names_of(rel);
  // "", ".", "sub/" and "sub/." name a folder, never a file to replace.
  if (names.empty() || rel[len - 1] == '/' || (len >= 2 && strcmp(rel + len - 2, "/.") == 0))
    return PLAT_BENEATH_NOT_FILE;
  return PLAT_BENEATH_OK;
}

PlatBeneathResult plat_beneath_for_write(int root, const char* rel, PlatBeneath* out, int* err) {
  *out = PlatBeneath{};
  *err = 0;
  const PlatBeneathResult text = plat_beneath_check_text(rel);
  if (text != PLAT_BENEATH_OK) return text;
  std::vector<std::string> names = names_of(rel);
  const std::string leaf = names.back();
  names.pop_back();
  int folder = -1;
  const PlatBeneathResult r = open_names(root, names, O_PATH | O_DIRECTORY | O_CLOEXEC, &folder, err);
  if (r != PLAT_BENEATH_OK) return r;
  if (is_link_at(folder, leaf.c_str())) {
    close(folder);
    return PLAT_BENEATH_LINK;
  }
  out->fd = folder;
  out->path = fd_path(folder) + "/" + leaf;
  return PLAT_BENEATH_OK;
}

PlatBeneathResult plat_beneath_for_read(int root, const char* rel, PlatBeneath* out, int* err) {
  *out = PlatBeneath{};
  *err = 0;
  const PlatBeneathResult text = plat_beneath_check_text(rel);
  if (text != PLAT_BENEATH_OK) return text;
  int file = -1;
  const PlatBeneathResult r = open_names(root, names_of(rel), O_PATH | O_CLOEXEC, &file, err);
  if (r == PLAT_BENEATH_FAILED && *err == ENOENT) return plat_beneath_for_write(root, rel, out, err);
  if (r != PLAT_BENEATH_OK) return r;
  struct stat st;
  if (fstat(file, &st) == 0 && S_ISLNK(st.st_mode)) {
    close(file);
    return PLAT_BENEATH_LINK;
  }
  out->fd = file;
  out->path = fd_path(file);
  return PLAT_BENEATH_OK;
}

void plat_beneath_close(PlatBeneath* b) {
  if (b->fd >= 0) close(b->fd);
  *b = PlatBeneath{};
}

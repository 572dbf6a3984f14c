// Files named relative to a folder held open, reached one name at a time
// without following a link and without leaving that folder, at the moment
// they are used: a folder swapped for a link between a check and the write
// leads nowhere. For paths named by a client the program does not trust.
#pragma once
#include <cstddef>
#include <string>

enum PlatBeneathResult {
  PLAT_BENEATH_OK,
  PLAT_BENEATH_OUTSIDE,   // absolute, or climbs with ".."
  PLAT_BENEATH_LINK,      // meets a link on the way, the last name included
  PLAT_BENEATH_NOT_FILE,  // names a folder ("", ".", a trailing '/') rather than a file in one
  PLAT_BENEATH_FAILED,    // a folder on the way cannot be opened: *err holds errno
};

// What a resolved name gives: a descriptor held while the file is used, and
// a path for the ordinary file functions that reaches the same place
// through that descriptor whatever happens to the folders above it. The
// atomic writer's temporary and its rename then stay in that one folder.
struct PlatBeneath {
  int fd = -1;
  std::string path;
};

// Tests set this to take the walk by hand, as on a kernel without openat2.
extern bool plat_beneath_walk_only;

// The folder `folder` held open for later resolutions; -1 when it cannot be.
int plat_folder_hold(const char* folder);
void plat_folder_release(int fd);

// A file to write: the folder that holds its last name, opened beneath
// `root` (a held folder, or -1 for the working folder); path is that
// folder's descriptor path with the name after it. The last name must not
// be a link (one swapped in later is replaced by the writer, never followed).
PlatBeneathResult plat_beneath_for_write(int root, const char* rel, PlatBeneath* out, int* err);
// A file to read: the file itself when it exists (opened without following
// a link), else as for writing, so that the reader tells its own "no such
// file".
PlatBeneathResult plat_beneath_for_read(int root, const char* rel, PlatBeneath* out, int* err);
void plat_beneath_close(PlatBeneath* b);
// The first check alone, from the text of the path: absolute, "..", or a
// folder's name. For requests whose file is opened later.
PlatBeneathResult plat_beneath_check_text(const char* rel);

#include "platform/run_inputs.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

PlatRunInputs plat_run_inputs;

namespace {

// The file a path names now, links followed; false when nothing is there.
bool identity(const char* path, uint64_t* dev, uint64_t* ino) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0) return false;
  *dev = uint64_t(st.st_dev);
  *ino = uint64_t(st.st_ino);
  return true;
}

std::string resolved(const char* path) {
  char full[PATH_MAX];
  return plat_full_path(path, full, sizeof full) ? std::string(full) : std::string();
}

PlatRunInput make_input(const char* label, const char* path) {
  PlatRunInput in;
  in.label = label;
  in.path = path;
  in.full = resolved(path);
  return in;
}

// The running program: its file is an input of every run.
const PlatRunInput& program_input() {
  static const PlatRunInput program = [] {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    return make_input("the program", exe);
  }();
  return program;
}

// An input is matched by the file its path names now (the settings file and
// the saves are replaced by new files during a run; an inode freed that way
// may be reused by anything) and by its resolved path, for a file that does
// not exist yet on either side, such as a first battery save.
bool same_as(const PlatRunInput& in, bool out_exists, uint64_t dev, uint64_t ino, const std::string& out_full) {
  if (in.path.empty()) return false;
  uint64_t now_dev = 0, now_ino = 0;
  const std::string& where = in.full.empty() ? in.path : in.full;
  if (out_exists && identity(where.c_str(), &now_dev, &now_ino) && now_dev == dev && now_ino == ino) return true;
  return !out_full.empty() && out_full == in.full;
}

}  // namespace

int plat_run_input_add(const char* label, const char* path) {
  if (!path || !*path) return -1;
  std::vector<PlatRunInput>& files = plat_run_inputs.files;
  for (size_t i = 0; i < files.size(); i++)
    if (files[i].label == label && files[i].path == path) return int(i);
  files.push_back(make_input(label ? label : "an input", path));
  return int(files.size() - 1);
}

bool plat_output_allowed(const char* output_label, const char* output, const char* shown, int own, char* msg,
                         size_t msg_size) {
  if (msg && msg_size) msg[0] = 0;
  if (!output || !*output) return true;
  uint64_t dev = 0, ino = 0;
  const bool exists = identity(output, &dev, &ino);
  const std::string full = resolved(output);
  const PlatRunInput* hit = nullptr;
  const std::vector<PlatRunInput>& files = plat_run_inputs.files;
  for (size_t i = 0; i < files.size() && !hit; i++)
    if (int(i) != own && same_as(files[i], exists, dev, ino, full)) hit = &files[i];
  if (!hit && same_as(program_input(), exists, dev, ino, full)) hit = &program_input();
  if (!hit) return true;
  if (msg && msg_size)
    snprintf(msg, msg_size, "%s %s is %s %s; an output never replaces what the run reads", output_label,
             shown ? shown : output,
             hit->label.c_str(), hit->path.c_str());
  return false;
}

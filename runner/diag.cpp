#include "runner/diag.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "console/machine.h"
#include "console/ring.h"
#include "exec/hook_sites.h"
#include "exec/mods_hook.h"
#include "exec/plugin_host.h"
#include "platform/platform.h"

#ifdef KES_DIAGNOSTICS
uint8_t diag_enabled = 1;
#else
uint8_t diag_enabled = 0;
#endif

namespace {

// The mod worker's commit logs beside the UI thread: every use of the
// stream and of the opening state goes through this lock. Recursive because
// opening and stopping write lines of their own. The crash handler writes
// the file descriptor directly and never takes it.
std::recursive_mutex log_mu;
FILE* log_stream = nullptr;
int log_fd = -1;
unsigned open_count = 0;
bool exit_handler_registered = false;
bool exit_recorded = false;
bool stderr_redirected = false;
int saved_stdout = -1, saved_stderr = -1;
PlatCrashValues heartbeat{};

// -1 when no folder would take the file.
int open_log_file(std::string* log_name) {
  int y, mo, d, h, mi, s, ms;
  plat_utc_now(&y, &mo, &d, &h, &mi, &s, &ms);
  char base[128];
  snprintf(base, sizeof base, "kestrune-%04d%02d%02d-%02d%02d%02d-%03d-%lu-%u", y, mo, d, h, mi, s, ms,
           plat_process_id(), open_count);
  std::vector<std::string> folders;
  const char* env = getenv("KESTRUNE_DIAGNOSTICS_DIR");
  if (env && *env) {
    folders.push_back(env);
  } else {
    folders.push_back(plat_executable_dir() + "/diagnostics");
    const char* home = getenv("HOME");
    if (home && *home) {
      std::string share = std::string(home) + "/.local/share/Kestrune";
      plat_make_dir((std::string(home) + "/.local").c_str());
      plat_make_dir((std::string(home) + "/.local/share").c_str());
      plat_make_dir(share.c_str());
      folders.push_back(share + "/diagnostics");
    }
  }
  for (const std::string& folder : folders) {
    if (!plat_make_dir(folder.c_str())) continue;
    std::string name = folder + "/" + base + ".log";
    int fd = -1;
    if (plat_create_exclusive(name.c_str(), &fd) == PLAT_CREATED) {
      *log_name = name;
      return fd;
    }
  }
  return -1;
}

// A terminal loses what is written to it once the window is all a player
// sees: send it to the log instead. Files and pipes are left alone.
void redirect(FILE* stream, int fd, int* saved) {
  *saved = -1;
  if (!plat_is_terminal(fd)) return;
  fflush(stream);
  int dup = plat_dup(fd);
  if (dup < 0) return;
  if (!plat_dup2(log_fd, fd)) {
    plat_close(dup);
    return;
  }
  setvbuf(stream, nullptr, _IONBF, 0);
  *saved = dup;
}

void restore(FILE* stream, int fd, int* saved) {
  if (*saved < 0) return;
  fflush(stream);
  plat_dup2(*saved, fd);
  plat_close(*saved);
  *saved = -1;
}

void at_exit() { diag_stop(); }

}  // namespace

void diag_log(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(log_mu);
  if (!log_stream) return;
  va_list ap;
  va_start(ap, format);
  fputs("[diagnostics] ", log_stream);
  vfprintf(log_stream, format, ap);
  fputc('\n', log_stream);
  fflush(log_stream);
  va_end(ap);
}

void diag_eprintf(const char* format, ...) {
  va_list ap;
  std::lock_guard<std::recursive_mutex> lock(log_mu);
  if (log_stream && !stderr_redirected) {
    va_start(ap, format);
    vfprintf(log_stream, format, ap);
    fflush(log_stream);
    va_end(ap);
  }
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  fflush(stderr);
  va_end(ap);
}

bool diag_verbose = false;

void diag_note(const char* format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (diag_verbose) {
    fputs(line, stdout);
    fflush(stdout);
  }
  size_t n = strlen(line);
  if (n && line[n - 1] == '\n') line[n - 1] = 0;
  diag_log("%s", line);
}

bool diag_log_is_open() {
  std::lock_guard<std::recursive_mutex> lock(log_mu);
  return log_stream != nullptr;
}

void diag_heartbeat(uint64_t frame, uint64_t cycles, uint16_t pc) {
  std::lock_guard<std::recursive_mutex> lock(log_mu);
  if (!log_stream) return;
  heartbeat.frame = frame;
  heartbeat.cycles = cycles;
  heartbeat.pc = pc;
  if (frame == 1 || frame % 300 == 0)
    diag_log("heartbeat frame=%llu cycles=%llu pc=%04X", (unsigned long long)frame, (unsigned long long)cycles, pc);
}

void diag_record_exit(int code) {
  std::lock_guard<std::recursive_mutex> lock(log_mu);
  diag_log("exit code=%d frame=%llu cycles=%llu pc=%04X", code, (unsigned long long)heartbeat.frame,
           (unsigned long long)heartbeat.cycles, unsigned(heartbeat.pc));
  exit_recorded = true;
}

void diag_open_if_enabled() {
  if (diag_enabled) diag_open_session_log();
}

bool diag_open_session_log() {
  std::lock_guard<std::recursive_mutex> lock(log_mu);
  if (log_stream) return true;
  open_count++;
  std::string name;
  int fd = open_log_file(&name);
  if (fd < 0) {
    fprintf(stderr, "[diagnostics] Cannot create a session log (errno=%d)\n", errno);
    return false;
  }
  log_stream = fdopen(fd, "w");
  if (!log_stream) {
    plat_close(fd);
    return false;
  }
  setvbuf(log_stream, nullptr, _IONBF, 0);
  log_fd = fd;
  heartbeat.frame = 0;
  heartbeat.cycles = 0;
  heartbeat.pc = 0;
  exit_recorded = false;
  if (!exit_handler_registered) {
    atexit(at_exit);
    exit_handler_registered = true;
  }
  redirect(stdout, 1, &saved_stdout);
  redirect(stderr, 2, &saved_stderr);
  stderr_redirected = saved_stderr >= 0;
  diag_log("session version=%s revision=%s pointer_bits=%u time=UTC backend=cycle", "development", "unknown",
           unsigned(sizeof(void*) * 8));
  std::string report = name.substr(0, name.size() - 4) + ".crash.txt";
  bool handler = plat_install_crash_handler(log_fd, report.c_str(), &heartbeat);
  diag_log("system pid=%lu crash_handler=%s processors=%u", plat_process_id(), handler ? "ready" : "unavailable",
           plat_processor_count());
  diag_log("executable=%s", (plat_executable_dir() + "/").c_str());
  diag_log("system version=%s", plat_system_version().c_str());
  return true;
}

void diag_stop() {
  std::lock_guard<std::recursive_mutex> lock(log_mu);
  if (!exit_recorded) diag_log("process exit without recorded return code");
  if (!log_stream) return;
  diag_log("diagnostics stopped frame=%llu cycles=%llu pc=%04X", (unsigned long long)heartbeat.frame,
           (unsigned long long)heartbeat.cycles, unsigned(heartbeat.pc));
  plat_remove_crash_handler();
  restore(stdout, 1, &saved_stdout);
  restore(stderr, 2, &saved_stderr);
  stderr_redirected = false;
  fclose(log_stream);
  log_stream = nullptr;
  log_fd = -1;
}

namespace {

void frame_heartbeat() {
  if (!diag_log_is_open()) return;
  HookCpuSnapshot snap;
  hook_cpu_snapshot(&snap);
  diag_heartbeat(frame_counter, cpu_cycles(), snap.pc);
}

void plugin_line(const char* text) { diag_log("%s", text); }

const ModsHook* wrapped_original = nullptr;
ModsHook wrapped_copy;

int wrap_commit(void* user, const char* path) {
  diag_open_if_enabled();
  diag_log("PLAY: committing selected mods and verifying ROM");
  diag_log_enabled_mod_packages();
  const int result = wrapped_original->commit(user, path);
  const char* error = "";
  if (result == 0 && wrapped_original->last_error) {
    const char* text = wrapped_original->last_error(user);
    if (text) error = text;
  }
  diag_log("PLAY commit result=%d%s%s", result, result ? "" : " error=", result ? "" : error);
  return result;
}

int wrap_feature_toggle(void* user, const char* package_id, const char* feature_id, int enabled) {
  const int result = wrapped_original->enable_feature(user, package_id, feature_id, enabled);
  diag_open_if_enabled();
  diag_log("launcher feature package=%s feature=%s enabled=%d result=%d", package_id ? package_id : "",
           feature_id ? feature_id : "", enabled, result);
  return result;
}

// The ids of the package's enabled features, comma-separated.
std::string enabled_features_of(const char* package_id) {
  std::string ids;
  const ModsHook* t = wrapped_original;
  if (!t->feature_count || !t->feature_entry) return ids;
  const int n = t->feature_count(t->user);
  for (int i = 0; i < n; i++) {
    ModFeatureEntry f{};
    if (!t->feature_entry(t->user, i, &f) || !f.enabled) continue;
    f.id[sizeof f.id - 1] = 0;
    f.package_id[sizeof f.package_id - 1] = 0;
    if (strcmp(f.package_id, package_id) != 0) continue;
    if (!ids.empty()) ids += ',';
    ids += f.id;
  }
  return ids;
}

}  // namespace

void diag_install_plugin_hooks() {
  hook_frame_heartbeat = frame_heartbeat;
  hook_diag_open_if_enabled = diag_open_if_enabled;
  hook_diag_line = plugin_line;
}

void diag_log_enabled_mod_packages() {
  const ModsHook* t = wrapped_original;
  if (!diag_log_is_open() || !t || !t->package_count || !t->package_entry) return;
  const int n = t->package_count(t->user);
  for (int i = 0; i < n; i++) {
    ModPackageEntry p{};
    if (!t->package_entry(t->user, i, &p) || !p.enabled) continue;
    // The provider's texts are trusted only up to their fields' ends.
    p.id[sizeof p.id - 1] = 0;
    p.name[sizeof p.name - 1] = 0;
    p.version[sizeof p.version - 1] = 0;
    diag_log("enabled mod package=%s version=%s feature=%s", p.name[0] ? p.name : p.id, p.version,
             enabled_features_of(p.id).c_str());
  }
}

const ModsHook* diag_wrap_mods_hook(const ModsHook* table) {
  if (!table) return nullptr;
  wrapped_original = table;
  wrapped_copy = *table;
  diag_log_enabled_mod_packages();
  if (table->enable_feature) wrapped_copy.enable_feature = wrap_feature_toggle;
  if (table->commit) wrapped_copy.commit = wrap_commit;
  return &wrapped_copy;
}

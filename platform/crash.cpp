// Crash reports on Linux: a signal handler writes a short text report (the
// signal, the faulting address, the diagnostics values and a backtrace from
// the C library) instead of a Windows minidump. Everything on the crash path
// is async-signal-safe: write(2), open(2) and backtrace_symbols_fd.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount];
bool installed = false;
int crash_log_fd = -1;
char report_path[4096];
const PlatCrashValues* crash_values = nullptr;
volatile sig_atomic_t crashing = 0;
char alt_stack[64 * 1024];

// Formats without stdio: hexadecimal and decimal numbers into a buffer.
size_t put_text(char* buf, size_t at, size_t cap, const char* s) {
  while (*s && at + 1 < cap) buf[at++] = *s++;
  return at;
}
size_t put_hex(char* buf, size_t at, size_t cap, uint64_t v, int digits) {
  char tmp[17];
  for (int i = digits - 1; i >= 0; i--, v >>= 4) tmp[i] = "0123456789ABCDEF"[v & 15];
  tmp[digits] = 0;
  return put_text(buf, at, cap, tmp);
}
size_t put_dec(char* buf, size_t at, size_t cap, uint64_t v) {
  char tmp[21];
  int i = 20;
  tmp[i] = 0;
  do tmp[--i] = char('0' + v % 10), v /= 10;
  while (v);
  return put_text(buf, at, cap, tmp + i);
}

void write_all(int fd, const char* data, size_t n) {
  while (n) {
    ssize_t w = write(fd, data, n);
    if (w <= 0) return;
    data += w, n -= size_t(w);
  }
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  if (crashing) _exit(128 + sig);
  crashing = 1;
  char line[512];
  size_t at = 0;
  at = put_text(line, at, sizeof line, "[diagnostics] CRASH signal=");
  at = put_dec(line, at, sizeof line, uint64_t(sig));
  at = put_text(line, at, sizeof line, " address=0x");
  at = put_hex(line, at, sizeof line, uint64_t(uintptr_t(info ? info->si_addr : nullptr)), 16);
  at = put_text(line, at, sizeof line, " thread=");
  at = put_dec(line, at, sizeof line, uint64_t(gettid()));
  at = put_text(line, at, sizeof line, " frame=");
  at = put_dec(line, at, sizeof line, crash_values ? crash_values->frame : 0);
  at = put_text(line, at, sizeof line, " cycles=");
  at = put_dec(line, at, sizeof line, crash_values ? crash_values->cycles : 0);
  at = put_text(line, at, sizeof line, " pc=");
  at = put_hex(line, at, sizeof line, crash_values ? crash_values->pc : 0, 4);
  at = put_text(line, at, sizeof line, "\n");
  if (crash_log_fd >= 0) write_all(crash_log_fd, line, at);

  int fd = report_path[0] ? open(report_path, O_WRONLY | O_CREAT | O_EXCL, 0600) : -1;
  char tail[128];
  size_t t = put_text(tail, 0, sizeof tail, "[diagnostics] crash_report=");
  if (fd >= 0) {
    write_all(fd, line + 14, at - 14);  // the same facts without the log prefix
    write_all(fd, "backtrace:\n", 11);
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
    fsync(fd);
    close(fd);
    t = put_text(tail, t, sizeof tail, "written\n");
  } else {
    t = put_text(tail, t, sizeof tail, "failed\n");
  }
  if (crash_log_fd >= 0) {
    write_all(crash_log_fd, tail, t);
    fsync(crash_log_fd);
  }
  // Let the default action end the process, so the exit status still says
  // which signal it was.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

std::string plat_system_version() {
  struct utsname u;
  if (uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

unsigned plat_processor_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? unsigned(n) : 1;
}

void plat_utc_now(int* year, int* month, int* day, int* hour, int* minute, int* second, int* ms) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  gmtime_r(&ts.tv_sec, &tm);
  *year = tm.tm_year + 1900, *month = tm.tm_mon + 1, *day = tm.tm_mday;
  *hour = tm.tm_hour, *minute = tm.tm_min, *second = tm.tm_sec;
  *ms = int(ts.tv_nsec / 1000000);
}

bool plat_is_terminal(int fd) { return isatty(fd) == 1; }
int plat_dup(int fd) { return dup(fd); }
bool plat_dup2(int from, int to) { return dup2(from, to) >= 0; }
void plat_close(int fd) {
  if (fd >= 0) close(fd);
}

bool plat_install_crash_handler(int log_fd, const char* path, const PlatCrashValues* values) {
  if (installed) return true;
  crash_log_fd = log_fd;
  snprintf(report_path, sizeof report_path, "%s", path ? path : "");
  crash_values = values;
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);  // a stack overflow still gets its report
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &sa, &previous[i]);
  installed = true;
  return true;
}

void plat_remove_crash_handler() {
  if (!installed) return;
  for (int i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &previous[i], nullptr);
  installed = false;
  crash_log_fd = -1;
}

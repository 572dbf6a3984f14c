#include "runner/lockstep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "console/apu.h"
#include "console/ppu.h"
#include "console/ring.h"
#include "console/speed.h"
#include "console/trace.h"
#include "exec/run.h"
#include "fds/fds.h"
#include "runner/state.h"

LockstepStats lockstep_stats;
unsigned lockstep_time_bound = 120;

namespace {

struct Image {
  uint8_t* data = nullptr;
  size_t length = 0;
  ~Image() { free(data); }
};

// The records a save state leaves out but the next frame's outputs depend
// on: the mixer (filters, sample phase) and the bus trace scratch. Also the
// disk's change count: applying a state counts as a change for the disk
// save, but the rewinds here are no change of anyone's disk, and each run
// must start from the count the frame started with, or the two runs differ
// by the extra rewind and the kept machine looks unsaved after every frame.
struct Aside {
  std::vector<uint8_t> mixer;
  BusTraceState bus;
  ExecStats stats;
  uint64_t disk_changes;
};

void put_aside(Aside* a) {
  size_t n = 0;
  const uint8_t* m = apu_mixer_block(&n);
  a->mixer.assign(m, m + n);
  a->bus = bus_trace;
  a->stats = exec_stats;
  a->disk_changes = fds_disk.change_count;
}

void bring_back(const Aside& a) {
  size_t n = 0;
  uint8_t* m = apu_mixer_block(&n);
  memcpy(m, a.mixer.data(), n);
  bus_trace = a.bus;
  exec_stats = a.stats;
  fds_disk.change_count = a.disk_changes;
}

void drain(std::vector<int16_t>* out) {
  int16_t buf[4096];
  int n;
  while ((n = apu_read_samples(buf, 4096)) > 0) out->insert(out->end(), buf, buf + n);
}

// The mid-frame check: the state taken when the frame reaches the checked
// line, before the hook the run keeps (if any) runs.
Image* line_image = nullptr;
void (*line_hook_kept)() = nullptr;
void take_line_state() {
  char err[64];
  if (line_image && !line_image->data) (void)state_build(&line_image->data, &line_image->length, err, sizeof err);
  if (line_hook_kept) line_hook_kept();
}

// Runs one frame from `start` with the fast paths on or off and takes the
// resulting state (and, with `at_line`, the state at the checked line).
bool run_from(const Image& start, const Aside& aside, uint8_t fast, Image* end, std::vector<int16_t>* samples,
              char* msg, size_t msg_size, Image* at_line = nullptr) {
  if (!state_load_memory(start.data, start.length, msg, msg_size)) return false;
  bring_back(aside);
  line_image = at_line;
  speed_fast_paths = fast;
  run_frame();
  speed_fast_paths = 1;
  line_image = nullptr;
  drain(samples);
  return state_build(&end->data, &end->length, msg, msg_size);
}

// Names the first difference: the section, the offset inside it and both bytes.
void describe(unsigned frame, const Image& fast, const Image& ref, char* msg, size_t msg_size) {
  SaveStateSection* a = new SaveStateSection[STATE_MAX_SECTIONS];
  SaveStateSection* b = new SaveStateSection[STATE_MAX_SECTIONS];
  char err[64];
  const int na = state_split_sections(fast.data, fast.length, a, err, sizeof err);
  const int nb = state_split_sections(ref.data, ref.length, b, err, sizeof err);
  snprintf(msg, msg_size, "frame %u: the states differ in length or layout", frame);
  if (na == nb && na >= 0) {
    if (memcmp(fast.data, ref.data, STATE_HEADER_SIZE) != 0)
      snprintf(msg, msg_size, "frame %u: the state headers differ", frame);
    for (int i = 0; i < na; i++) {
      if (a[i].tag != b[i].tag || a[i].length != b[i].length) break;
      if (memcmp(a[i].data, b[i].data, a[i].length) == 0) continue;
      size_t k = 0;
      while (a[i].data[k] == b[i].data[k]) k++;
      char tag[5];
      memcpy(tag, &a[i].tag, 4);
      tag[4] = 0;
      // How far it reaches: the bytes that differ, and for the picture the
      // pixels and the rows they lie on.
      size_t bytes = 0, pixels = 0, rows = 0;
      int first_row = -1, last_row = -1;
      const bool picture = memcmp(tag, "PICI", 4) == 0;
      for (size_t j = k; j < a[i].length; j++) bytes += a[i].data[j] != b[i].data[j];
      for (size_t j = k & ~size_t(1); picture && j + 1 < a[i].length; j += 2) {
        if (a[i].data[j] == b[i].data[j] && a[i].data[j + 1] == b[i].data[j + 1]) continue;
        pixels++;
        const int row = int(j / 2 / 256);
        if (row != last_row) rows++;
        if (first_row < 0) first_row = row;
        last_row = row;
      }
      int n = snprintf(msg, msg_size, "frame %u: section \"%s\" differs at byte %zu: fast %02X, reference %02X",
                       frame, tag, k, a[i].data[k], b[i].data[k]);
      if (n > 0 && size_t(n) < msg_size) {
        if (picture)
          snprintf(msg + n, msg_size - size_t(n), " (%zu pixels on %zu rows, %d-%d)", pixels, rows, first_row,
                   last_row);
        else
          snprintf(msg + n, msg_size - size_t(n), " (%zu bytes differ)", bytes);
      }
      break;
    }
  }
  delete[] a;
  delete[] b;
}

// Every frame builds three whole-machine images and frees them again. With
// the allocator's defaults the freed top of the heap goes back to the
// system after each frame and is faulted in afresh by the next one, which
// cost a third of a lock-step run's CPU time; the room is kept instead (a
// few megabytes) and the image buffers never take pages of their own.
void keep_heap_room() {
#if defined(__GLIBC__)
  static bool kept = false;
  if (kept) return;
  kept = true;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
#endif
}

// The watchdog's line, written ahead so that the signal handler only writes.
char bound_line[96];
size_t bound_line_length = 0;

void past_bound(int) {
  ssize_t ignored = write(2, bound_line, bound_line_length);
  (void)ignored;
  _exit(1);
}

struct Watchdog {
  explicit Watchdog(unsigned frame) {
    if (!lockstep_time_bound) return;
    const int n = snprintf(bound_line, sizeof bound_line, "lockstep: frame %u ran past %u s\n", frame,
                           lockstep_time_bound);
    bound_line_length = n > 0 ? size_t(n) : 0;
    signal(SIGALRM, past_bound);
    alarm(lockstep_time_bound);
  }
  ~Watchdog() {
    if (lockstep_time_bound) alarm(0);
  }
};

}  // namespace

bool lockstep_run_frame(std::vector<int16_t>* samples, char* msg, size_t msg_size) {
  return lockstep_run_frame_checked(-1, samples, msg, msg_size);
}

bool lockstep_run_frame_checked(int check_line, std::vector<int16_t>* samples, char* msg, size_t msg_size) {
  keep_heap_room();
  const unsigned frame = frame_counter;
  const Watchdog watchdog(frame);
  const bool checked = check_line >= 0 && check_line < 262 && ppu_hook_line == 0xFFFF;
  std::vector<int16_t> before;
  drain(&before);
  samples->insert(samples->end(), before.begin(), before.end());
  Image start, fast, ref;
  if (!state_build(&start.data, &start.length, msg, msg_size)) return false;
  Aside aside;
  put_aside(&aside);
  // The fast run leaves no trace text or mid-frame hook output: only the
  // run that the machine keeps writes them.
  FILE* trace_out = trace_file;
  void (*line_hook)() = frame_line_hook;
  trace_file = nullptr;
  frame_line_hook = nullptr;
  std::vector<int16_t> fast_samples, ref_samples;
  Image fast_line, ref_line;
  if (checked) {
    ppu_hook_line = uint16_t(check_line);
    frame_line_hook = take_line_state;
    line_hook_kept = nullptr;
  }
  const bool fast_ok = run_from(start, aside, 1, &fast, &fast_samples, msg, msg_size, checked ? &fast_line : nullptr);
  trace_file = trace_out;
  frame_line_hook = checked ? take_line_state : line_hook;
  line_hook_kept = line_hook;
  const bool ref_ok = fast_ok && run_from(start, aside, 0, &ref, &ref_samples, msg, msg_size, checked ? &ref_line : nullptr);
  if (checked) {
    ppu_hook_line = 0xFFFF;
    frame_line_hook = line_hook;
  }
  line_hook_kept = nullptr;
  if (!ref_ok) return false;
  samples->insert(samples->end(), ref_samples.begin(), ref_samples.end());
  if (checked && (fast_line.length != ref_line.length ||
                  (fast_line.length && memcmp(fast_line.data, ref_line.data, fast_line.length) != 0))) {
    describe(frame, fast_line, ref_line, msg, msg_size);
    char where[300];
    snprintf(where, sizeof where, "line %d of %s", check_line, msg);
    snprintf(msg, msg_size, "%s", where);
    return false;
  }
  if (fast.length != ref.length || memcmp(fast.data, ref.data, fast.length) != 0) {
    describe(frame, fast, ref, msg, msg_size);
    return false;
  }
  if (fast_samples != ref_samples) {
    size_t k = 0;
    while (k < fast_samples.size() && k < ref_samples.size() && fast_samples[k] == ref_samples[k]) k++;
    snprintf(msg, msg_size, "frame %u: audio sample %zu differs (fast run %zu samples, reference %zu)",
             frame, k, fast_samples.size(), ref_samples.size());
    return false;
  }
  lockstep_stats.frames += 1;
  lockstep_stats.samples += ref_samples.size();
  return true;
}

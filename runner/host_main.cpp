#include "runner/host.h"

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/apu.h"
#include "console/boards/datach.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ring.h"
#include "console/trace.h"
#include "console/trace_dump.h"
#include "exec/capture_log.h"
#include "exec/miss_log.h"
#include "exec/ramview.h"
#include "exec/native.h"
#include "exec/plugin_host.h"
#include "exec/run.h"
#include "platform/platform.h"
#include "fds/fds.h"
#include "fds/fds_saves.h"
#include "fds/fds_sound.h"
#include "fds/fds_front.h"
#include "fds/fds_hle.h"
#include "runner/build_rom.h"
#include "runner/disk_road.h"
#include "runner/harness.h"
#include "runner/image_check.h"
#include "runner/options.h"
#include "runner/png.h"
#include "runner/saves.h"
#include "runner/schedule.h"
#include "runner/lockstep.h"
#include "runner/state.h"
#include "exec/hook_sites.h"
#include "runner/diag.h"
#include "runner/present.h"
#include "runner/run_outputs.h"

namespace {

void put_u32(FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  fwrite(b, 1, 4, f);
}

void put_u16(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  fwrite(b, 1, 2, f);
}

std::string numbered_name(const char* path, long frame) {
  char buf[1024];
  host_numbered_name(path, frame, buf, sizeof buf);
  return buf;
}

// The one line every output that cannot be written gets, with the system's
// reason after it.
void say_cannot_write(const char* path, const char* reason) { fprintf(stderr, "cannot write %s: %s\n", path, reason); }

// The reason of a failed call that set errno; a failure that left none is
// told as an I/O error rather than as no reason at all.
const char* reason_of(int err) { return strerror(err ? err : EIO); }

// Opens a stream output (beside its target until the run ends well); on
// failure says so with the reason.
FILE* open_output(const char* path, PlatStreamOut* s) {
  char reason[256];
  if (!plat_stream_open(path, s, reason, sizeof reason)) say_cannot_write(path, reason);
  return s->file;
}

// Puts a stream output in place and says whether every byte reached the
// file: a write that failed after the open (a full disk, /dev/full, the
// file-size limit) is an error like a refused open, reported once with the
// same line, and the old file stays.
bool close_output(PlatStreamOut* s, const char* path) {
  char reason[256];
  if (plat_stream_commit(s, reason, sizeof reason)) return true;
  say_cannot_write(path, reason);
  return false;
}

// The run's stream outputs. Whatever has not been put in place when the run
// leaves (a refusal, a failed save state, a broken stream) is let go: its
// temporary goes and the old file stays.
struct RunStreams {
  PlatStreamOut hash, trace, frame_log, wav;
  RunStreams() = default;
  RunStreams(const RunStreams&) = delete;
  RunStreams& operator=(const RunStreams&) = delete;
  ~RunStreams() {
    for (PlatStreamOut* s : {&hash, &trace, &frame_log, &wav}) plat_stream_abandon(s);
  }
};

// Whether a stream output's writes of this frame failed (a pipe whose
// reader has gone, a full disk); said at once with the reason the failing
// write left in errno, which the caller cleared before those writes.
bool stream_failed(FILE* f, const char* path) {
  if (!f || !ferror(f)) return false;
  int err = errno;
  // The failing write is tried once more for a reason it did not leave.
  if (!err && fflush(f) != 0) err = errno;
  say_cannot_write(path, reason_of(err));
  return true;
}

// A text dump made whole in memory and written through the atomic writer,
// so no empty or half-written file stands at the path before or after.
bool write_dump(const char* path, void (*dump)(FILE*)) {
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  if (!f) {
    say_cannot_write(path, reason_of(errno));
    return false;
  }
  dump(f);
  if (fclose(f) != 0) {
    free(text);
    say_cannot_write(path, reason_of(ENOMEM));
    return false;
  }
  char reason[256];
  const bool ok = plat_write_file_to(path, text, length, PLAT_WRITE_ANY_TARGET, reason, sizeof reason) == PLAT_WRITE_OK;
  free(text);
  if (!ok) say_cannot_write(path, reason);
  return ok;
}

bool write_picture(const char* path, const uint32_t* pixels, int width, int height) {
  if (!host_output_allowed("--screenshot", path)) return false;
  char reason[256];
  if (png_write_to(path, pixels, width, height, PLAT_WRITE_ANY_TARGET, reason, sizeof reason) == PLAT_WRITE_OK)
    return true;
  say_cannot_write(path, reason);
  return false;
}

// The run continues at a loaded state's frame: one that would end there or
// before, and an output asked for after an earlier frame, would do nothing
// while the run reported success.
bool frames_follow_state(const HostOptions& o, long t) {
  if (!o.acccoin && o.frames <= t) {
    fprintf(stderr, "--frames %ld: the run ends before frame %ld, where --load-state %s continues\n", o.frames, t,
            o.load_state);
    return false;
  }
  struct Due {
    std::string what;  // the option as given
    long frame;
    bool asked;
  };
  std::vector<Due> due = {{"--state-frame " + std::to_string(o.state_frame), o.state_frame, o.state_out != nullptr},
                          {"--mem-frame " + std::to_string(o.mem_frame), o.mem_frame, o.mem_out != nullptr},
                          {"--trace-frame " + std::to_string(o.trace_frame), o.trace_frame, o.trace_out != nullptr}};
  for (const StateSaveRequest& r : o.save_states)
    due.push_back({"--save-state " + std::to_string(r.frame) + ":" + r.path, long(r.frame), true});
  for (const Due& d : due) {
    if (!d.asked || d.frame >= t) continue;
    fprintf(stderr, "%s is never reached: --load-state %s continues at frame %ld\n", d.what.c_str(), o.load_state, t);
    return false;
  }
  return true;
}

bool in_range(const FrameRange& r, long t) { return t >= r.first && (r.last < 0 || t <= r.last); }

// The time handed to the status box: t x 1000 / 60.0988 ms, whatever the region.
uint64_t frame_ms(long t) { return uint64_t(double(t) * 1000.0 / 60.0988); }

double share(uint64_t part, uint64_t whole) { return whole ? double(part) * 100.0 / double(whole) : 0.0; }

FILE* frame_log_file = nullptr;
FrameRange frame_log_range;
long frame_log_t = 0;

void host_frame_log_hook() {
  if (frame_log_file && in_range(frame_log_range, frame_log_t)) host_write_frame_record(frame_log_file, uint32_t(frame_log_t));
}

int run_headless(const HostOptions& o, const char* cart_save, const char* datach_save) {
  RunStreams streams;
  FILE* hash_file = nullptr;
  FILE* trace_out = nullptr;
  FILE* wav = nullptr;
  uint32_t wav_samples = 0;
  const int rate = hook_audio_rate(48000);
  // A schedule that cannot be read refuses the run before any output exists.
  InputSchedule input;
  if (o.input_path && !host_read_input_schedule(o.input_path, &input)) return 2;
  // Every output that was asked for must be writable before the first frame
  // runs: a run whose results cannot be kept is refused, not run for nothing.
  // Asked without creating anything: each file is made when its picture or
  // dump is, so a run cut short leaves no empty file behind.
  for (const char* path : {o.state_out, o.mem_out, o.screenshot, o.present_out}) {
    if (!path) continue;
    char reason[256];
    if (!plat_check_write(path, reason, sizeof reason)) {
      say_cannot_write(path, reason);
      return 2;
    }
  }
  // The two logs merge their old file before they replace it: one that
  // cannot be read (a device, a FIFO, a folder, a file past the cap) is
  // refused now, not after the run.
  const std::pair<const char*, uint64_t> logs[] = {{o.capture_log, CAPTURE_LOG_SIZE_MAX},
                                                   {o.miss_log, MISS_LOG_SIZE_MAX}};
  for (const auto& log : logs) {
    if (!log.first) continue;
    char msg[600];
    const PlatReadResult r = plat_check_read(log.first, log.second, msg, sizeof msg);
    if (r != PLAT_READ_OK && r != PLAT_READ_MISSING) {
      fprintf(stderr, "%s\n", msg);
      return 2;
    }
  }
  if (o.hash_out) {
    hash_file = open_output(o.hash_out, &streams.hash);
    if (!hash_file) return 2;
    trace_enabled = 1;
  }
  if (o.trace_out && o.trace_frame >= 0) {
    trace_out = open_output(o.trace_out, &streams.trace);
    if (!trace_out) return 2;
    trace_enabled = 1;
  }
  // The log stays off when its tables cannot be allocated; the file is then
  // refused at the end.
  if (o.capture_log) capture_enable();
  if (o.miss_log && !miss_log_enable()) {
    fprintf(stderr, "cannot allocate the miss log\n");
    return 2;
  }
  if (o.frame_log) {
    frame_log_file = open_output(o.frame_log, &streams.frame_log);
    if (!frame_log_file) return 2;
    fwrite("CYCFRAME", 1, 8, frame_log_file);
    put_u32(frame_log_file, 2);
    frame_log_range = o.frame_log_frames;
    if (!o.frame_log_frames.given) frame_log_range = FrameRange{};
    if (o.frame_log_mesen) {
      frame_line_hook = host_frame_log_hook;
      ppu_hook_line = 240;
    }
  }
  if (o.wav_out) {
    if (!apu_set_output_rate(rate)) {
      fprintf(stderr, "%s has no audio output\n", cpu_program_name());
    } else if ((wav = open_output(o.wav_out, &streams.wav)) == nullptr) {
      return 2;
    } else {
      errno = 0;
      host_write_wav_header(wav, rate, 0);
      // The header is pushed out at once (the seek after it): a file that
      // takes no byte is told now.
      if (stream_failed(wav, o.wav_out)) return 2;
      bool chosen = o.console_stage == 1 || o.console_stage == 2 || (o.console_stage < 0 && native_console != 0);
      printf("audio: %d Hz, %s output stage%s\n", rate, apu_output_stage_name(apu_output_stage()),
             chosen ? "" : " (the board's default)");
    }
  }
  // The AccuracyCoin harnesses read the test ROM's own tables from PRG ROM.
  AccuracyCoinDriver acccoin;
  host_acccoin_reset(&acccoin);
  SpamHarness spam{};
  const bool spamming = o.spam_page >= 0;
  if (spamming)
    host_spam_init(&spam, cart.prg, cart.prg_size, uint32_t(o.spam_page), uint32_t(o.spam_row), o.spam_seed,
                   !o.spam_no_dpad);
  // A ROM that never starts its suite must not hang an --acccoin run.
  const long acccoin_limit = o.frames_given ? o.frames : ACCCOIN_DEFAULT_FRAME_LIMIT;
  long t = 0;
  if (o.load_state) {
    char err[256];
    if (!state_load_file(o.load_state, err, sizeof err)) {
      fprintf(stderr, "--load-state %s: %s\n", o.load_state, err);
      return 2;
    }
    t = fds_host_loaded_frame() >= 0 ? long(fds_host_loaded_frame()) : long(frame_counter);
    if (!frames_follow_state(o, t)) return 2;
    fds_skip_disk_events_before(t);
    hook_after_state_load();
    printf("state: loaded %s, continuing at frame %ld\n", o.load_state, t);
  }
  const long first_frame = t;
  ZapperSchedule zsched;
  if (o.zapper_input) {
    ZapperState zs;
    cpu_get_zapper_state(&zs);
    if (zs.port == 0) {
      fprintf(stderr, "--zapper-input needs a Zapper port\n");
      return 2;
    }
    if (!host_read_zapper_schedule(o.zapper_input, &zsched)) return 2;
    // A loaded state already holds the aim of the frames before it.
    while (zsched.read_pos < zsched.steps.size() && zsched.steps[zsched.read_pos].frame < t) zsched.read_pos++;
  }
  if (o.extra_scanlines >= 0 && !ppu_set_extra_scanlines(o.extra_scanlines)) {
    fprintf(stderr, "--extra-scanlines requires an MMC1 or MMC3 cartridge\n");
    return 2;
  }
  double start = host_seconds_now();
  double deadline = start;
  long load_frames = 0;
  double load_seconds = 0;
  std::vector<int16_t> samples(4096);
  std::vector<int16_t> lockstep_samples;
  bool state_save_failed = false;
  bool stream_broken = false;  // a stream output stopped taking bytes: the run ends there
  int output_rc = 0;  // a dump during the run that could not be written
  for (;; t++) {
    if (o.acccoin ? (acccoin.done || t >= acccoin_limit) : t >= o.frames) break;
    if (o.barcode && t == o.barcode_frame) cart_scan_barcode(o.barcode, o.barcode_module_cycles);
    while (input.read_pos < input.steps.size() && input.steps[input.read_pos].frame <= t) {
      const InputStep& s = input.steps[input.read_pos++];
      if (s.reset) {
        // A reset before a loaded state's frame is already in that state.
        if (s.frame >= first_frame) cpu_press_reset();
      } else {
        input.pads[s.pad & 3] = s.buttons;
      }
    }
    if (spamming) {
      apu_set_controller(0, host_spam_frame(&spam, cpu_ram(), stdout));
    } else if (o.acccoin) {
      apu_set_controller(0, host_acccoin_drive(&acccoin, cpu_ram()));
    } else {
      hook_note_pad_bytes(input.pads, 4);
      uint8_t pads[2] = {input.pads[0], input.pads[1]};
      hook_filter_pads(pads);
      apu_set_controller(0, pads[0]);
      apu_set_controller(1, pads[1]);
    }
    trace_file = (trace_out && t == o.trace_frame) ? trace_out : nullptr;
    while (zsched.read_pos < zsched.steps.size() && zsched.steps[zsched.read_pos].frame <= t) {
      const ZapperStep& z = zsched.steps[zsched.read_pos++];
      cpu_set_zapper_aim(z.x, z.y, z.trigger != 0);
    }
    if (fds_disk_event_count()) fds_run_disk_events(t);
    if (fds_active()) fds_disk_tick(fds_frame_ms(t), t);
    frame_log_t = t;
    const double frame_start = host_seconds_now();
    errno = 0;  // what a failed write of the trace or the frame log leaves here is its reason
    hook_frame_begin();
    if (o.lockstep) {
      char msg[256];
      if (!lockstep_run_frame(&lockstep_samples, msg, sizeof msg)) {
        fprintf(stderr, "lockstep: %s\n", msg);
        return 1;
      }
    } else {
      run_frame();
    }
    hook_frame_end();
    if (stream_failed(trace_out, o.trace_out) || (o.frame_log_mesen && stream_failed(frame_log_file, o.frame_log))) {
      stream_broken = true;
      break;
    }
    if (fds_active()) host_disk_frame_end(t + 1);
    // A disk load running with fast-load on is not paced; its time is
    // counted either way for the closing line.
    const bool loading = fds_active() && fds_hle_loading();
    const bool fast_load = fds_active() && fds_hle.fast_load;
    if (loading) {
      load_frames++;
      if (!o.realtime || fast_load) load_seconds += host_seconds_now() - frame_start;
    }
    if (o.realtime && fast_load && loading) {
      deadline = host_seconds_now();
    } else if (o.realtime) {
      deadline += cpu_frame_seconds();
      for (;;) {
        double remaining = deadline - host_seconds_now();
        if (remaining <= 0) break;
        if (remaining > 0.002) std::this_thread::sleep_for(std::chrono::milliseconds(long((remaining - 0.001) * 1000)));
      }
      if (loading) load_seconds += host_seconds_now() - frame_start;
    }
    errno = 0;
    if (frame_log_file && !o.frame_log_mesen && in_range(frame_log_range, t))
      host_write_frame_record(frame_log_file, uint32_t(t));
    stream_broken = stream_failed(frame_log_file, o.frame_log);
    errno = 0;
    if (hash_file) {
      CpuSnapshot snap;
      trace_cpu_snapshot(&snap);
      fprintf(hash_file,
              "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
              "hw=%016llX\n",
              t, (unsigned long long)trace_hash, (unsigned long long)trace_hash_memory(), snap.pc, snap.a, snap.x,
              snap.y, snap.s, snap.p, snap.nmi_pending, snap.irq_pending, (unsigned long long)cpu_cycles(),
              (unsigned long long)trace_hash_hw_state());
    }
    stream_broken = stream_failed(hash_file, o.hash_out) || stream_broken;
    errno = 0;
    if (wav && o.lockstep) {
      hook_audio_samples(lockstep_samples.data(), int(lockstep_samples.size()));
      fwrite(lockstep_samples.data(), sizeof(int16_t), lockstep_samples.size(), wav);
      wav_samples += uint32_t(lockstep_samples.size());
    }
    lockstep_samples.clear();
    if (wav) {
      size_t n;
      while ((n = apu_read_samples(samples.data(), samples.size())) > 0) {
        hook_audio_samples(samples.data(), int(n));
        fwrite(samples.data(), sizeof(int16_t), n, wav);
        wav_samples += uint32_t(n);
      }
    }
    stream_broken = stream_failed(wav, o.wav_out) || stream_broken;
    // What the run would go on writing could not be kept: it ends here.
    if (stream_broken) break;
    if (o.state_out && t == o.state_frame && !write_dump(o.state_out, trace_dump_hw_state)) output_rc = 2;
    if (o.screenshot && o.shot_every > 0 && t % o.shot_every == 0 &&
        !write_picture(numbered_name(o.screenshot, t).c_str(), ppu_frame_rgb(), 256, 240))
      output_rc = 2;
    if (o.present_out && o.present_every > 0 && t % o.present_every == 0 &&
        !host_write_presentation_capture(o.present_out, t, frame_ms(t + 1), true))
      output_rc = 2;
    if (o.mem_out && t == o.mem_frame && !write_dump(o.mem_out, trace_dump_memory)) output_rc = 2;
    for (const StateSaveRequest& req : o.save_states) {
      if (req.frame != t) continue;
      char err[256];
      if (!state_save_file(req.path.c_str(), err, sizeof err)) {
        fprintf(stderr, "--save-state %s: %s\n", req.path.c_str(), err);
        state_save_failed = true;
        break;
      }
      printf("state: saved %s after frame %ld\n", req.path.c_str(), t);
    }
    if (state_save_failed) break;
  }
  trace_file = nullptr;
  if (state_save_failed || stream_broken) {
    // The run stops, but the disk and battery memory of the frames it ran is
    // kept. The streams are let go without another word (what failed has
    // been told), and any old files they were to replace stay.
    frame_log_file = nullptr;
    if (fds_active()) host_disk_finish_headless();
    save_store_region(cart_save, 0);
    save_store_region(datach_save, 1);
    return 2;
  }
  if (spamming)
    printf("spam: %u results, %u passed, %u failed\n", spam.results, spam.passed, spam.results - spam.passed);
  uint64_t cycles = cpu_cycles();
  // The generic program holds no translated code: "native" would promise what
  // it cannot do, so its line says how the cycles really ran.
  const bool no_native_code = native_game_name == nullptr;
  const char* mode = !native_enabled ? "interp-only" : no_native_code ? "interpreted" : "native";
  printf("mode=%s frames=%ld cycles=%llu native_cycles=%llu (%.1f%%)%s\n", mode, t,
         (unsigned long long)cycles, (unsigned long long)exec_stats.native_cycles,
         share(exec_stats.native_cycles, cycles), acccoin.timed_out ? " TIMEOUT" : "");
  if (cycles && (ramview_usable_count() || ram_view_stats.view_cycles)) {
    const uint64_t rom = exec_stats.native_cycles - ram_view_stats.view_cycles;
    printf("  native: ROM %llu (%.1f%%)  RAM views %llu (%.1f%%)\n", (unsigned long long)rom, share(rom, cycles),
           (unsigned long long)ram_view_stats.view_cycles, share(ram_view_stats.view_cycles, cycles));
  }
  if (o.lockstep)
    printf("lockstep: %llu frames and %llu samples identical on both models\n",
           (unsigned long long)lockstep_stats.frames, (unsigned long long)lockstep_stats.samples);
  if (native_enabled && cycles && no_native_code) {
    printf("  interpreted: all of it; this program has no native code. A game build of the cartridge "
           "(-DKESTRUNE_GAME_ROM) translates it, and a miss log (--interp-only --miss-log FILE) widens that\n");
  } else if (native_enabled && cycles && exec_stats.native_cycles != cycles) {
    printf("  interpreted: ROM %llu (%.1f%%, a miss log or game.toml seeds translate it)  RAM %llu (%.1f%%, CPU RAM "
           "code no view covers: --capture-log)",
           (unsigned long long)exec_stats.interp_rom_cycles, share(exec_stats.interp_rom_cycles, cycles),
           (unsigned long long)exec_stats.interp_ram_cycles, share(exec_stats.interp_ram_cycles, cycles));
    if (exec_stats.interp_high_cycles && fds_active())
      printf("  PRG RAM %llu (%.1f%%, disk code no view covers: --capture-log)",
             (unsigned long long)exec_stats.interp_high_cycles, share(exec_stats.interp_high_cycles, cycles));
    else if (exec_stats.interp_high_cycles)
      printf("  $6000+ %llu (%.1f%%, cartridge RAM, or ROM below $8000)", (unsigned long long)exec_stats.interp_high_cycles,
             share(exec_stats.interp_high_cycles, cycles));
    if (exec_stats.interp_io_cycles)
      printf("  $2000-$5FFF %llu (%.1f%%)", (unsigned long long)exec_stats.interp_io_cycles,
             share(exec_stats.interp_io_cycles, cycles));
    printf("\n");
  }
  if (native_view_count) {
    const RamViewStats& v = ram_view_stats;
    printf("  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, %llu invalidated by "
           "stores, %llu block exits after code stores, %llu RAM instructions interpreted\n",
           native_view_count, ramview_usable_count(), (unsigned long long)v.entries, (unsigned long long)v.validated,
           (unsigned long long)v.rejected, (unsigned long long)v.invalidated_by_stores,
           (unsigned long long)v.block_exits_after_code_stores, (unsigned long long)v.ram_insns_interpreted);
  }
  hook_print_stats(stdout);
  if (o.present_out) {
    static const char* const mode_names[] = {"stock", "16:9", "21:9", "32:9", "fit"};
    const int mode = present_get_mode();
    uint64_t counts[3];
    present_get_stats(counts);
    printf("present: width %d (%s), %llu composed, %llu pillarboxed, %llu native\n", present_get_width(),
           mode >= 0 && mode <= 4 ? mode_names[mode] : "?", (unsigned long long)counts[0],
           (unsigned long long)counts[1], (unsigned long long)counts[2]);
  }
  // From here on a failure still lets the other end steps run (the WAV
  // header, the saves): it only decides the exit code.
  int rc = output_rc;
  if (o.ring_out) {
    PlatStreamOut ring;
    if (FILE* f = open_output(o.ring_out, &ring)) {
      long first = o.ring_frames.given ? o.ring_frames.first : 0;
      long last = o.ring_frames.given && o.ring_frames.last >= 0 ? o.ring_frames.last : -1;
      ring_dump(f, uint32_t(first), last < 0 ? 0xFFFFFFFFu : uint32_t(last));
      if (!close_output(&ring, o.ring_out)) rc = 2;
    } else {
      rc = 2;
    }
  }
  if (frame_log_file) {
    if (!close_output(&streams.frame_log, o.frame_log)) rc = 2;
    frame_log_file = nullptr;
  }
  char reason[256];
  if (o.miss_log && !capture_write_miss_log(o.miss_log, native_game_name, reason, sizeof reason)) {
    if (reason[0]) say_cannot_write(o.miss_log, reason);
    else fprintf(stderr, "cannot write %s\n", o.miss_log);
    rc = 2;
  }
  if (o.capture_log) {
    int32_t variants = capture_write_log(o.capture_log, native_game_name, reason, sizeof reason);
    if (variants < 0) {
      if (reason[0]) say_cannot_write(o.capture_log, reason);
      else fprintf(stderr, "cannot write %s\n", o.capture_log);
      rc = 2;
    } else {
      printf("capture-log: %llu RAM instructions ran with no view this run; %ld instruction variants -> %s\n",
             (unsigned long long)ram_view_stats.ram_insns_interpreted, long(variants), o.capture_log);
    }
  }
  if (o.ram_view_list) {
    PlatStreamOut list;
    if (FILE* f = open_output(o.ram_view_list, &list)) {
      ramview_write_list(f);
      if (!close_output(&list, o.ram_view_list)) rc = 2;
    } else {
      rc = 2;
    }
  }
  if (wav) {
    fseek(wav, 0, SEEK_SET);
    host_write_wav_header(wav, rate, wav_samples);
    if (!close_output(&streams.wav, o.wav_out)) rc = 2;
  }
  if (hash_file && !close_output(&streams.hash, o.hash_out)) rc = 2;
  if (trace_out && !close_output(&streams.trace, o.trace_out)) rc = 2;
  if (o.screenshot && !write_picture(o.screenshot, ppu_frame_rgb(), 256, 240)) rc = 2;
  if (o.present_out && !host_write_presentation_capture(o.present_out, t - 1, frame_ms(t), false)) rc = 2;
  if (fds_active()) {
    if (!host_disk_finish_headless()) rc = 2;
    host_disk_print_hle_line(load_frames, load_seconds, o.realtime, host_seconds_now() - start);
  }
  // Each save is attempted on its own: one failure must not cost the other.
  bool cart_saved = save_store_region(cart_save, 0);
  bool datach_saved = save_store_region(datach_save, 1);
  if (!cart_saved || !datach_saved) rc = 2;
  if (rc) return rc;
  if (o.acccoin) {
    AccuracyCoinTally tally;
    host_acccoin_report(&tally, cart.prg, cart.prg_size, cpu_ram(), stdout, false);
    return (tally.failed || tally.not_run) ? 1 : 0;
  }
  return 0;
}

// A game program given another image. The player reads only what to do:
// which game this program plays and which program plays the others. Why
// the check refused the image is a developer's matter (a translation made
// from another dump), said with --verbose.
void refuse_other_image(const HostOptions& o, const char* detail, char* reason, size_t reason_size) {
  if (o.verbose) diag_eprintf("%s\n", detail);
  snprintf(reason, reason_size, "%s", host_other_image_line(o.image_path).c_str());
  diag_eprintf("%s\n", reason);
}

// Whether a game program may run an image with this header (a disk image
// has the disk system's own): any other board, size or layout is another
// game, refused before anything is loaded. The right cartridge run in the
// other region is told the option that fits it.
bool build_takes_header(const HostOptions& o, const CartHeader& header, char* reason, size_t reason_size) {
  const bool pal = o.region == 1;
  if (cart_header_matches_build(&header, native_meta_hash, pal)) return true;
  char region[160];
  if (!cart_header_region_ok(&header, pal, region, sizeof region) &&
      cart_header_matches_build(&header, native_meta_hash, !pal)) {
    snprintf(reason, reason_size, "%s: %s", o.image_path, region);
    diag_eprintf("%s\n", reason);
    return false;
  }
  refuse_other_image(o, "Cartridge metadata differs from the compiled program; regenerate native code.", reason,
                     reason_size);
  return false;
}

// The line that ends a run of a game program that found no cartridge.
std::string no_build_rom_message(const char* program, const std::string& looked) {
  const char* name = native_default_rom && *native_default_rom ? host_path_file_name(native_default_rom) : "game.nes";
  return std::string("no ") + (native_bios_crc ? "disk image" : "cartridge") + " found for this program: looked for " +
         looked + "; give its path (" + program + " /path/to/" + name + "), or copy it beside the program";
}

// Reads, checks and loads the image at o.image_path, and for a game
// program checks it is the cartridge the program was made from. 0 when the
// machine holds it; a refusal already told (the disk road's, with its own
// box) gives the exit code; any other refusal is told on standard error,
// gives -1 and leaves in `reason` the line a player is shown.
int load_selected_image(const HostOptions& o, const char* program, const char* config_bios, CartHeader* header,
                        bool* disk, char* reason, size_t reason_size) {
  diag_log("reading selected ROM");
  // The launcher asked the same check before it offered PLAY.
  HostImage image;
  const bool have_image = host_check_image(o.image_path, &image, reason, reason_size, stderr);
  *header = image.header;
  *disk = have_image && image.disk;
  // From here on nothing the run writes may land on the image (a file the
  // player chose again after a refusal stays listed too: no harm).
  if (have_image) host_register_inputs(o, *disk);
  // A game program looks at the header before anything is loaded: another
  // board (one this build lacks included), or a disk image for a cartridge
  // game, is another game.
  if (native_game_name && (image.has_header || *disk) &&
      !build_takes_header(o, *disk ? host_disk_header() : image.header, reason, reason_size))
    return -1;
  if (*disk) {
    int refused = host_disk_start(o, image.bytes, image.qd, config_bios, header);
    if (refused) return refused;
  } else if (!have_image || !cart_load_rom_msg(image.bytes.data(), image.bytes.size(), reason, reason_size)) {
    // One line: the reason when it is known, else the general line. A
    // header's own fault names the file, and a board this build lacks says
    // where the boards it has are listed.
    if (!reason[0]) snprintf(reason, reason_size, "cannot load selected ROM (invalid or unsupported cartridge)");
    if (image.has_header && !cart_board_supported(image.header.mapper))
      diag_eprintf("%s: %s; %s --boards lists the boards it plays\n", o.image_path, reason, program);
    else if (image.has_header)
      diag_eprintf("%s: %s\n", o.image_path, reason);
    else
      diag_eprintf("%s\n", reason);
    return -1;
  }
  if (cart_vrc7_core_failed()) {
    fprintf(stderr, "Unable to allocate VRC7 sound core\n");
    return 1;
  }
  if (header->junk_ignored)
    printf("iNES header bytes 7-15 hold leftover text (bytes 12-15 are not zero): ignored\n");
  run_flags.native_blocked = 0;
  // The same board and sizes may still hold another program.
  if (native_game_name && cart_prg_hash() != native_prg_hash) {
    char detail[256];
    snprintf(detail, sizeof detail, "PRG ROM does not match the ROM '%s' was recompiled from (hash %08X, expected %08X).",
             native_game_name, cart_prg_hash(), native_prg_hash);
    refuse_other_image(o, detail, reason, reason_size);
    return -1;
  }
  return 0;
}

// A window run whose image did not start: the launcher again, with the
// reason, when it opened in this start-up; else the reason in a box. The
// launcher's answer: 0 play (o.image_path replaced), 1 quit, 2 failure.
int relaunch_with(HostOptions& o, const char* reason, const char** config_bios) {
  const HostWindowRoad& w = host_window_road;
  uint16_t fds_features = 0xFFFF;
  int r = w.relaunch ? w.relaunch(reason, &o.image_path, &fds_features, config_bios) : -1;
  if (r < 0) {
    host_error_box("Cannot start game", reason);
    return 2;
  }
  if (r == 0) {
    o.hle_settings_auto_swap = int8_t(fds_features & 0xFF);
    o.hle_settings_fast_load = int8_t(fds_features >> 8);
  }
  return r;
}

}  // namespace

HostWindowRoad host_window_road;

bool host_error_box(const char* title, const char* text) {
  return host_window_road.error_box && host_window_road.error_box(title, text);
}

double host_seconds_now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

void host_write_wav_header(FILE* f, int rate, uint32_t samples) {
  fwrite("RIFF", 1, 4, f);
  put_u32(f, 36 + 2 * samples);
  fwrite("WAVEfmt ", 1, 8, f);
  put_u32(f, 16);
  put_u16(f, 1);
  put_u16(f, 1);
  put_u32(f, uint32_t(rate));
  put_u32(f, uint32_t(rate) * 2);
  put_u16(f, 2);
  put_u16(f, 16);
  fwrite("data", 1, 4, f);
  put_u32(f, 2 * samples);
  fseek(f, 0, SEEK_END);
}

void host_write_frame_record(FILE* f, uint32_t frame) {
  size_t nt = 0, prg = 0, chr = 0;
  const uint8_t* ciram = ppu_nametable_ram(&nt);
  const uint8_t* wram = cart_prg_ram(&prg);
  const uint8_t* chr_ram = cart_chr_ram(&chr);
  if (!wram) prg = 0;
  if (!chr_ram) chr = 0;
  uint64_t cycles = cpu_cycles();
  put_u32(f, frame);
  put_u32(f, uint32_t(cycles));
  put_u32(f, uint32_t(cycles >> 32));
  put_u32(f, 2048);
  put_u32(f, uint32_t(nt));
  put_u32(f, uint32_t(prg));
  put_u32(f, uint32_t(chr));
  put_u32(f, 0x1E000);
  put_u32(f, fds_active() ? uint32_t(FDS_AUDIO_PACK_SIZE) : 0u);
  fwrite(ppu_palette_ram(), 1, 32, f);
  fwrite(ppu_oam(), 1, 256, f);
  fwrite(cpu_ram(), 1, 2048, f);
  fwrite(ciram, 1, nt, f);
  if (prg) fwrite(wram, 1, prg, f);
  if (chr) fwrite(chr_ram, 1, chr, f);
  const uint16_t* pixels = ppu_frame_indices();
  for (int i = 0; i < 256 * 240; i++) put_u16(f, pixels[i]);
  if (fds_active()) {
    uint8_t block[FDS_AUDIO_PACK_SIZE];
    fwrite(block, 1, fds_audio_pack_registers(block), f);
  }
}

int host_main(int argc, char** argv) {
  // An output into a pipe whose reader has gone, or past the file-size
  // limit, is a failed write, told and ended with exit code 2 like any
  // other, not a silent death by signal.
  plat_ignore_write_signals();
  clearerr(stdout);
  ring_arm_exit_dump();
  hook_present_invalidate = present_invalidate;
  diag_install_plugin_hooks();
  HostOptions o;
  if (!host_parse_options(argc, argv, &o)) return 2;
  if (o.help) {
    host_print_help(stdout, argv[0], o.help == 2);
    hook_print_game_options(stdout);
    return 0;
  }
  if (o.version || o.boards) {
    if (o.version) host_print_version(stdout, argv[0], native_game_name ? host_build_game().c_str() : nullptr);
    else host_print_boards(stdout);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 2;
  }
  diag_verbose = o.verbose;
  if (!host_schedule_fds_events(o)) return 2;
  // A game program run with no path looks for its cartridge: beside itself,
  // at the path it was built from, then where the launcher last found it.
  // A window run with none asks through the launcher.
  std::string build_rom, build_rom_looked;
  bool build_rom_missing = false;
  if (!o.image_path && native_game_name) {
    const std::string dir = plat_executable_dir();
    const BuildRomSearch search{dir.c_str(), native_default_rom, native_prg_hash, native_bios_crc == 0};
    if (host_find_build_rom(search, &build_rom, &build_rom_looked)) {
      o.image_path = build_rom.c_str();
    } else {
      build_rom_missing = true;
      if (o.headless) {
        fprintf(stderr, "%s\n", no_build_rom_message(argv[0], build_rom_looked).c_str());
        return 2;
      }
      // The launcher is handed no file: it asks for the player's copy
      // rather than report a file the player never had as moved.
    }
  }
  const char* config_bios = nullptr;
  if (!o.headless) {
    // Window road: the window's own options, then its start-up (settings,
    // launcher), which may choose the image.
    const HostWindowRoad& w = host_window_road;
    if (!w.parse_option || !w.prepare || !w.run || !w.set_periodic_screenshot || !w.set_rom_path) {
      fprintf(stderr, "this program has no game window; run it with --headless\n");
      return 2;
    }
    for (const auto& wo : o.window_options) w.parse_option(wo.first.c_str(), wo.second.c_str());
    // A window nobody can see is refused before the settings file or a save
    // folder is written.
    if (w.display_missing && w.display_missing()) return 2;
    // No save file of any kind: the window's settings file included.
    if (o.no_save) w.parse_option("--no-save", "");
    uint16_t fds_features = 0xFFFF;
    int prepared = w.prepare(&o.image_path, o.fds_bios, &fds_features, &config_bios);
    if (prepared == 1) return 0;
    if (prepared != 0) return 2;
    if (build_rom_missing && !o.image_path) {
      const std::string text = no_build_rom_message(argv[0], build_rom_looked);
      fprintf(stderr, "%s\n", text.c_str());
      host_error_box("Cannot start game", text.c_str());
      return 2;
    }
    o.hle_settings_auto_swap = int8_t(fds_features & 0xFF);
    o.hle_settings_fast_load = int8_t(fds_features >> 8);
  }
  if (o.headless && o.mods_root) {
    char err[512];
    if (!hook_load_mods(o.mods_root, err, sizeof err)) {
      fprintf(stderr, "%s\n", err);
      return 2;
    }
  }
  if (!o.image_path) {
    host_print_usage(argv[0]);
    hook_print_game_options(stderr);
    return 2;
  }
  if (o.ram_init >= 0) ram_init_mode = uint8_t(o.ram_init);
  native_enabled = o.interp_only ? 0 : 1;

  CartHeader header{};
  bool disk = false;
  // A window run that cannot start what the launcher chose goes back to the
  // launcher with the reason, until the player chooses a file that starts
  // or quits.
  for (;;) {
    char reason[512];
    int code = load_selected_image(o, host_path_file_name(argv[0]), config_bios, &header, &disk, reason, sizeof reason);
    if (code == 0) break;
    if (code > 0) return code;
    if (o.headless) return 2;
    code = relaunch_with(o, reason, &config_bios);
    if (code == 1) return 0;
    if (code != 0) return 2;
  }
  // On the disk road --save-file named the disk save.
  const char* cart_save = o.no_save || disk ? nullptr : o.save_path;
  // A window run keeps the battery save beside the program unless told otherwise.
  static char default_save[1024];
  if (!o.headless && !o.save_path && !o.no_save && cart_save_region_size(0) != 0) {
    if (!save_path_for_rom(o.image_path, "sav", default_save, sizeof default_save)) {
      fprintf(stderr, "cannot create cartridge save path\n");
      return 2;
    }
    cart_save = default_save;
  }
  const char* datach_save = o.no_save ? nullptr : o.datach_save_path;
  // A save file in a folder that does not exist can be neither read nor
  // written; say so rather than let the identity check below guess.
  for (const char* save : {cart_save, datach_save}) {
    char full[4096];
    if (save && !plat_full_path(save, full, sizeof full)) {
      fprintf(stderr, "cannot use save file %s: its folder does not exist\n", save);
      return 2;
    }
  }
  // No output, the saves included, may replace what the run reads: refused
  // before the run starts and before anything is written.
  if (!host_outputs_allowed(o, cart_save, datach_save)) return 2;
  if (!save_load_region(cart_save, 0) || !save_load_region(datach_save, 1)) return 2;
  // The code is checked here; it is scanned at the start of its frame.
  if (o.barcode && (o.barcode_frame < 0 || !cart_scan_barcode(o.barcode, o.barcode_module_cycles))) {
    fprintf(stderr, "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n");
    return 2;
  }
  if (o.headless) {
    char err[512];
    if (!hook_start_plugins(o.image_path, err, sizeof err)) fprintf(stderr, "%s\n", err);
  }
  apu_set_output_stage(o.console_stage >= 0 ? o.console_stage : native_console);
  if (!cpu_set_region(o.region)) {
    fprintf(stderr, "PAL timing is not supported for FDS\n");
    return 2;
  }
  int max_align = o.region == 1 ? 4 : 3;
  if (o.align < 0 || o.align > max_align) {
    fprintf(stderr, "--align: 0..%d for this region\n", max_align);
    return 2;
  }
  diag_note("ppu: implementation=%s (build-fixed)\n", ppu_implementation_name());
  cpu_power_on_machine(uint8_t(o.align));
  if (cart_vrc7_core_failed()) {
    fprintf(stderr, "Unable to allocate VRC7 sound core\n");
    return 1;
  }
  if (o.zapper_port >= 0) cpu_set_zapper_port(unsigned(o.zapper_port));
  diag_log("machine powered on mapper=%u native_prg_hash=%08X actual_prg_hash=%08X", unsigned(header.mapper),
           native_prg_hash, cart_prg_hash());
  run_power_on();
  if (disk) host_disk_after_power_on();
  else host_cart_hle_setup(o);
  host_register_host_section();
  diag_log("initializing game presentation");
  if (!hook_apply_game_options()) return 2;
  diag_log("game presentation ready");
  if (o.extra_scanlines >= 0 && !ppu_set_extra_scanlines(o.extra_scanlines)) {
    fprintf(stderr, "--extra-scanlines requires an MMC1 or MMC3 cartridge\n");
    return 2;
  }
  if (!o.headless) {
    if (o.present_w > 0) present_set_drawable_size(o.present_w, o.present_h);
    if (o.input_path && !host_load_window_input(o.input_path)) return 2;
    host_window_road.set_periodic_screenshot(o.present_out, o.present_every);
    host_window_road.set_rom_path(o.image_path);
    const char* title = native_window_title ? native_window_title : native_game_name ? native_game_name : o.image_path;
    save_set_exit_paths(cart_save, datach_save);
    int code = host_window_road.run(title, o.scale);
    // A window that refused its options (2) ran no frame: a refused run
    // writes nothing, the saves included.
    if (code == 2 && save_exit_outcome() < 0) return 2;
    // The window writes the saves when the player quits, and holds while
    // they fail; a window that ended another way (--exit-after, a failure
    // to start) leaves them to here. Every save is attempted either way.
    if (save_exit_outcome() < 0) {
      char why[1400];
      save_store_exit(why, sizeof why);
    }
    return save_exit_outcome() == 1 ? code : 2;
  }
  int code = run_headless(o, cart_save, datach_save);
  // The run's own lines are an output too.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "cannot write the standard output: %s\n", reason_of(errno));
    if (code == 0) code = 2;
  }
  return code;
}

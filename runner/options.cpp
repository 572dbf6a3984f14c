#include "runner/options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cart.h"
#include "exec/plugin_host.h"
#include "runner/schedule.h"

namespace {

// A leading decimal integer, 0 when there is none.
long lead_int(const char* s) { return strtol(s, nullptr, 10); }

// A decimal number that uses the whole text.
bool whole_decimal(const char* s, long* out) {
  if (!*s) return false;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (*end) return false;
  *out = v;
  return true;
}

// A count or a frame number: a run told "--frames abc" must not quietly run
// no frame at all, and one told "--state-frame x" must not write an empty dump.
bool take_number(const char* word, const char* value, long min, long* out) {
  long v;
  if (!whole_decimal(value, &v) || v < min) {
    fprintf(stderr, "%s: a whole number, %ld or more\n", word, min);
    return false;
  }
  *out = v;
  return true;
}

// The options that take values, with what each value is: a word at the end
// of the line is refused with that, not passed over as an unknown word.
struct ValueOption {
  const char* word;
  int count;
  const char* value;
};
constexpr ValueOption kValueOptions[] = {
    {"--spam", 2, "two numbers, PAGE ROW"},
    {"--spam-seed", 1, "a number"},
    {"--input", 1, "a file"},
    {"--window-input", 1, "a file"},
    {"--datach-save-file", 1, "a file"},
    {"--barcode", 1, "the barcode's digits"},
    {"--barcode-frame", 1, "a number"},
    {"--barcode-module-cycles", 1, "a number"},
    {"--save-file", 1, "a file"},
    {"--align", 1, "a number"},
    {"--ram-init", 1, "zeros, ones or pattern"},
    {"--scale", 1, "a number"},
    {"--frames", 1, "a number"},
    {"--zapper-port", 1, "0, 1 or 2"},
    {"--zapper-input", 1, "a file"},
    {"--region", 1, "ntsc or pal"},
    {"--extra-scanlines", 1, "a number"},
    {"--hash-out", 1, "a file"},
    {"--trace-frame", 1, "a number"},
    {"--trace-out", 1, "a file"},
    {"--screenshot", 1, "a file"},
    {"--shot-every", 1, "a number"},
    {"--state-frame", 1, "a number"},
    {"--state-out", 1, "a file"},
    {"--wav-out", 1, "a file"},
    {"--console", 1, "nes, famicom or default"},
    {"--mem-frame", 1, "a number"},
    {"--mem-out", 1, "a file"},
    {"--ring-out", 1, "a file"},
    {"--frame-log", 1, "a file"},
    {"--frame-log-at", 1, "vblank or mesen"},
    {"--ring-frames", 1, "FIRST:LAST"},
    {"--frame-log-frames", 1, "FIRST:LAST"},
    {"--fds-bios", 1, "a file"},
    {"--fds-boot-disk", 1, "none or a side"},
    {"--fds-event", 1, "FRAME:ACTION"},
    {"--fds-profile", 1, "mesen, mesen2 or hardware"},
    {"--fds-crc", 1, "computed or mesen"},
    {"--fds-write-at", 1, "head or mesen"},
    {"--fds-import-ips", 1, "a file"},
    {"--fds-export-ips", 1, "a file"},
    {"--fds-hle", 1, "auto-swap, fast-load, all or off"},
    {"--present-out", 1, "a file"},
    {"--present-every", 1, "a number"},
    {"--present-size", 1, "WxH"},
    {"--save-state", 1, "FRAME:FILE"},
    {"--load-state", 1, "a file"},
    {"--mods-root", 1, "a folder"},
    {"--virtual-pad", 1, "a file"},
    {"--exit-after", 1, "a number"},
    {"--config", 1, "a file"},
    {"--tcp", 1, "a port number"},
    {"--miss-log", 1, "a file"},
    {"--capture-log", 1, "a file"},
    {"--ram-view-list", 1, "a file"},
};

const ValueOption* value_option(const char* word) {
  for (const ValueOption& v : kValueOptions)
    if (strcmp(v.word, word) == 0) return &v;
  return nullptr;
}

// The option words that take no value; with kValueOptions every word the
// pass below knows, from which a misspelt word is given its nearest.
constexpr const char* kSwitches[] = {
    "--help",        "--help-all",         "--version",   "--boards",   "--spam-no-dpad",     "--headless",
    "--verbose",     "--acccoin",          "--interp-only", "--lockstep", "--fds-crc-check",  "--fds-write-protect",
    "--no-save",     "--realtime",         "--hidden",    "--uncapped", "--pause-unfocused",  "--launcher",
};

// Edits (insertions, deletions, substitutions) that turn a into b.
size_t edit_distance(const char* a, const char* b) {
  const size_t n = strlen(b);
  std::vector<size_t> row(n + 1);
  for (size_t j = 0; j <= n; j++) row[j] = j;
  for (size_t i = 1; a[i - 1]; i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= n; j++) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[n];
}

// The known option word nearest to a misspelt one, or null when none is
// near enough to be what was meant (a couple of letters in a short word).
const char* nearest_option(const char* word) {
  const char* best = nullptr;
  size_t best_distance = SIZE_MAX;
  auto consider = [&](const char* candidate) {
    const size_t d = edit_distance(word, candidate);
    if (d < best_distance) best = candidate, best_distance = d;
  };
  for (const char* s : kSwitches) consider(s);
  for (const ValueOption& v : kValueOptions) consider(v.word);
  const size_t length = strlen(word);
  const size_t allowed = std::max<size_t>(1, length > 2 ? (length - 2) / 3 : 0);
  return best_distance <= allowed ? best : nullptr;
}

// A word the pass does not know: the option meant, when one is near, and
// where every option is listed.
void say_unknown(const char* word, const char* image_path) {
  const char* near = word[0] == '-' ? nearest_option(word) : nullptr;
  if (near)
    fprintf(stderr, "unknown argument: %s (did you mean %s? --help lists the options)\n", word, near);
  else if (word[0] != '-' && image_path)
    fprintf(stderr, "unknown argument: %s (the image is %s; --help lists the options)\n", word, image_path);
  else
    fprintf(stderr, "unknown argument: %s (--help lists the options)\n", word);
}

// A dump asked for at a frame it cannot reach would leave an empty file, and
// a frame or an interval given without its output would be passed over
// without a word.
bool check_dump_pairs(const HostOptions& o) {
  struct Pair {
    const char* out_word;
    const char* out;
    const char* frame_word;
    long frame;
  };
  const Pair pairs[] = {{"--state-out", o.state_out, "--state-frame", o.state_frame},
                        {"--mem-out", o.mem_out, "--mem-frame", o.mem_frame},
                        {"--trace-out", o.trace_out, "--trace-frame", o.trace_frame}};
  for (const Pair& p : pairs) {
    if (!p.out) continue;
    if (p.frame < 0) {
      fprintf(stderr, "%s needs %s N: the frame after which it is written\n", p.out_word, p.frame_word);
      return false;
    }
    // An AccuracyCoin run ends when its suite does; its limit is not known here.
    if (!o.acccoin && p.frame >= o.frames) {
      fprintf(stderr, "%s %ld is never reached: the run lasts %ld frame%s (--frames), numbered from 0\n",
              p.frame_word, p.frame, o.frames, o.frames == 1 ? "" : "s");
      return false;
    }
  }
  // A save state asked for after a frame the run never reaches would be
  // missing at the end with the run reporting success.
  for (const StateSaveRequest& r : o.save_states) {
    if (o.acccoin || r.frame < o.frames) continue;
    fprintf(stderr, "--save-state %ld:%s is never reached: the run lasts %ld frame%s (--frames), numbered from 0\n",
            long(r.frame), r.path.c_str(), o.frames, o.frames == 1 ? "" : "s");
    return false;
  }
  struct Lone {
    const char* word;
    bool given;
    const char* out_word;
    bool out;
  };
  const Lone lone[] = {{"--state-frame", o.state_frame >= 0, "--state-out", o.state_out != nullptr},
                       {"--mem-frame", o.mem_frame >= 0, "--mem-out", o.mem_out != nullptr},
                       {"--trace-frame", o.trace_frame >= 0, "--trace-out", o.trace_out != nullptr},
                       {"--shot-every", o.shot_every_given, "--screenshot", o.screenshot != nullptr},
                       {"--present-every", o.present_every_given, "--present-out", o.present_out != nullptr},
                       {"--ring-frames", o.ring_frames.given, "--ring-out", o.ring_out != nullptr},
                       {"--frame-log-frames", o.frame_log_frames.given, "--frame-log", o.frame_log != nullptr}};
  for (const Lone& l : lone) {
    if (l.given && !l.out) {
      fprintf(stderr, "%s needs %s FILE: without it nothing is written\n", l.word, l.out_word);
      return false;
    }
  }
  return true;
}

bool parse_range(const char* word, const char* value, FrameRange* r) {
  const char* colon = strchr(value, ':');
  long a, b;
  bool ok = colon != nullptr;
  if (ok) {
    std::string first(value, colon);
    ok = whole_decimal(first.c_str(), &a) && whole_decimal(colon + 1, &b) && a >= 0 && b >= a;
  }
  if (!ok) {
    fprintf(stderr, "%s: expected FIRST:LAST\n", word);
    return false;
  }
  r->first = a;
  r->last = b;
  r->given = true;
  return true;
}

bool valid_fds_event(const char* value) {
  if (strlen(value) > 63) return false;
  const char* colon = strchr(value, ':');
  if (!colon) return false;
  std::string frame(value, colon);
  long f;
  if (!whole_decimal(frame.c_str(), &f) || f < 0) return false;
  std::string action(colon + 1);
  std::string word = action, side;
  size_t eq = action.find('=');
  if (eq != std::string::npos) {
    word = action.substr(0, eq);
    side = action.substr(eq + 1);
  }
  if (word == "eject") return eq == std::string::npos;
  if (word == "insert") return eq == std::string::npos || host_parse_disk_side(side.c_str()) >= 0;
  if (word == "select") return eq != std::string::npos && host_parse_disk_side(side.c_str()) >= 0;
  return false;
}

}  // namespace

void host_print_usage(const char* program) {
  fprintf(stderr, "usage: %s <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n", program);
  static const char* const kLines[] = {
      "       [--save-file FILE] (raw battery RAM/EEPROM, loaded and atomically saved)",
      "       [--datach-save-file FILE] (shared internal EEPROM)",
      "       [--barcode DIGITS --barcode-frame N --barcode-module-cycles N]",
      "       headless: [--frames N] [--acccoin] [--hash-out FILE]",
      "       [--spam PAGE ROW] [--spam-seed N] [--spam-no-dpad] [--input FILE]",
      "       [--trace-frame N --trace-out FILE] [--state-frame N --state-out FILE]",
      "       [--miss-log FILE] [--capture-log FILE] [--ram-view-list FILE]",
      "       [--screenshot FILE [--shot-every N]] [--wav-out FILE]",
      "       [--console nes|famicom|default]",
      "       [--frame-log FILE [--frame-log-frames A:B]] [--ring-out FILE [--ring-frames A:B]]",
      "       FDS: [--fds-bios FILE] [--fds-boot-disk none|SIDE] [--fds-event F:ACTION]",
      "            [--fds-profile mesen|mesen2|hardware] [--fds-crc computed|mesen]",
      "            [--fds-crc-check] [--fds-write-protect] [--fds-write-at head|mesen]",
      "            [--save-file FILE | --no-save] [--fds-import-ips FILE] [--fds-export-ips FILE]",
      "            [--fds-hle auto-swap,fast-load|all|off] [--realtime]",
      "       [--save-state F:FILE] [--load-state FILE] [--mods-root DIR]",
      "       [--region ntsc|pal] (game default, or NES 2.0 header)",
      "       [--extra-scanlines N] MMC1/MMC3 CPU budget enhancement, 0..262 (0: stock)",
      "       [--zapper-port N] [--zapper-input FILE] FRAME X Y TRIGGER schedule",
      "       window: [--pause-unfocused] [--tcp PORT] [--config FILE]",
      "       [--present-out FILE [--present-every N] [--present-size WxH]]",
      // The options the lines above leave out, and where the meanings are.
      "       [--headless] [--ram-init zeros|ones|pattern] [--mem-frame N --mem-out FILE]",
      "       [--lockstep] [--frame-log-at vblank|mesen] [--verbose] [--boards] [--version]",
      "       window: [--hidden] [--launcher] [--window-input FILE] [--uncapped --exit-after N]",
      "       [--virtual-pad FILE]",
      "       (--help: every option with its meaning, by group; --help-all: also the test switches)",
  };
  for (const char* line : kLines) fprintf(stderr, "%s\n", line);
}

void host_print_help(FILE* f, const char* program, bool all) {
  fprintf(f, "usage: %s <rom.nes | disk.fds> [options]\n", program);
  static const char* const kHelp[] = {
      "Runs one NES/Famicom cartridge (.nes) or disk image (.fds, .qd): in a window, or headless",
      "(no window, a fixed number of frames) as soon as an option marked (H) is given.",
      "",
      "Running:",
      "  --headless                 run without a window (H)",
      "  --frames N                 frames a headless run lasts, 1 or more (default 600) (H)",
      "  --input FILE               pad schedule, lines \"FRAME BUTTONS\" such as \"120 A+START\",",
      "                             \"130 -\" releases, \"2:\" before the buttons for pad 2 (H)",
      "  --window-input FILE        the same schedule, played by the window",
      "  --load-state FILE          start from a save state (H)",
      "  --save-file FILE           battery RAM/EEPROM file (on a disk image: the disk save)",
      "  --datach-save-file FILE    the Datach reader's shared EEPROM",
      "  --no-save                  read and write no save file at all",
      "  --region ntsc|pal          timing region (default: the header's, else ntsc)",
      "  --console nes|famicom|default  sound output stage (default: the build's)",
      "  --align N                  CPU/PPU alignment at power-on: 0..3 (NTSC), 0..4 (PAL)",
      "  --ram-init zeros|ones|pattern  CPU RAM at power-on (default pattern)",
      "  --extra-scanlines N        MMC1/MMC3 CPU budget enhancement, 0..262 (0: stock)",
      "  --zapper-port 0|1|2        attach the Zapper to no port, port 1 or port 2",
      "  --zapper-input FILE        Zapper schedule, lines \"FRAME X Y TRIGGER\" (H)",
      "  --barcode DIGITS           Datach barcode (H), scanned at --barcode-frame N",
      "                             (default 0), one module --barcode-module-cycles N long",
      "  --mods-root DIR            mod folder (headless runs)",
      "  --realtime                 pace a headless run to real time (H)",
      "  --verbose                  also print the start-up details and the window's event lines",
      "  --boards                   the boards (iNES mapper numbers) this program plays",
      "  --version                  the program's name and version",
      "",
      "Outputs (headless):",
      "  --screenshot FILE          PNG of the last frame (H); with --shot-every N also",
      "                             numbered PNGs every N frames",
      "  --wav-out FILE             WAV recording of the sound (H)",
      "  --hash-out FILE            one hash line per frame (H)",
      "  --save-state F:FILE        save state after frame F, repeatable (H)",
      "  --state-frame N --state-out FILE   hardware state as text after frame N (H)",
      "  --mem-frame N --mem-out FILE       every memory as text after frame N (H)",
      "  --trace-frame N --trace-out FILE   bus and instruction trace of frame N (H)",
      "  --miss-log FILE            program code the native build did not translate; give it",
      "                             to the next native build (H)",
      "  --capture-log FILE         code run from CPU RAM that no RAM view covers (H)",
      "  --ram-view-list FILE       the RAM views this build holds (H)",
      "",
      "Disk system:",
      "  --fds-bios FILE            the RAM Adapter BIOS",
      "  --fds-boot-disk none|SIDE  side in the drive at power-on (default 1A)",
      "  --fds-event F:ACTION       eject, insert[=SIDE] or select=SIDE at frame F, repeatable",
      "  --fds-hle WORDS            auto-swap, fast-load, all or off",
      "  --fds-crc-check            check the disk's block CRCs",
      "  --fds-write-protect        the disk refuses writes",
      "  --fds-import-ips FILE      Mesen disk save (IPS) to apply at start",
      "  --fds-export-ips FILE      Mesen disk save (IPS) written after every disk save",
      "",
      "Window:",
      "  --scale N                  window scale",
      "  --launcher                 show the launcher even when it is set to be skipped",
      "  --hidden                   run with the window hidden",
      "  --config FILE              settings file (default: config.ini beside the program)",
      "  --tcp PORT                 automation server on 127.0.0.1:PORT (docs/automation.md)",
      "  --pause-unfocused          hold the game while the window has no focus",
      "",
      "Testing:",
      "  --interp-only              interpret every instruction (no native code)",
      "  --lockstep                 run each frame on the fast paths and the reference model",
      "                             and stop at the first difference (H)",
      "  --acccoin                  run the AccuracyCoin test ROM's suite and report it (H)",
  };
  for (const char* line : kHelp) fprintf(f, "%s\n", line);
  static const char* const kTestSwitches[] = {
      "",
      "Test switches:",
      "  --spam PAGE ROW            random input on one AccuracyCoin row (H);",
      "                             --spam-seed N, --spam-no-dpad",
      "  --frame-log FILE           CYCFRAME record per frame (H); --frame-log-at vblank|mesen,",
      "                             --frame-log-frames A:B",
      "  --ring-out FILE            event ring dump (H); --ring-frames A:B",
      "  --present-out FILE         presentation capture; --present-every N, --present-size WxH",
      "  --fds-profile mesen|mesen2|hardware, --fds-crc computed|mesen, --fds-write-at head|mesen",
      "                             disk drive timing and CRC variants",
      "  --virtual-pad FILE         a scripted virtual controller in the window",
      "  --exit-after N             close the window after N frames",
      "  --uncapped                 run the window unpaced (needs --exit-after) and print its speed",
  };
  if (all) {
    for (const char* line : kTestSwitches) fprintf(f, "%s\n", line);
  } else {
    fprintf(f, "\n--help-all also lists the test switches.\n");
  }
}

void host_print_version(FILE* f, const char* program, const char* game) {
  const char* slash = strrchr(program, '/');
  const char* name = slash ? slash + 1 : program;
  if (game) fprintf(f, "%s %s, built for %s\n", name, KESTRUNE_VERSION, game);
  else fprintf(f, "%s %s\n", name, KESTRUNE_VERSION);
}

void host_print_boards(FILE* f) {
  std::vector<const BoardInfo*> rows;
  // The disk system's board is made only from a disk image, never from a
  // cartridge's header.
  for (size_t i = 0; i < cart_board_table_count; i++)
    if (cart_board_table[i].mapper != 20) rows.push_back(&cart_board_table[i]);
  std::sort(rows.begin(), rows.end(), [](const BoardInfo* a, const BoardInfo* b) { return a->mapper < b->mapper; });
  fprintf(f, "Cartridge boards (iNES mapper numbers) this program plays:\n");
  for (const BoardInfo* b : rows) fprintf(f, "  %3u  %s\n", unsigned(b->mapper), b->name);
  fprintf(f, "Disk images (.fds, .qd) play with the disk system's BIOS (--fds-bios).\n");
}

bool host_parse_options(int argc, char** argv, HostOptions* o) {
  for (int i = 1; i < argc; i++) {
    const char* w = argv[i];
    bool has1 = i + 1 < argc;
    const char* v = has1 ? argv[i + 1] : nullptr;
    auto eq = [&](const char* name) { return strcmp(w, name) == 0; };
    // Help ends the pass: a help word is never refused, and the words after
    // it are not looked at.
    if (eq("--help") || eq("-h") || eq("--help-all")) {
      o->help = eq("--help-all") ? 2 : 1;
      return true;
    }
    if (eq("--version") || eq("--boards")) {
      (eq("--version") ? o->version : o->boards) = true;
      return true;
    }
    if (const ValueOption* vo = value_option(w); vo && i + vo->count >= argc) {
      fprintf(stderr, "%s needs %s\n", w, vo->value);
      return false;
    }
    if (eq("--spam") && i + 2 < argc) {
      o->spam_page = int(lead_int(argv[i + 1]));
      o->spam_row = int(lead_int(argv[i + 2]));
      o->headless = true;
      i += 2;
    } else if (eq("--spam-seed") && has1) {
      o->spam_seed = unsigned(strtoul(v, nullptr, 10));
      if (o->spam_seed == 0) o->spam_seed = 1;
      i++;
    } else if (eq("--spam-no-dpad")) {
      o->spam_no_dpad = true;
    } else if (eq("--input") && has1) {
      o->input_path = v, o->headless = true, i++;
    } else if (eq("--window-input") && has1) {
      o->input_path = v, i++;
    } else if (eq("--datach-save-file") && has1) {
      o->datach_save_path = v, i++;
    } else if (eq("--barcode") && has1) {
      o->barcode = v, o->headless = true, i++;
    } else if (eq("--barcode-frame") && has1) {
      o->barcode_frame = lead_int(v), i++;
    } else if (eq("--barcode-module-cycles") && has1) {
      o->barcode_module_cycles = strtoul(v, nullptr, 10), i++;
    } else if (eq("--save-file") && has1) {
      o->save_path = v, i++;
    } else if (eq("--align") && has1) {
      if (!whole_decimal(v, &o->align)) {
        fprintf(stderr, "--align: 0..3 (ntsc) or 0..4 (pal)\n");
        return false;
      }
      i++;
    } else if (eq("--ram-init") && has1) {
      if (!strcmp(v, "zeros")) o->ram_init = 1;
      else if (!strcmp(v, "ones")) o->ram_init = 2;
      else if (!strcmp(v, "pattern")) o->ram_init = 0;
      else {
        fprintf(stderr, "--ram-init: zeros, ones or pattern\n");
        return false;
      }
      i++;
    } else if (eq("--scale") && has1) {
      if (!take_number(w, v, 0, &o->scale)) return false;
      i++;
    } else if (eq("--headless")) {
      o->headless = true;
    } else if (eq("--verbose")) {
      o->verbose = true;
    } else if (eq("--frames") && has1) {
      if (!take_number(w, v, 1, &o->frames)) return false;
      o->frames_given = true, o->headless = true, i++;
    } else if (eq("--zapper-port") && has1) {
      if (strlen(v) != 1 || v[0] < '0' || v[0] > '2') {
        fprintf(stderr, "--zapper-port: 0, 1 or 2\n");
        return false;
      }
      o->zapper_port = v[0] - '0', i++;
    } else if (eq("--zapper-input") && has1) {
      o->zapper_input = v, o->headless = true, i++;
    } else if (eq("--region") && has1) {
      if (!strcmp(v, "ntsc")) o->region = 0;
      else if (!strcmp(v, "pal")) o->region = 1;
      else {
        fprintf(stderr, "--region: ntsc or pal\n");
        return false;
      }
      i++;
    } else if (eq("--extra-scanlines") && has1) {
      long n;
      if (!whole_decimal(v, &n) || n < 0 || n > 262) {
        fprintf(stderr, "--extra-scanlines: 0..262\n");
        return false;
      }
      o->extra_scanlines = int(n), i++;
    } else if (eq("--acccoin")) {
      o->acccoin = true, o->headless = true;
    } else if (eq("--hash-out") && has1) {
      o->hash_out = v, o->headless = true, i++;
    } else if (eq("--trace-frame") && has1) {
      if (!take_number(w, v, 0, &o->trace_frame)) return false;
      o->headless = true, i++;
    } else if (eq("--trace-out") && has1) {
      o->trace_out = v, o->headless = true, i++;
    } else if (eq("--screenshot") && has1) {
      o->screenshot = v, o->headless = true, i++;
    } else if (eq("--shot-every") && has1) {
      if (!take_number(w, v, 0, &o->shot_every)) return false;
      o->shot_every_given = true, o->headless = true, i++;
    } else if (eq("--state-frame") && has1) {
      if (!take_number(w, v, 0, &o->state_frame)) return false;
      o->headless = true, i++;
    } else if (eq("--state-out") && has1) {
      o->state_out = v, o->headless = true, i++;
    } else if (eq("--wav-out") && has1) {
      o->wav_out = v, o->headless = true, i++;
    } else if (eq("--console") && has1) {
      if (!strcmp(v, "nes")) o->console_stage = 1;
      else if (!strcmp(v, "famicom")) o->console_stage = 2;
      else if (!strcmp(v, "default")) o->console_stage = 0;
      else {
        fprintf(stderr, "--console: nes, famicom or default\n");
        return false;
      }
      i++;
    } else if (eq("--mem-frame") && has1) {
      if (!take_number(w, v, 0, &o->mem_frame)) return false;
      o->headless = true, i++;
    } else if (eq("--mem-out") && has1) {
      o->mem_out = v, o->headless = true, i++;
    } else if (eq("--interp-only")) {
      o->interp_only = true;
    } else if (eq("--lockstep")) {
      o->lockstep = true, o->headless = true;
    } else if (eq("--ring-out") && has1) {
      o->ring_out = v, o->headless = true, i++;
    } else if (eq("--frame-log") && has1) {
      o->frame_log = v, o->headless = true, i++;
    } else if (eq("--frame-log-at") && has1) {
      if (!strcmp(v, "vblank")) o->frame_log_mesen = false;
      else if (!strcmp(v, "mesen")) o->frame_log_mesen = true;
      else {
        fprintf(stderr, "--frame-log-at: vblank or mesen\n");
        return false;
      }
      i++;
    } else if (eq("--ring-frames") && has1) {
      if (!parse_range(w, v, &o->ring_frames)) return false;
      i++;
    } else if (eq("--frame-log-frames") && has1) {
      if (!parse_range(w, v, &o->frame_log_frames)) return false;
      i++;
    } else if (eq("--fds-bios") && has1) {
      o->fds_bios = v, o->disk_options = true, i++;
    } else if (eq("--fds-boot-disk") && has1) {
      if (strcmp(v, "none") != 0 && host_parse_disk_side(v) < 0) {
        fprintf(stderr, "--fds-boot-disk: none or a side\n");
        return false;
      }
      o->fds_boot_side = strcmp(v, "none") == 0 ? -1 : host_parse_disk_side(v);
      o->disk_options = true, i++;
    } else if (eq("--fds-event") && has1) {
      if (!valid_fds_event(v)) {
        fprintf(stderr, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n");
        return false;
      }
      o->fds_events.push_back(v);
      o->disk_options = true, i++;
    } else if (eq("--fds-profile") && has1) {
      if (strcmp(v, "mesen") && strcmp(v, "mesen2") && strcmp(v, "hardware")) {
        fprintf(stderr, "--fds-profile: mesen, mesen2 or hardware\n");
        return false;
      }
      o->fds_profile = !strcmp(v, "mesen") ? 0 : !strcmp(v, "mesen2") ? 1 : 2;
      o->disk_options = true, i++;
    } else if (eq("--fds-crc") && has1) {
      if (strcmp(v, "computed") && strcmp(v, "mesen")) {
        fprintf(stderr, "--fds-crc: computed or mesen\n");
        return false;
      }
      o->fds_crc = strcmp(v, "mesen") == 0 ? 1 : 0;
      o->disk_options = true, i++;
    } else if (eq("--fds-crc-check") || eq("--fds-write-protect")) {
      (eq("--fds-crc-check") ? o->fds_crc_check : o->fds_write_protect) = true;
      o->disk_options = true;
    } else if (eq("--fds-write-at") && has1) {
      if (strcmp(v, "head") && strcmp(v, "mesen")) {
        fprintf(stderr, "--fds-write-at: head or mesen\n");
        return false;
      }
      o->fds_write_at = strcmp(v, "mesen") == 0 ? 1 : 0;
      o->disk_options = true, i++;
    } else if ((eq("--fds-import-ips") || eq("--fds-export-ips") || eq("--fds-hle")) && has1) {
      (eq("--fds-import-ips") ? o->fds_import_ips : eq("--fds-export-ips") ? o->fds_export_ips : o->fds_hle) = v;
      o->disk_options = true, i++;
    } else if (eq("--no-save")) {
      o->no_save = true;
    } else if (eq("--realtime")) {
      o->realtime = true, o->headless = true;
    } else if (eq("--present-out") && has1) {
      o->present_out = v, i++;
    } else if (eq("--present-every") && has1) {
      if (!take_number(w, v, 0, &o->present_every)) return false;
      o->present_every_given = true, i++;
    } else if (eq("--present-size") && has1) {
      int pw = 0, ph = 0;
      if (sscanf(v, "%dx%d", &pw, &ph) != 2 || pw < 1 || ph < 1) {
        fprintf(stderr, "--present-size: WxH\n");
        return false;
      }
      o->present_w = pw, o->present_h = ph, i++;
    } else if (eq("--save-state") && has1) {
      const char* colon = strchr(v, ':');
      long f;
      std::string frame = colon ? std::string(v, colon) : std::string();
      if (!colon || !whole_decimal(frame.c_str(), &f) || f < 0 || f > INT32_MAX || !colon[1]) {
        fprintf(stderr, "--save-state: FRAME:FILE\n");
        return false;
      }
      o->save_states.push_back(StateSaveRequest{int32_t(f), colon + 1});
      o->headless = true, i++;
    } else if (eq("--load-state") && has1) {
      o->load_state = v, o->headless = true, i++;
    } else if (eq("--mods-root") && has1) {
      o->mods_root = v, i++;
    } else if (eq("--tcp") && has1) {
      // A port that is no port would start the window with no server and
      // nothing said; a script waiting for the server would wait forever.
      long port;
      if (!whole_decimal(v, &port) || port < 1 || port > 65535) {
        fprintf(stderr, "--tcp: a port number 1..65535\n");
        return false;
      }
      o->window_options.emplace_back(w, v), i++;
    } else if ((eq("--virtual-pad") || eq("--exit-after") || eq("--config")) && has1) {
      o->window_options.emplace_back(w, v), i++;
    } else if (eq("--hidden") || eq("--uncapped") || eq("--pause-unfocused") || eq("--launcher")) {
      o->window_options.emplace_back(w, "");
    } else if (eq("--miss-log") && has1) {
      o->miss_log = v, o->headless = true, i++;
    } else if (eq("--capture-log") && has1) {
      o->capture_log = v, o->headless = true, i++;
    } else if (eq("--ram-view-list") && has1) {
      o->ram_view_list = v, o->headless = true, i++;
    } else if (w[0] == '-' || o->image_path) {
      // Not ours: the game extension, when the build has one, may take it.
      bool needs_value = false;
      if (hook_take_game_option(argc, argv, &i, &needs_value)) {
        if (needs_value) {
          fprintf(stderr, "%s needs a value\n", w);
          return false;
        }
        continue;
      }
      say_unknown(w, o->image_path);
      return false;
    } else {
      o->image_path = w;
    }
  }
  return check_dump_pairs(*o);
}

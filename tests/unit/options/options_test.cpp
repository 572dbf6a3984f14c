#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/options.h"

namespace {

struct Parsed {
  bool ok;
  std::string err;
  HostOptions o;
};

Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kestrune");
  Parsed p;
  testing::internal::CaptureStderr();
  p.ok = host_parse_options(int(args.size()), const_cast<char**>(args.data()), &p.o);
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

TEST(Options, Refusals) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      // A value missing at the end of the line: the option says what it takes.
      {{"game.nes", "--frames"}, "--frames needs a number\n"},
      {{"game.nes", "--spam", "1"}, "--spam needs two numbers, PAGE ROW\n"},
      {{"game.nes", "--screenshot"}, "--screenshot needs a file\n"},
      {{"game.nes", "--region"}, "--region needs ntsc or pal\n"},
      {{"game.nes", "--mods-root"}, "--mods-root needs a folder\n"},
      {{"game.nes", "--tcp"}, "--tcp needs a port number\n"},
      // A frame or an interval without the output it is for.
      {{"game.nes", "--state-frame", "5"}, "--state-frame needs --state-out FILE: without it nothing is written\n"},
      {{"game.nes", "--mem-frame", "5"}, "--mem-frame needs --mem-out FILE: without it nothing is written\n"},
      {{"game.nes", "--trace-frame", "0"}, "--trace-frame needs --trace-out FILE: without it nothing is written\n"},
      {{"game.nes", "--shot-every", "0"}, "--shot-every needs --screenshot FILE: without it nothing is written\n"},
      {{"game.nes", "--present-every", "60"},
       "--present-every needs --present-out FILE: without it nothing is written\n"},
      {{"game.nes", "--ring-frames", "1:2"}, "--ring-frames needs --ring-out FILE: without it nothing is written\n"},
      {{"game.nes", "--frame-log-frames", "1:2"},
       "--frame-log-frames needs --frame-log FILE: without it nothing is written\n"},
      // An unknown word: the option meant when one is a few letters away,
      // and where they are all listed.
      {{"game.nes", "--bogus"}, "unknown argument: --bogus (--help lists the options)\n"},
      {{"game.nes", "second.nes"}, "unknown argument: second.nes (the image is game.nes; --help lists the options)\n"},
      {{"game.nes", "--headles"}, "unknown argument: --headles (did you mean --headless? --help lists the options)\n"},
      {{"--fdsbios", "x.bin"}, "unknown argument: --fdsbios (did you mean --fds-bios? --help lists the options)\n"},
      {{"--interponly"}, "unknown argument: --interponly (did you mean --interp-only? --help lists the options)\n"},
      {{"--verison"}, "unknown argument: --verison (did you mean --version? --help lists the options)\n"},
      {{"--screnshot", "a.png"}, "unknown argument: --screnshot (did you mean --screenshot? --help lists the options)\n"},
      {{"--x"}, "unknown argument: --x (--help lists the options)\n"},
      {{"-v"}, "unknown argument: -v (--help lists the options)\n"},
      {{"--ram-init", "random"}, "--ram-init: zeros, ones or pattern\n"},
      {{"--zapper-port", "3"}, "--zapper-port: 0, 1 or 2\n"},
      {{"--zapper-port", "11"}, "--zapper-port: 0, 1 or 2\n"},
      {{"--region", "PAL"}, "--region: ntsc or pal\n"},
      {{"--extra-scanlines", "263"}, "--extra-scanlines: 0..262\n"},
      {{"--extra-scanlines", "12x"}, "--extra-scanlines: 0..262\n"},
      {{"--console", "snes"}, "--console: nes, famicom or default\n"},
      {{"--frame-log-at", "dot"}, "--frame-log-at: vblank or mesen\n"},
      {{"--ring-frames", "5:4"}, "--ring-frames: expected FIRST:LAST\n"},
      {{"--frame-log-frames", "-1:4"}, "--frame-log-frames: expected FIRST:LAST\n"},
      {{"--ring-frames", "5"}, "--ring-frames: expected FIRST:LAST\n"},
      {{"--fds-boot-disk", "3C"}, "--fds-boot-disk: none or a side\n"},
      {{"--fds-event", "10:select"}, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
      {{"--fds-event", "x:eject"}, "--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n"},
      {{"--fds-profile", "fast"}, "--fds-profile: mesen, mesen2 or hardware\n"},
      {{"--fds-crc", "none"}, "--fds-crc: computed or mesen\n"},
      {{"--fds-write-at", "tail"}, "--fds-write-at: head or mesen\n"},
      {{"--present-size", "0x240"}, "--present-size: WxH\n"},
      {{"--save-state", "10:"}, "--save-state: FRAME:FILE\n"},
      {{"--save-state", "-1:a.state"}, "--save-state: FRAME:FILE\n"},
      {{"--save-state", "a.state"}, "--save-state: FRAME:FILE\n"},
      // A port that is no port would start the window without its server.
      {{"--tcp", "abc"}, "--tcp: a port number 1..65535\n"},
      {{"--tcp", "-1"}, "--tcp: a port number 1..65535\n"},
      {{"--tcp", "0"}, "--tcp: a port number 1..65535\n"},
      {{"--tcp", "65536"}, "--tcp: a port number 1..65535\n"},
      {{"--tcp", "4370x"}, "--tcp: a port number 1..65535\n"},
      {{"--tcp", ""}, "--tcp: a port number 1..65535\n"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.message;
    EXPECT_EQ(p.err, c.message);
  }
}

TEST(Options, ValuesAndHeadlessness) {
  Parsed p = parse({"game.nes", "--frames", "30", "--ram-init", "ones", "--region", "pal", "--align", "4",
                    "--extra-scanlines", "10", "--fds-event", "120:insert=1B", "--ring-frames", "2:9", "--ring-out", "r.txt",
                    "--save-state", "10:a.state", "--save-state", "10:b.state", "--interp-only"});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_STREQ(p.o.image_path, "game.nes");
  EXPECT_TRUE(p.o.headless);
  EXPECT_EQ(p.o.frames, 30);
  EXPECT_EQ(p.o.ram_init, 2);
  EXPECT_EQ(p.o.region, 1);
  EXPECT_EQ(p.o.align, 4);
  EXPECT_EQ(p.o.extra_scanlines, 10);
  EXPECT_EQ(p.o.ring_frames.first, 2);
  EXPECT_EQ(p.o.ring_frames.last, 9);
  ASSERT_EQ(p.o.save_states.size(), 2u);
  EXPECT_EQ(p.o.save_states[1].path, "b.state");
  EXPECT_TRUE(p.o.interp_only);

  // Options that do not make a run headless.
  Parsed w = parse({"game.nes", "--interp-only", "--scale", "3", "--window-input", "in.txt", "--tcp", "4370"});
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_FALSE(w.o.headless);
  EXPECT_EQ(w.o.window_options.size(), 1u);

  // Each frame or interval with its output is taken.
  Parsed pairs = parse({"game.nes", "--state-frame", "5", "--state-out", "s.txt", "--shot-every", "0", "--screenshot",
                        "a.png", "--frame-log-frames", "1:2", "--frame-log", "f.bin"});
  ASSERT_TRUE(pairs.ok) << pairs.err;
  EXPECT_EQ(pairs.o.state_frame, 5);

  // The later of --input and --window-input wins.
  Parsed i = parse({"--input", "a.txt", "--window-input", "b.txt"});
  ASSERT_TRUE(i.ok);
  EXPECT_STREQ(i.o.input_path, "b.txt");
}

}  // namespace

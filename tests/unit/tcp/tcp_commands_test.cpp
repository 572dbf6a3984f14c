// The automation commands' argument checks and replies that need no open
// window: each row is one request line and the exact reply it must get.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/tcp/soft_renderer.h"
#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/machine.h"
#include "console/ppu.h"
#include "fds/fds.h"
#include "fds/fds_front.h"
#include "fds/fds_hle.h"
#include "window/tcp_server.h"
#include "window/window.h"

namespace {

// Replies collected by the sink, one element per call, so the element count is the number of
// replies sent. Every test shares it, and run() empties it before each request. A test that reads
// it after a present must clear it first, or an earlier reply is counted too.
std::vector<std::string> sunk;
void sink(const char* data, size_t length) { sunk.emplace_back(data, length); }

// Routes replies into memory instead of a client: run() feeds a request line to the dispatcher,
// which answers through tcp_reply_sink. The sink pointer and the holds are globals that outlive a
// test, so they are put back on the way out. Other globals, such as a loaded disk or the settings
// path, are not covered here; a test that touches them has to undo that itself.
struct Commands : ::testing::Test {
  void SetUp() override {
    tcp_clear_commands();
    tcp_register_builtin_commands();
    tcp_reset_holds();
    tcp_reply_sink = sink;
  }
  void TearDown() override {
    tcp_reply_sink = nullptr;
    tcp_reset_holds();
  }
  // Gives the reply text only when the request got exactly one. Any other count comes back as a
  // marker such as "<0 replies>", which no JSON reply can equal, so a silent or doubled answer
  // fails the comparison. A queued request is expected to give the zero marker.
  std::string run(const std::string& text) {
    sunk.clear();
    // The dispatcher takes a writable C string, so the request is copied into a buffer of its own.
    // The copied range leaves out the terminator, which is why a zero is pushed after it.
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    tcp_dispatch_line(line.data());
    return sunk.size() == 1 ? sunk[0] : "<" + std::to_string(sunk.size()) + " replies>";
  }
};

// The text goes in as it stands, with no JSON escaping, so a message holding quotes must already
// carry its backslashes. The closing newline is part of the reply being compared.
std::string err(int id, const std::string& text) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"err\":\"" + text + "\"}\n";
}
// The extra fields are raw JSON members without a leading comma; the comma is added only when
// there are some. ok(13) gives {"id":13,"ok":true} and a newline.
std::string ok(int id, const std::string& fields = "") {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true" + (fields.empty() ? "" : "," + fields) + "}\n";
}

// The rows sit on the edges of the accepted ranges. Reading 2 bytes at 65535 would run past the 64
// KB address space, and 0x100000000 would become address 0 if it were cut to 32 bits. Width 63 and
// height 59 are refused, while 64 by 60, the one success here, is accepted. With no disk loaded, a
// valid and a nonsense disk operation get the same answer.
TEST_F(Commands, ArgumentErrorsAnswerWithTheirExactText) {
  // Each quote is written with three backslashes so that the string holds a backslash and a quote,
  // the escaped form the JSON reply carries.
  const std::string key_err = "key: name must be an SDL key name (\\\"D\\\", \\\"Return\\\", \\\"Escape\\\", \\\"F1\\\")";
  const std::string action_err =
      "action: a shortcut (disk, menu, fast_forward, screenshot, fullscreen) or a button (a ... right)";
  struct Case {
    const char* line;
    std::string reply;
  } cases[] = {
      {R"({"cmd":"read_ram","id":1,"len":0})", err(1, "read_ram: addr, len (<= 4096)")},
      {R"({"cmd":"read_ram","id":1,"len":4097})", err(1, "read_ram: addr, len (<= 4096)")},
      {R"({"cmd":"read_ram","id":1,"addr":65535,"len":2})", err(1, "read_ram: addr, len (<= 4096)")},
      {R"({"cmd":"read_ram","id":1,"addr":-1})", err(1, "read_ram: addr, len (<= 4096)")},
      {R"({"cmd":"read_ram","id":1,"addr":"0x100000000","len":1})", err(1, "read_ram: addr, len (<= 4096)")},
      {R"({"cmd":"key","id":2})", err(2, key_err)},
      {R"({"cmd":"key","id":2,"name":"NoSuchKey"})", err(2, key_err)},
      {R"({"cmd":"key","id":2,"name":"none"})", err(2, key_err)},
      {R"({"cmd":"pad","id":3})",
       err(3, "pad: buttons is SDL controller button names joined by + (\\\"leftshoulder\\\", \\\"a+start\\\")")},
      {R"({"cmd":"pad","id":3,"buttons":"a+bogus"})", err(3, "pad: unknown button names")},
      {R"({"cmd":"pad","id":3,"buttons":"leftx+"})", err(3, "pad: unknown button names")},
      {R"({"cmd":"pad","id":3,"buttons":"none"})", err(3, "pad: unknown button names")},
      {R"({"cmd":"action","id":4})", err(4, "action: name")},
      {R"({"cmd":"action","id":4,"name":"a","player":3})", err(4, action_err)},
      {R"({"cmd":"action","id":4,"name":"turbo"})", err(4, action_err)},
      {R"({"cmd":"disk","id":5,"do":"eject"})", err(5, "disk: not a disk program")},
      {R"({"cmd":"disk","id":5,"do":"nonsense"})", err(5, "disk: not a disk program")},
      {R"({"cmd":"hle","id":6,"axis":"fast-load"})",
       err(6, "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)")},
      {R"({"cmd":"hle","id":6,"axis":"warp","value":"on"})", err(6, "hle: unknown axis")},
      {R"({"cmd":"menu","id":7,"open":true})", err(7, "menu: this window has no runtime menu")},
      {R"({"cmd":"screenshot","id":8})", err(8, "screenshot: path")},
      {R"({"cmd":"screenshot","id":8,"path":"x.png","layer":"both"})",
       err(8, "screenshot: layer is picture (the game alone) or ui (what the window presents)")},
      {R"({"cmd":"ring_dump","id":9})", err(9, "ring_dump: path [first, last]")},
      {R"({"cmd":"ring_dump","id":9,"path":"nonexistent-dir/ring.txt"})", err(9, "cannot write the file: No such file or directory")},
      {R"({"cmd":"save_state","id":10})", err(10, "save_state: path")},
      {R"({"cmd":"load_state","id":11,"path":""})", err(11, "load_state: path")},
      {R"({"cmd":"video","id":12,"mode":"4:5"})", err(12, "video: mode is stock, 16:9, 21:9, 32:9 or fit")},
      {R"({"cmd":"window_size","id":13,"w":63,"h":100})", err(13, "window_size: w, h")},
      {R"({"cmd":"window_size","id":13,"w":640,"h":59})", err(13, "window_size: w, h")},
      {R"({"cmd":"window_size","id":13,"w":8193,"h":100})", err(13, "window_size: w, h")},
      {R"({"cmd":"window_size","id":13,"w":640})", err(13, "window_size: w, h")},
      {R"({"cmd":"window_size","id":13,"w":64,"h":60})", ok(13)},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.reply) << c.line;
}

// The rows build on each other and must keep their order: the second expects auto-swap still at 1
// from the first, and the third expects fast-load still at -1 from the second. The settings bytes
// are 1 for on, 0 for off and -1 for default, and an unknown value such as "maybe" is accepted as
// default.
TEST_F(Commands, HleSetsTheSettingsByteResolvesAndWritesConfigIni) {
  // A cartridge: auto-swap cannot be had, the reply says so in the status.
  fds_hle_clear_options();
  const std::string dir = test_temp_dir("tcp_hle");
  const std::string ini = dir + "/config.ini";
  // The settings path is a global, pointed at a temporary folder so that the writes land there.
  snprintf(win_settings_path, sizeof win_settings_path, "%s", ini.c_str());
  // Both start values differ from what the rows set (-1 to 1, then 1 to -1), so a command that
  // changed nothing would be noticed.
  win_settings.FdsAutoSwap = -1;
  win_settings.FdsFastLoad = 1;
  struct Case {
    const char* line;
    std::string reply;
    // Both axes are checked after each row, so a command that disturbs the other axis fails too.
    int8_t auto_swap, fast_load;
    const char* ini_line;  // expected in config.ini, or null when nothing is written
  } cases[] = {
      {R"({"cmd":"hle","id":6,"axis":"auto-swap","value":"on"})", ok(6, "\"hle\":\"HLE OFF (NO SWAP)\""), 1, 1,
       "AutoSwap = on"},
      {R"({"cmd":"hle","id":6,"axis":"fast-load","value":"maybe"})", ok(6, "\"hle\":\"HLE OFF (NO SWAP)\""), 1, -1,
       "FastLoad = default"},
      {R"({"cmd":"hle","id":6,"axis":"auto-swap","value":"off"})", ok(6, "\"hle\":\"HLE OFF\""), 0, -1,
       "AutoSwap = off"},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.reply) << c.line;
    EXPECT_EQ(win_settings.FdsAutoSwap, c.auto_swap) << c.line;
    EXPECT_EQ(win_settings.FdsFastLoad, c.fast_load) << c.line;
    // Stays empty if the file cannot be opened, so a file that was never written fails the search
    // below.
    std::string text;
    if (FILE* f = fopen(ini.c_str(), "r")) {
      char buf[4096];
      text.assign(buf, fread(buf, 1, sizeof buf, f));
      fclose(f);
    }
    EXPECT_NE(text.find(c.ini_line), std::string::npos) << c.line << "\n" << text;
  }
  // config.ini cannot be written: the axis still changed, and the reply says
  // the change was not kept.
  snprintf(win_settings_path, sizeof win_settings_path, "%s/no-such-folder/config.ini", dir.c_str());
  // The last row left auto-swap at 0, so finding 1 after this request proves the setting changed
  // even though the file could not be written.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(R"({"cmd":"hle","id":7,"axis":"auto-swap","value":"on"})"),
            ok(7, "\"hle\":\"HLE OFF (NO SWAP)\",\"saved\":false"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write the settings file "), std::string::npos);
  EXPECT_EQ(win_settings.FdsAutoSwap, 1);
  testing::internal::GetCapturedStdout();
  // The path and the HLE options outlast the fixture, so they are reset here for the tests that
  // follow.
  win_settings_path[0] = 0;
  fds_hle_clear_options();
  fds_hle_configure(false, false, 0, 0);
}

// One drive carries its state from row to row, starting with side 0 inserted. Eject needs a side
// in the drive and insert needs an empty one, so repeating either is refused. Choosing the side
// already inserted changes nothing; choosing side 0 while side 1 is in ejects at once. No frames
// run here, so the chosen side is not in the drive yet and the rows after it still read -1.
TEST_F(Commands, DiskOperationsOnADiskProgram) {
  std::vector<uint8_t> bios(8192, 0xEA);
  // Two sides, each a bare disk header.
  std::vector<uint8_t> img(16 + 2 * 65500, 0);
  // The signature is followed by the number of sides, 2; the rest of the 16-byte header stays
  // zero. Side 0 then starts at 16 and side 1 at 16 + 65500 = 65516.
  memcpy(img.data(), "FDS\x1a\x02", 5);
  for (int s = 0; s < 2; s++) {
    uint8_t* side = img.data() + 16 + s * 65500;
    side[0] = 0x01;
    memcpy(side + 1, "*NINTENDO-HVC*", 14);
    // The side number is what tells the two otherwise identical sides apart.
    side[21] = uint8_t(s);
    side[56] = 0x02;
  }
  ASSERT_TRUE(fds_load(bios.data(), bios.size(), img.data(), img.size(), nullptr));
  fds_front_clear();
  const std::string refused = err(8, "disk: refused (see the drive state)");
  struct Case {
    const char* line;
    std::string reply;
    // The side expected in the drive after the row, or -1 for an empty drive.
    int32_t inserted;
  } cases[] = {
      {R"({"cmd":"disk","id":8,"do":"eject"})", ok(8), -1},
      {R"({"cmd":"disk","id":8,"do":"eject"})", refused, -1},
      {R"({"cmd":"disk","id":8,"do":"insert"})", refused, -1},
      {R"({"cmd":"disk","id":8,"do":"insert","side":2})", refused, -1},
      {R"({"cmd":"disk","id":8,"do":"insert","side":1})", ok(8), 1},
      {R"({"cmd":"disk","id":8,"do":"insert","side":0})", refused, 1},
      {R"({"cmd":"disk","id":8,"do":"choose","side":1})", ok(8), 1},
      {R"({"cmd":"disk","id":8,"do":"choose","side":5})", refused, 1},
      {R"({"cmd":"disk","id":8,"do":"choose"})", refused, 1},
      {R"({"cmd":"disk","id":8,"do":"choose","side":0})", ok(8), -1},
      {R"({"cmd":"disk","id":8})", ok(8), -1},
      {R"({"cmd":"disk","id":8,"do":"flip"})", err(8, "disk: do is press, choose, eject or insert"), -1},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.reply) << c.line;
    EXPECT_EQ(fds_inserted_side(), c.inserted) << c.line;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" eject side 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" insert side 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" eject side 1 (disk action)\n"), std::string::npos) << out;
  // Comes from the request without "do", which acts as a press: side 0 was already on its way, so
  // the press moves the target on to side 1.
  EXPECT_NE(out.find(" disk action: next side (side -1, target 1)\n"), std::string::npos) << out;
  // The disk would otherwise stay loaded after this test, and the argument checks expect no disk
  // program.
  fds_front_clear();
  fds_unload();
}

// Slots 0 to 7 are the first player's buttons, 8 to 15 the second's, and shortcuts start at 16;
// start for player 2 is 8 + 3 = 11. Without "frames" a hold lasts 3; 0 is raised to 1 and 50000 is
// cut to 36000.
TEST_F(Commands, ActionsSetTheirHoldsWithTheFramesGiven) {
  struct Case {
    const char* line;
    int slot;
    int32_t frames;
  } cases[] = {
      {R"({"cmd":"action","name":"a"})", 0, 3},
      {R"({"cmd":"action","name":"right","player":1,"frames":9})", 7, 9},
      {R"({"cmd":"action","name":"start","player":2,"frames":0})", 8 + 3, 1},
      {R"({"cmd":"action","name":"disk","player":3})", 16, 3},  // shortcuts ignore the player
      {R"({"cmd":"action","name":"load_state","frames":50000})", 22, 36000},
  };
  for (const Case& c : cases) {
    // Every slot is compared below, so the previous row's hold must be gone first.
    tcp_reset_holds();
    EXPECT_EQ(run(c.line), ok(0)) << c.line;
    for (int i = 0; i < TCP_ACTION_COUNT; i++) EXPECT_EQ(tcp_holds.actions[i], i == c.slot ? c.frames : 0) << c.line;
  }
}

// The numbers are SDL scancodes, which index input_held_keys directly: 40 is Return, 41 Escape and
// 7 the D key. A hold without "frames" lasts 3 here as well.
TEST_F(Commands, KeyHoldUsesTheScancodeOfTheNameOrAlias) {
  struct Case {
    const char* line;
    int scancode;
    int32_t frames;
  } cases[] = {{R"({"cmd":"key","name":"Return","frames":1})", 40, 1},
               {R"({"cmd":"key","name":"esc"})", 41, 3},
               {R"({"cmd":"key","name":"D","frames":12})", 7, 12}};
  for (const Case& c : cases) {
    tcp_reset_holds();
    EXPECT_EQ(run(c.line), ok(0)) << c.line;
    EXPECT_EQ(input_held_keys[c.scancode], c.frames) << c.line;
  }
}

TEST_F(Commands, PingAndModStatsFields) {
  EXPECT_EQ(run(R"({"cmd":"ping","id":3})"), ok(3, "\"frame\":" + std::to_string(win_frame_counter())));
  std::string stats = run(R"({"cmd":"mod_stats"})");
  // rfind with position 0 matches only at the start, so this is a prefix test: the fields and
  // their order are fixed up to "composed", whose value is left open.
  EXPECT_EQ(stats.rfind("{\"id\":0,\"ok\":true,\"hook_sites\":0,\"armed\":false,\"fired\":0,\"handled\":0,"
                        "\"mismatched\":0,\"scopes\":0,\"calls\":0,\"call_cycles\":0,\"call_failures\":0,\"composed\":",
                        0),
            0u)
      << stats;
}

TEST_F(Commands, PictureScreenshotWritesAPngAndReportsItsSize) {
  const std::string folder = test_temp_dir("tcp");
  const char* dir = folder.c_str();
  // Client-named files live in the working folder.
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  std::string path = "shot.png";
  std::string reply = run("{\"cmd\":\"screenshot\",\"id\":4,\"path\":\"" + path + "\"}");
  EXPECT_EQ(reply, ok(4, "\"path\":\"" + path + "\",\"size\":[256,240]"));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[8] = {};
  EXPECT_EQ(fread(magic, 1, 8, f), 8u);
  fclose(f);
  // A PNG signature has the letters PNG from its second byte on, hence index 1 and not 0.
  EXPECT_EQ(magic[1], 'P');
  EXPECT_EQ(magic[2], 'N');
  unlink(path.c_str());
  ASSERT_EQ(chdir(old_cwd), 0);
}

// Pipelined "ui" screenshots wait together for the next present, which
// answers every one of them in order, each with its own file; one more than
// the queue holds is refused at once. Without a renderer each gets SDL's error.
TEST_F(Commands, UiScreenshotsWaitForThePresentAndEveryOneIsAnswered) {
  const std::string folder = test_temp_dir("tcp_ui");
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  // Must succeed, so the temporary folder may not already hold a "sub" from an earlier run.
  ASSERT_EQ(mkdir("sub", 0755), 0);
  {
    // Takes the place of win_renderer until the end of this block; the requests after it then meet
    // the renderer that was there before.
    SoftRenderer soft(320, 200);
    ASSERT_NE(soft.renderer, nullptr) << SDL_GetError();
    std::vector<std::string> paths;
    for (int i = 0; i < TCP_UI_SHOTS_MAX; i++) {
      // Even shots go to the working folder and odd ones to the subfolder: ui0.png, sub/ui1.png,
      // ui2.png and so on.
      paths.push_back((i % 2 ? "sub/ui" : "ui") + std::to_string(i) + ".png");
      EXPECT_EQ(run("{\"cmd\":\"screenshot\",\"id\":" + std::to_string(10 + i) +
                    ",\"layer\":\"ui\",\"path\":\"" + paths.back() + "\"}"),
                "<0 replies>");
    }
    // The loop has filled the queue, so this one is answered immediately. The expected text names
    // 8, so changing TCP_UI_SHOTS_MAX means changing this line as well.
    EXPECT_EQ(run(R"({"cmd":"screenshot","id":99,"layer":"ui","path":"over.png"})"),
              err(99, "screenshot: 8 ui screenshots already wait for the next frame"));
    // The refusal above is still stored and would be counted among the answers of the present.
    sunk.clear();
    tcp_after_present();
    ASSERT_EQ(sunk.size(), size_t(TCP_UI_SHOTS_MAX));
    for (int i = 0; i < TCP_UI_SHOTS_MAX; i++) {
      EXPECT_EQ(sunk[size_t(i)], ok(10 + i, "\"path\":\"" + paths[size_t(i)] + "\",\"size\":[320,200]"));
      struct stat st;
      EXPECT_EQ(stat(paths[size_t(i)].c_str(), &st), 0) << paths[size_t(i)];
    }
    EXPECT_NE(access("over.png", F_OK), 0);
    sunk.clear();
    // The first present must have emptied the queue, so a second one has nothing to answer.
    tcp_after_present();
    EXPECT_TRUE(sunk.empty()) << "answered twice";
  }
  // A missing renderer does not refuse the request; it is queued as usual and fails only at the
  // present.
  EXPECT_EQ(run(R"({"cmd":"screenshot","id":5,"layer":"ui","path":"a.png"})"), "<0 replies>");
  EXPECT_EQ(run(R"({"cmd":"screenshot","id":6,"layer":"ui","path":"b.png"})"), "<0 replies>");
  sunk.clear();
  tcp_after_present();  // no renderer here: every request gets SDL's error
  ASSERT_EQ(sunk.size(), 2u);
  EXPECT_EQ(sunk[0].rfind("{\"id\":5,\"ok\":false,\"err\":", 0), 0u) << sunk[0];
  EXPECT_EQ(sunk[1].rfind("{\"id\":6,\"ok\":false,\"err\":", 0), 0u) << sunk[1];
  ASSERT_EQ(chdir(old_cwd), 0);
}

TEST_F(Commands, LoadStateOfAMissingFileAnswersTheLoadersText) {
  std::string reply = run(R"({"cmd":"load_state","id":8,"path":"nonexistent-dir/s.cycstate"})");
  EXPECT_EQ(reply.rfind("{\"id\":8,\"ok\":false,\"err\":\"", 0), 0u) << reply;
  // err(8, "") is the same reply with an empty reason, so anything longer carries some text from
  // the loader without fixing its wording.
  EXPECT_GT(reply.size(), err(8, "").size()) << "the loader's reason is passed on";
}

}  // namespace

namespace {

// The reset command presses the console's button for the next frame and
// says whether the console's reset reaches the PPU.
TEST_F(Commands, ResetPressesTheButtonForTheNextFrame) {
  const std::vector<uint8_t> rom = cart_build_rom({});
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  // With output stage 1 the reset reaches the PPU, with stage 2 it does not. The word in ppu goes
  // into the reply unquoted, as a JSON boolean.
  struct Case {
    int stage;
    const char* ppu;
  } cases[] = {{1, "true"}, {2, "false"}};
  for (const Case& c : cases) {
    apu_set_output_stage(c.stage);
    cpu_power_on_machine(0);
    // Cleared after power-on, so that the values checked below can only come from the reset
    // command.
    cpu.reset_at_frame_start = 0;
    cpu.reset_pending = 0;
    ppu.warmup = 0;
    EXPECT_EQ(run(R"({"cmd":"reset","id":4})"),
              ok(4, "\"frame\":" + std::to_string(win_frame_counter()) + ",\"ppu\":" + c.ppu));
    EXPECT_EQ(cpu.reset_at_frame_start, 1) << c.stage;
    EXPECT_EQ(cpu.reset_pending, 1) << c.stage;
    // Warmup goes from 0 to 1 only when the reset reaches the PPU; with stage 2 it must stay at
    // the 0 set above.
    EXPECT_EQ(ppu.warmup, c.stage == 1 ? 1 : 0) << c.stage;
  }
  // The output stage is global and would carry over into later tests.
  apu_set_output_stage(0);
}

}  // namespace

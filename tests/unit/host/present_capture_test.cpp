// Headless presentation captures: the numbered pictures and the last one of a
// run with its statistics line, the presented width of a wide mode, and the
// game extension's composed picture taken only at a usable size. Also the
// extension's state-loaded call after --load-state.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exec/plugin_host.h"
#include "runner/host.h"
#include "runner/present.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"

namespace {

int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
  args.insert(args.begin(), "kestrune");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int code = host_main(int(args.size()), argv.data());
  std::fflush(stderr);
  std::fflush(stdout);
  const std::string e = testing::internal::GetCapturedStderr();
  const std::string o = testing::internal::GetCapturedStdout();
  if (out) *out = o;
  if (err) *err = e;
  return code;
}

// Width and height from a PNG's header; -1 when there is no readable file.
std::pair<int, int> png_size(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {-1, -1};
  unsigned char h[24] = {};
  const size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (n != sizeof h) return {-1, -1};
  auto be = [&h](int at) { return int(h[at]) << 24 | int(h[at + 1]) << 16 | int(h[at + 2]) << 8 | int(h[at + 3]); };
  return {be(16), be(20)};
}

bool exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

struct Composed {
  int width, height;
  std::vector<uint32_t> pixels;
  int state_loads;
} composed;

const uint32_t* composed_frame(void*, int* w, int* h) {
  *w = composed.width;
  *h = composed.height;
  return composed.pixels.data();
}
void state_loaded(void*) { composed.state_loads++; }

GameExtensionHook extension;
const GameExtensionHook* extension_getter() { return &extension; }

class PresentCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test_temp_dir("present");
    rom = dir + "/game.nes";
    const std::vector<uint8_t> img = cart_build_rom({});
    FILE* f = std::fopen(rom.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(img.data(), 1, img.size(), f);
    std::fclose(f);
    present_reset();
    composed = Composed{300, 200, std::vector<uint32_t>(size_t(9000) * 10, 0xFF102030u), 0};
    extension = GameExtensionHook{};
  }
  void TearDown() override {
    hook_game_extension_getter = hook_null_table;
    hook_reset_for_tests();
    present_reset();
  }
  void use_extension() {
    hook_game_extension_getter = extension_getter;
    hook_reset_for_tests();
  }
  std::string dir, rom;
};

TEST_F(PresentCapture, NumberedPicturesTheLastOneAndTheLine) {
  std::string out;
  ASSERT_EQ(run({rom, "--headless", "--no-save", "--frames", "5", "--present-out", dir + "/p.png", "--present-every",
                 "2"},
                &out),
            0);
  for (const char* name : {"p_00000.png", "p_00002.png", "p_00004.png", "p.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(png_size(dir + "/" + name), std::make_pair(256, 240));
  }
  for (const char* name : {"p_00001.png", "p_00003.png", "p_00005.png"}) EXPECT_FALSE(exists(dir + "/" + name)) << name;
  EXPECT_NE(out.find("present: width 256 (stock), 0 composed, 0 pillarboxed, 3 native\n"), std::string::npos) << out;
}

TEST_F(PresentCapture, WithoutAnIntervalOnlyTheLastPicture) {
  ASSERT_EQ(run({rom, "--headless", "--no-save", "--frames", "3", "--present-out", dir + "/q"}), 0);
  EXPECT_EQ(png_size(dir + "/q"), std::make_pair(256, 240));
  EXPECT_FALSE(exists(dir + "/q_00000.png"));
}

TEST_F(PresentCapture, UnwritableCaptureEndsWithCode2) {
  std::string err;
  EXPECT_EQ(run({rom, "--headless", "--no-save", "--frames", "1", "--present-out", dir + "/no/such/p.png"}, nullptr,
                &err),
            2);
  EXPECT_NE(err.find("cannot write " + dir + "/no/such/p.png: No such file or directory\n"), std::string::npos) << err;
}

TEST_F(PresentCapture, WideModeUsesThePresentedWidth) {
  present_set_mode(PRESENT_16_9);
  present_set_drawable_size(1920, 1080);
  ASSERT_TRUE(host_write_presentation_capture((dir + "/wide.png").c_str(), 0, 0, false));
  EXPECT_EQ(png_size(dir + "/wide.png"), std::make_pair(426, 240));
}

TEST_F(PresentCapture, ExtensionPictureOnlyAtAUsableSize) {
  extension.frame = composed_frame;
  use_extension();
  const struct {
    int width, height;
    std::pair<int, int> expected;
  } cases[] = {
      {300, 200, {300, 200}}, {1, 8192, {1, 8192}}, {0, 200, {256, 240}}, {9000, 10, {256, 240}}, {300, 0, {256, 240}},
  };
  for (const auto& c : cases) {
    composed.width = c.width;
    composed.height = c.height;
    composed.pixels.assign(size_t(c.width > 0 ? c.width : 1) * size_t(c.height > 0 ? c.height : 1), 0xFF102030u);
    const std::string path = dir + "/ext_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    ASSERT_TRUE(host_write_presentation_capture(path.c_str(), 7, 0, true));
    char numbered[1024];
    host_numbered_name(path.c_str(), 7, numbered, sizeof numbered);
    EXPECT_EQ(png_size(numbered), c.expected) << c.width << "x" << c.height;
  }
}

TEST_F(PresentCapture, LoadedStateIsAnnouncedToTheExtension) {
  extension.state_loaded = state_loaded;
  use_extension();
  const std::string state = dir + "/s.state";
  ASSERT_EQ(run({rom, "--headless", "--no-save", "--frames", "2", "--save-state", "1:" + state}), 0);
  EXPECT_EQ(composed.state_loads, 0);
  ASSERT_EQ(run({rom, "--headless", "--no-save", "--frames", "4", "--load-state", state}), 0);
  EXPECT_EQ(composed.state_loads, 1);
}

}  // namespace

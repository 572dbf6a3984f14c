#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/plugin_host.h"
#include "runner/options.h"

namespace {

std::vector<std::string> calls;
const GameOption kOptions[] = {
    {"--speed", 1, "game speed"},
    {"--cheats", 0, nullptr},
};

GameExtensionHook make_table() {
  GameExtensionHook t{};
  t.options = kOptions;
  t.option_count = 2;
  t.apply_option = [](void*, const char* name, const char* value) {
    calls.push_back(std::string("apply ") + name + (value ? std::string("=") + value : ""));
    return !(value && std::string(value) == "bad");
  };
  t.start = [](void*) { calls.push_back("start"); };
  t.frame_begin = [](void*) { calls.push_back("begin"); };
  t.frame_end = [](void*) { calls.push_back("end"); };
  t.pads = [](void*, uint8_t pads[2]) { pads[1] |= 0x80; };
  t.audio_rate = 44100;
  return t;
}

GameExtensionHook test_table;
const GameExtensionHook* test_getter() { return &test_table; }

class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    hook_reset_for_tests();
  }
  void TearDown() override {
    hook_game_extension_getter = hook_null_table;
    hook_reset_for_tests();
  }
  void use_extension() {
    test_table = make_table();
    hook_game_extension_getter = test_getter;
    hook_reset_for_tests();
  }
};

bool parse(std::vector<const char*> args, std::string* err) {
  args.insert(args.begin(), "kestrune");
  HostOptions o;
  testing::internal::CaptureStderr();
  bool ok = host_parse_options(int(args.size()), const_cast<char**>(args.data()), &o);
  *err = testing::internal::GetCapturedStderr();
  return ok;
}

TEST_F(PluginHost, WithoutAnExtensionEverythingIsPlain) {
  std::string err;
  EXPECT_FALSE(parse({"game.nes", "--speed", "2"}, &err));
  EXPECT_EQ(err, "unknown argument: --speed (--help lists the options)\n");
  uint8_t pads[2] = {0x12, 0x34};
  hook_filter_pads(pads);
  EXPECT_EQ(pads[0], 0x12);
  EXPECT_EQ(pads[1], 0x34);
  EXPECT_EQ(hook_audio_rate(48000), 48000);
  testing::internal::CaptureStderr();
  hook_print_game_options(stderr);
  EXPECT_TRUE(hook_apply_game_options());
  EXPECT_TRUE(hook_load_mods(nullptr, nullptr, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(hook_load_mods("mods", nullptr, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[mods] this program is built without mod support; mods is not read\n");
}

TEST_F(PluginHost, ExtensionOptionsAreTakenAndAppliedInOrder) {
  use_extension();
  std::string err;
  ASSERT_TRUE(parse({"game.nes", "--cheats", "--speed", "3"}, &err)) << err;
  ASSERT_TRUE(hook_apply_game_options());
  EXPECT_EQ(calls, (std::vector<std::string>{"apply --cheats", "apply --speed=3", "start"}));

  hook_reset_for_tests();
  EXPECT_FALSE(parse({"game.nes", "--speed"}, &err));
  EXPECT_EQ(err, "--speed needs a value\n");

  hook_reset_for_tests();
  calls.clear();
  ASSERT_TRUE(parse({"game.nes", "--speed", "bad"}, &err));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hook_apply_game_options());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--speed: invalid value bad\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"apply --speed=bad"}));  // start is not reached
}

TEST_F(PluginHost, ExtensionSeesPadsFramesAudioAndPrintsUsage) {
  use_extension();
  uint8_t pads[2] = {0x01, 0x02};
  hook_filter_pads(pads);
  EXPECT_EQ(host_pads[0], 0x01);  // what the extension was shown
  EXPECT_EQ(pads[1], 0x82);       // what it changed
  EXPECT_EQ(hook_audio_rate(48000), 44100);
  hook_frame_begin();
  hook_frame_end();
  EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end"}));
  testing::internal::CaptureStderr();
  hook_print_game_options(stderr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "       game options:\n"
            "         --speed VALUE  game speed\n"
            "         --cheats  \n");
}

}  // namespace

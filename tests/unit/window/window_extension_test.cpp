// A game extension in the game window (SDL's dummy drivers): one frame-begin
// and one frame-end per frame, its pad filter's bytes at the controller
// ports, window events handed over with the player rule, and the audio rate
// asked of it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "console/apu.h"
#include "console/machine.h"
#include "exec/plugin_host.h"
#include "exec/run.h"
#include "tests/support/cart_rom_builder.h"
#include "window/menu_client.h"
#include "window/window.h"

namespace {

struct Seen {
  int begins = 0, ends = 0;
  int unbalanced = 0;  // a begin without the end of the frame before it
  std::vector<uint8_t> port0;  // controller port 0 when each frame began
  int user_events = 0;
  int players_other_than_none = 0;
  int sample_blocks = 0;
} seen;

void frame_begin(void*) {
  if (seen.begins != seen.ends) seen.unbalanced++;
  seen.begins++;
  seen.port0.push_back(apu.buttons[0]);
  if (seen.begins == 1) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
  }
}
void frame_end(void*) { seen.ends++; }
void pads(void*, uint8_t p[2]) { p[0] = 0x81; }
void sdl_event(void*, const SDL_Event* e, int player) {
  if (e->type == SDL_USEREVENT) seen.user_events++;
  if (player != -1) seen.players_other_than_none++;
}
void samples(void*, const int16_t*, int) { seen.sample_blocks++; }

GameExtensionHook extension;
const GameExtensionHook* getter() { return &extension; }

TEST(WindowExtension, SeesEveryFrameItsPadsAndTheEvents) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  extension = GameExtensionHook{};
  extension.frame_begin = frame_begin;
  extension.frame_end = frame_end;
  extension.pads = pads;
  extension.sdl_event = sdl_event;
  extension.audio_samples = samples;
  hook_game_extension_getter = getter;
  hook_reset_for_tests();
  ASSERT_TRUE(cart_load_spec(CartRomSpec{}));
  cpu_power_on_machine(0);
  run_power_on();
  win_reset_options();
  win_options.hidden = true;
  win_options.uncapped = true;
  win_options.exit_after = 5;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = win_run("extension test", 0);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  hook_game_extension_getter = hook_null_table;
  hook_reset_for_tests();
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(seen.begins, 5);
  EXPECT_EQ(seen.ends, 5);
  EXPECT_EQ(seen.unbalanced, 0);
  ASSERT_EQ(seen.port0.size(), 5u);
  for (uint8_t b : seen.port0) EXPECT_EQ(b, 0x81);
  EXPECT_EQ(seen.user_events, 1);
  EXPECT_EQ(seen.players_other_than_none, 0);
  EXPECT_GT(seen.sample_blocks, 0);
}

TEST(WindowExtension, EventsReachTheGameOnlyWhileItRuns) {
  const struct {
    uint32_t type;
    bool menu_open, paused, reaches;
  } cases[] = {
      {SDL_KEYDOWN, false, false, true},
      {SDL_KEYDOWN, true, false, false},
      {SDL_KEYDOWN, false, true, false},
      {SDL_CONTROLLERAXISMOTION, true, true, false},
      {SDL_CONTROLLERDEVICEREMOVED, true, true, true},
      {SDL_CONTROLLERDEVICEADDED, true, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win_event_reaches_game(c.type, c.menu_open, c.paused), c.reaches) << c.type << c.menu_open << c.paused;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  EXPECT_EQ(win_event_player(&key), -1);
}

// With the in-game menu open, the loop hands the game no events: the menu
// opens in frame 2 and closes by its own Backspace (back) key, so the event
// pushed with that key never reaches the game, while those before and after,
// and a lost controller, do.
struct MenuRun {
  int begins = 0;
  bool opened = false;
  std::vector<int> game_events;  // user codes, and -1 for a lost controller
  std::vector<int> keys_seen;
} menu_run;

void push_user(int code) {
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  e.user.code = code;
  SDL_PushEvent(&e);
}

void menu_frame_begin(void*) {
  menu_run.begins++;
  if (menu_run.begins == 1) push_user(1);
  if (menu_run.begins == 2) {
    dud_ui_toggle();
    menu_run.opened = dud_ui_is_open();
    push_user(2);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 12345;
    SDL_PushEvent(&removed);
    SDL_Event back{};
    back.type = SDL_KEYDOWN;
    back.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    back.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&back);
  }
  if (menu_run.begins == 3) push_user(3);
}
void menu_sdl_event(void*, const SDL_Event* e, int) {
  if (e->type == SDL_USEREVENT) menu_run.game_events.push_back(e->user.code);
  if (e->type == SDL_CONTROLLERDEVICEREMOVED) menu_run.game_events.push_back(-1);
  if (e->type == SDL_KEYDOWN) menu_run.keys_seen.push_back(e->key.keysym.scancode);
}

TEST(WindowExtension, NoEventsReachTheGameWhileTheMenuIsOpen) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  extension = GameExtensionHook{};
  extension.frame_begin = menu_frame_begin;
  extension.sdl_event = menu_sdl_event;
  hook_game_extension_getter = getter;
  hook_reset_for_tests();
  menu_run = MenuRun{};
  ASSERT_TRUE(cart_load_spec(CartRomSpec{}));
  cpu_power_on_machine(0);
  run_power_on();
  win_reset_options();
  win_options.hidden = true;
  win_options.uncapped = true;
  win_options.exit_after = 4;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = win_run("menu events test", 0);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  hook_game_extension_getter = hook_null_table;
  hook_reset_for_tests();
  ASSERT_EQ(code, 0) << err;
  ASSERT_TRUE(menu_run.opened) << err;
  EXPECT_FALSE(dud_ui_is_open());
  EXPECT_EQ(menu_run.begins, 4);
  EXPECT_EQ(menu_run.game_events, (std::vector<int>{1, -1, 3}));
  EXPECT_TRUE(menu_run.keys_seen.empty());
}

}  // namespace

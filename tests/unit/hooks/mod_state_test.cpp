// Mod states in save states: each handler's "MOD " section round trips, a
// checker that refuses stops the whole load before anything changes, a
// loader that refuses is reported and the load goes on, and a section's
// name field is read as 64 bytes at most.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "exec/hook_sites.h"
#include "exec/mod_state.h"
#include "exec/run.h"
#include "runner/state.h"
#include "tests/support/cart_rom_builder.h"

namespace {

struct Mod {
  uint32_t value;        // what the mod keeps
  uint32_t save_size;    // bytes its saver claims to write
  bool check_ok, load_ok;
  int checked, loaded;
  uint32_t last_length;  // what the last check or load was handed
  bool had_data;
};
Mod mods[2];

template <int N>
uint32_t save(uint8_t* out, uint32_t capacity) {
  if (capacity >= 4) memcpy(out, &mods[N].value, 4);
  return mods[N].save_size;
}
template <int N>
bool check(const uint8_t* data, uint32_t length) {
  mods[N].checked++;
  mods[N].last_length = length;
  mods[N].had_data = data != nullptr;
  return mods[N].check_ok;
}
template <int N>
bool load(const uint8_t* data, uint32_t length) {
  mods[N].loaded++;
  mods[N].last_length = length;
  mods[N].had_data = data != nullptr;
  if (data && length == 4) memcpy(&mods[N].value, data, 4);
  return mods[N].load_ok;
}

class ModState : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_mod_states_reset();
    for (Mod& m : mods) m = Mod{0, 4, true, true, 0, 0, 0, false};
    ASSERT_TRUE(cart_load_spec(CartRomSpec{}));
    cpu_power_on_machine(0);
    run_power_on();
  }
  void TearDown() override { hook_mod_states_reset(); }

  std::vector<uint8_t> build(bool expect_ok = true, std::string* err_out = nullptr) {
    uint8_t* image = nullptr;
    size_t length = 0;
    char err[160] = "";
    EXPECT_EQ(state_build(&image, &length, err, sizeof err), expect_ok) << err;
    if (err_out) *err_out = err;
    std::vector<uint8_t> v(image, image + length);
    free(image);
    return v;
  }
  static std::vector<SaveStateSection> mod_sections(const std::vector<uint8_t>& image) {
    static SaveStateSection list[STATE_MAX_SECTIONS];
    char err[128];
    const int count = state_split_sections(image.data(), image.size(), list, err, sizeof err);
    std::vector<SaveStateSection> out;
    for (int i = 0; i < count; i++)
      if (list[i].tag == state_tag("MOD ")) out.push_back(list[i]);
    return out;
  }
};

TEST_F(ModState, RegistryRefusesBadNamesAndAThirtyThirdRow) {
  EXPECT_FALSE(hook_add_mod_state(nullptr, save<0>, load<0>, check<0>));
  EXPECT_FALSE(hook_add_mod_state("", save<0>, load<0>, check<0>));
  EXPECT_FALSE(hook_add_mod_state(std::string(64, 'n').c_str(), save<0>, load<0>, check<0>));
  EXPECT_TRUE(hook_add_mod_state(std::string(63, 'n').c_str(), save<0>, load<0>, check<0>));
  for (int i = 1; i < MOD_STATE_MAX; i++) EXPECT_TRUE(hook_add_mod_state("more", nullptr, nullptr, nullptr));
  EXPECT_FALSE(hook_add_mod_state("one too many", nullptr, nullptr, nullptr));
  EXPECT_EQ(hook_mod_state_count(), MOD_STATE_MAX);
  EXPECT_EQ(hook_mod_state_name(MOD_STATE_MAX), nullptr);
  EXPECT_EQ(hook_mod_state_saver(-1), nullptr);
  EXPECT_EQ(hook_mod_state_checker(MOD_STATE_MAX), nullptr);
  EXPECT_EQ(hook_mod_state_loader(nullptr), nullptr);
  EXPECT_EQ(hook_mod_state_loader("more"), nullptr);  // rows without a loader
}

TEST_F(ModState, SectionsRoundTrip) {
  ASSERT_TRUE(hook_add_mod_state("alpha", save<0>, load<0>, check<0>));
  ASSERT_TRUE(hook_add_mod_state("beta", save<1>, load<1>, check<1>));
  ASSERT_TRUE(hook_add_mod_state("silent", nullptr, nullptr, nullptr));  // no saver: no section
  mods[0].value = 0x11111111;
  mods[1].value = 0x22222222;
  const std::vector<uint8_t> image = build();
  const std::vector<SaveStateSection> sections = mod_sections(image);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].length, 64u + 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(sections[0].data), "alpha");
  EXPECT_EQ(sections[0].data[63], 0);
  mods[0].value = mods[1].value = 0;
  char err[160] = "";
  ASSERT_TRUE(state_load_memory(image.data(), image.size(), err, sizeof err)) << err;
  EXPECT_EQ(mods[0].value, 0x11111111u);
  EXPECT_EQ(mods[1].value, 0x22222222u);
  EXPECT_EQ(mods[0].checked, 1);
  EXPECT_EQ(mods[1].loaded, 1);
  EXPECT_EQ(mods[0].last_length, 4u);
  EXPECT_EQ(hook_mod_state_loader("beta"), &load<1>);
}

TEST_F(ModState, SaverThatOverrunsFailsTheSave) {
  ASSERT_TRUE(hook_add_mod_state("greedy", save<0>, load<0>, check<0>));
  mods[0].save_size = MOD_STATE_CAPACITY + 1;
  std::string err;
  build(false, &err);
  EXPECT_EQ(err, "mod state 'greedy' does not fit; nothing saved");
}

TEST_F(ModState, RefusingCheckerStopsTheLoadUntouched) {
  ASSERT_TRUE(hook_add_mod_state("alpha", save<0>, load<0>, check<0>));
  const std::vector<uint8_t> image = build();
  run_frame();
  const uint64_t after = hw.cycles;
  mods[0].check_ok = false;
  char err[160] = "";
  EXPECT_FALSE(state_load_memory(image.data(), image.size(), err, sizeof err));
  EXPECT_STREQ(err, "mod state 'alpha' is incompatible; nothing loaded");
  EXPECT_EQ(hw.cycles, after);
  EXPECT_EQ(mods[0].loaded, 0);
}

TEST_F(ModState, RefusingLoaderIsReportedAndTheLoadGoesOn) {
  ASSERT_TRUE(hook_add_mod_state("alpha", save<0>, load<0>, check<0>));
  const std::vector<uint8_t> image = build();
  mods[0].load_ok = false;
  hook_last_fired = 0x9000;
  char err[160] = "";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(state_load_memory(image.data(), image.size(), err, sizeof err)) << err;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dud state] mod 'alpha' did not take its state\n");
  EXPECT_EQ(hook_last_fired, -1);  // a site may fire again at once after a load
}

TEST_F(ModState, HandlerWithoutASectionIsHandedNothing) {
  const std::vector<uint8_t> image = build();  // no handlers yet: no sections
  ASSERT_TRUE(hook_add_mod_state("late", save<0>, load<0>, check<0>));
  char err[160] = "";
  ASSERT_TRUE(state_load_memory(image.data(), image.size(), err, sizeof err)) << err;
  EXPECT_EQ(mods[0].checked, 1);
  EXPECT_EQ(mods[0].loaded, 1);
  EXPECT_FALSE(mods[0].had_data);
  EXPECT_EQ(mods[0].last_length, 0u);
}

// A name field filled to its 64th byte without a zero names no handler, even
// one whose name is those bytes' first 63; the lookup never reads past it.
TEST_F(ModState, NameFieldWithoutZeroNamesNoHandler) {
  const std::string name63(63, 'm');
  ASSERT_TRUE(hook_add_mod_state(name63.c_str(), save<0>, load<0>, check<0>));
  std::vector<uint8_t> image = build();
  const std::vector<SaveStateSection> sections = mod_sections(image);
  ASSERT_EQ(sections.size(), 1u);
  const size_t at = size_t(sections[0].data - image.data());
  image[at + 63] = 'm';  // 64 name bytes, no zero
  char err[160] = "";
  ASSERT_TRUE(state_load_memory(image.data(), image.size(), err, sizeof err)) << err;
  EXPECT_FALSE(mods[0].had_data);
  std::vector<uint8_t> field(image.begin() + long(at), image.begin() + long(at) + 64);
  const char* heap_field = reinterpret_cast<const char*>(field.data());
  EXPECT_EQ(hook_mod_state_loader(std::string(heap_field, 64).c_str()), nullptr);
  EXPECT_FALSE(hook_mod_state_field_names(field.data(), 0));
  field[63] = 0;
  EXPECT_TRUE(hook_mod_state_field_names(field.data(), 0));
}

}  // namespace

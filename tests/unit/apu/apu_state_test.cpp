// The saved block, the "apu." state text and the state hash, and the rule
// that the game-visible state does not depend on whether sound is produced.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/trace.h"
#include "tests/support/apu_test_bus.h"

namespace {

std::string dump_text() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  apu_dump_state(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(ApuState, BlockIsTheWholeRecord) {
  size_t size = 0;
  EXPECT_EQ(apu_state_block(&size), reinterpret_cast<uint8_t*>(&apu));
  EXPECT_EQ(size, 132u);
}

TEST(ApuState, DumpAfterPowerOn) {
  apu_test_power_on(false);
  const std::string text = dump_text();
  // One line per game-visible field, bytes in memory order.
  const std::vector<std::string> lines = {
      "apu.put 00\n",
      "apu.reset_delay FF\n",
      "apu.counter 0100\n",
      "apu.len 0000000000000000000000000000000000000000\n",
      "apu.dmc_rate AC01\n",
      "apu.dmc_timer FE03\n",
      "apu.dmc_sample_addr 00C0\n",
      "apu.dmc_sample_len 0100\n",
      "apu.dmc_bits 08\n",
      "apu.buttons 0000\n",
  };
  for (const auto& l : lines) EXPECT_NE(text.find(l), std::string::npos) << l;
  EXPECT_EQ(text.find("apu.pulse1"), std::string::npos);
  EXPECT_EQ(text.find("reserved"), std::string::npos);
  int count = 0;
  for (char c : text) count += c == '\n';
  EXPECT_EQ(count, 49);
  EXPECT_EQ(text.substr(text.size() - 17), "apu.buttons 0000\n");
}

TEST(ApuState, HashCoversTheDumpedFieldsOnly) {
  apu_test_power_on(false);
  const uint64_t base = apu_hash_state(7);
  EXPECT_NE(apu_hash_state(8), base);

  apu.pulse1_timer ^= 0x55;  // channel state is not game-visible
  apu.tri_output ^= 1;
  EXPECT_EQ(apu_hash_state(7), base);

  apu.buttons[1] ^= 1;  // the last dumped byte
  EXPECT_NE(apu_hash_state(7), base);
  apu.buttons[1] ^= 1;
  apu.reserved0 = 0x5A;  // unnamed byte between dmc_level and dmc_sample_addr
  EXPECT_EQ(apu_hash_state(7), base);
}

// A register script that touches every unit: frame counter writes with bit 7,
// pulses with sweeps and envelopes, triangle, noise, a looping DMC sample,
// $4015 reads and controller reads.
std::vector<std::string> run_script(int rate) {
  apu_set_output_rate(rate);
  apu_test_power_on(false);
  for (int i = 0; i < 256; i++) apu_test_memory[0xC000 + i] = uint8_t(i * 37 + 11);
  std::vector<std::string> checkpoints;
  auto checkpoint = [&] {
    checkpoints.push_back(std::to_string(apu_hash_state(1)) + "\n" + dump_text());
  };
  struct Write {
    uint16_t addr;
    uint8_t value;
    uint32_t wait;  // cycles run after the write
  };
  const std::vector<Write> script = {
      {0x4015, 0x0F, 10},   {0x4017, 0x80, 3},    {0x4000, 0x1F, 1},    {0x4001, 0xF9, 1},
      {0x4002, 0x40, 1},    {0x4003, 0x08, 2000}, {0x4004, 0x8C, 1},    {0x4005, 0xAA, 1},
      {0x4006, 0x20, 1},    {0x4007, 0x01, 5000}, {0x4008, 0x81, 1},    {0x400A, 0x30, 1},
      {0x400B, 0x08, 1},    {0x400C, 0x0A, 1},    {0x400E, 0x83, 1},    {0x400F, 0x10, 9000},
      {0x4010, 0x4E, 1},    {0x4012, 0x00, 1},    {0x4013, 0x03, 1},    {0x4015, 0x1F, 30000},
      {0x4017, 0xC0, 7},    {0x4016, 0x01, 4},    {0x4016, 0x00, 40000}, {0x4017, 0x00, 3},
      {0x4017, 0x80, 60000}, {0x4015, 0x0F, 5},   {0x4010, 0x8F, 1},    {0x4015, 0x1F, 70000},
  };
  apu_set_controller(0, 0x5A);
  for (const auto& w : script) {
    apu_test_write(w.addr, w.value);
    for (uint32_t done = 0; done < w.wait;) {
      const uint32_t chunk = w.wait - done < 997 ? w.wait - done : 997;
      apu_test_run(chunk);
      done += chunk;
      apu_test_read_status();
      apu_test_read_port(0);
      checkpoint();
    }
  }
  return checkpoints;
}

TEST(ApuState, GameVisibleStateIndependentOfAudioOutput) {
  const std::vector<std::string> silent = run_script(0);
  const std::vector<std::string> audible = run_script(48000);
  apu_set_output_rate(0);
  int16_t drain[4096];
  while (apu_read_samples(drain, 4096) > 0) {
  }
  ASSERT_EQ(silent.size(), audible.size());
  ASSERT_GT(silent.size(), 200u);
  for (size_t i = 0; i < silent.size(); i++) ASSERT_EQ(silent[i], audible[i]) << "checkpoint " << i;
}

}  // namespace

// Runs the launcher files fuzz target over edge inputs and random bytes, so
// the sanitizer builds exercise it with every unit-test run.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/launcher_files_fuzz.cpp"

TEST(LauncherFilesFuzz, EdgeAndRandomInputs) {
  std::vector<std::string> inputs = {"",
                                     "\n",
                                     "\r\r\r\n",
                                     std::string(2000, 'a'),
                                     "crc32 = \"0x",
                                     "crc32 = 0xFFFFFFFFFFFFFFFFFFFF",
                                     "size=99999999999999999999",
                                     "disc 1disc 1disc 1disc 1disc 1disc 1disc 1disc 1",
                                     "NES\x1A",
                                     std::string("PK\x03\x04", 4),
                                     std::string("\x1F\x8B", 2)};
  std::mt19937 rng(11);
  for (int i = 0; i < 300; i++) {
    std::string s(rng() % 1100, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 4 == 0 ? "\n\r =\"0xdisc1"[rng() % 12] : rng());
    inputs.push_back(s);
  }
  for (const std::string& in : inputs)
    EXPECT_EQ(launcher_files_fuzz_one(reinterpret_cast<const uint8_t*>(in.data()), in.size()), 0);
}

// The --wav-out file's header, field by field: a player trusts the byte rate
// and block size as much as the sample rate, and nothing else checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/host.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
std::string tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); }

// Every field of a 16-bit mono PCM header for `rate` and `samples`.
void expect_header(const std::vector<uint8_t>& b, uint32_t rate, uint32_t samples) {
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(tag(b, 0), "RIFF");
  EXPECT_EQ(u32(b, 4), 36 + 2 * samples) << "RIFF size";
  EXPECT_EQ(tag(b, 8), "WAVE");
  EXPECT_EQ(tag(b, 12), "fmt ");
  EXPECT_EQ(u32(b, 16), 16u) << "format chunk size";
  EXPECT_EQ(u16(b, 20), 1) << "PCM";
  EXPECT_EQ(u16(b, 22), 1) << "channels";
  EXPECT_EQ(u32(b, 24), rate) << "sample rate";
  EXPECT_EQ(u32(b, 28), rate * 2) << "byte rate: rate x block size";
  EXPECT_EQ(u16(b, 32), 2) << "block size: channels x 2 bytes";
  EXPECT_EQ(u16(b, 34), 16) << "bits per sample";
  EXPECT_EQ(tag(b, 36), "data");
  EXPECT_EQ(u32(b, 40), 2 * samples) << "data size";
}

TEST(WavHeader, EveryFieldForRateAndLength) {
  struct Case {
    int rate;
    uint32_t samples;
  } cases[] = {{48000, 0}, {44100, 1000}, {96000, 7}, {8000, 123456}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.samples) + " samples");
    const std::string path = test_temp_file("wav");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    host_write_wav_header(f, c.rate, c.samples);
    std::fclose(f);
    const std::vector<uint8_t> b = read_all(path);
    EXPECT_EQ(b.size(), 44u);
    expect_header(b, uint32_t(c.rate), c.samples);
  }
}

// A headless run's file: the header written at the end agrees with the
// samples that follow it and with the rate the run reports.
TEST(WavHeader, HeadlessRunWritesAHeaderForItsSamples) {
  const std::string dir = test_temp_dir("wav_run");
  const std::string rom = dir + "/nrom.nes";
  const std::vector<uint8_t> img = cart_build_rom({.mapper = 0, .prg_kb = 32, .chr_kb = 8});
  FILE* f = std::fopen(rom.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(img.data(), 1, img.size(), f);
  std::fclose(f);
  const std::string wav = dir + "/out.wav";
  std::vector<std::string> args = {"kestrune", rom, "--headless", "--frames", "5", "--no-save", "--wav-out", wav};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  const int code = host_main(int(args.size()), argv.data());
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << out;
  int rate = 0;
  const size_t at = out.find("audio: ");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "audio: %d Hz", &rate), 1) << out;
  const std::vector<uint8_t> b = read_all(wav);
  ASSERT_GT(b.size(), 44u) << "five frames of sound";
  ASSERT_EQ((b.size() - 44) % 2, 0u);
  expect_header(b, uint32_t(rate), uint32_t((b.size() - 44) / 2));
}

}  // namespace

// Whole runs of the headless runner on a tiny cartridge whose reset copies a
// loop into CPU RAM and jumps there: the capture file must name exactly the
// loop's instructions, and a second run must add to the first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/prerequisite.h"

// The file's own names: a batch compiles it with its neighbours.
namespace capture_run_test {

namespace {

std::string runner_path() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));  // <build>/tests
  dir = dir.substr(0, dir.rfind('/'));  // <build>
  return dir + "/kestrune-generic";
}

// NROM-128. Reset at $C000 copies the 7-byte loop at $C020 to $0300:
//   $0300 INC $10 / $0302 LDA $10 / $0304 JMP $0300
std::vector<uint8_t> ram_loop_rom() {
  std::vector<uint8_t> rom = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> prg(0x4000, 0xEA);
  const uint8_t reset[] = {
      0x78,              // SEI
      0xD8,              // CLD
      0xA2, 0x00,        // LDX #0
      0xBD, 0x20, 0xC0,  // $C004: LDA $C020,X
      0x9D, 0x00, 0x03,  // STA $0300,X
      0xE8,              // INX
      0xE0, 0x07,        // CPX #7
      0xD0, 0xF5,        // BNE $C004
      0x4C, 0x00, 0x03,  // JMP $0300
  };
  const uint8_t loop[] = {0xE6, 0x10, 0xA5, 0x10, 0x4C, 0x00, 0x03};
  std::copy(std::begin(reset), std::end(reset), prg.begin());
  std::copy(std::begin(loop), std::end(loop), prg.begin() + 0x20);
  for (int v = 0; v < 3; v++) {  // NMI, reset, IRQ all at $C000
    prg[0x3FFA + 2 * v] = 0x00;
    prg[0x3FFB + 2 * v] = 0xC0;
  }
  rom.insert(rom.end(), prg.begin(), prg.end());
  rom.insert(rom.end(), 0x2000, 0);
  return rom;
}

struct RunResult {
  int rc;
  std::string out;
};

RunResult run(const std::string& cmd) {
  RunResult r{-1, ""};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string read_all(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class CaptureRun : public testing::Test {
 protected:
  void SetUp() override {
    bin = runner_path();
    if (access(bin.c_str(), X_OK) != 0) TEST_MISSING("no runner at " << bin);
    char tmpl[] = "/tmp/kes_capture_run_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::vector<uint8_t> rom = ram_loop_rom();
    std::ofstream(dir + "/loop.nes", std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), rom.size());
  }
  void TearDown() override {
    if (!dir.empty()) run("rm -rf " + dir);
  }
  RunResult capture(const std::string& log) {
    return run(bin + " " + dir + "/loop.nes --headless --frames 2 --ram-init zeros --capture-log " + log);
  }
  std::string bin, dir;
};

TEST_F(CaptureRun, LoopCopiedToRamIsCapturedAndMerged) {
  const std::string log = dir + "/capture.txt";
  RunResult first = capture(log);
  ASSERT_EQ(first.rc, 0) << first.out;
  std::smatch m;
  std::regex summary("capture-log: (\\d+) RAM instructions ran with no view this run; 3 instruction variants -> " +
                     log + "\n");
  ASSERT_TRUE(std::regex_search(first.out, m, summary)) << first.out;
  unsigned long long ran = std::stoull(m[1]);
  ASSERT_GT(ran, 1000u);

  // The three loop instructions and nothing else; together they are every
  // RAM instruction the run interpreted, all in one snapshot of chunk 0.
  std::string text = read_all(log);
  std::map<std::string, unsigned long long> insn;
  std::regex insn_line("insn (\\w+) (\\w+) (\\d+)\n");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), insn_line); it != std::sregex_iterator(); ++it)
    insn[(*it)[1].str() + " " + (*it)[2].str()] = std::stoull((*it)[3]);
  ASSERT_EQ(insn.size(), 3u) << text;
  unsigned long long inc = insn["0300 E610"], lda = insn["0302 A510"], jmp = insn["0304 4C0003"];
  EXPECT_EQ(inc + lda + jmp, ran);
  EXPECT_LE(inc - jmp, 1u);
  std::regex code_line("\ncode 0000 [0-9A-F]{8} (\\d+) 0300,0302,0304\ndata ([0-9A-F]{2052})\n");
  ASSERT_TRUE(std::regex_search(text, m, code_line)) << text.substr(0, 600);
  EXPECT_EQ(std::stoull(m[1]), ran);
  EXPECT_EQ(m[2].str().substr(0x600, 14), "E610A5104C0003");
  EXPECT_EQ(text.find("\nvolatile "), std::string::npos);

  // The same run again adds to the file.
  RunResult second = capture(log);
  ASSERT_EQ(second.rc, 0) << second.out;
  std::string again = read_all(log);
  EXPECT_NE(again.find("insn 0300 E610 " + std::to_string(2 * inc) + "\n"), std::string::npos) << again.substr(0, 600);
  EXPECT_NE(again.find("insn 0304 4C0003 " + std::to_string(2 * jmp) + "\n"), std::string::npos);
}

TEST_F(CaptureRun, UnwritableLogEndsWithExitCode2) {
  const std::string log = dir + "/missing/capture.txt";
  RunResult r = capture(log);
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.out.find("cannot write " + log + ": No such file or directory\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("capture-log:"), std::string::npos);
}

}  // namespace

}  // namespace capture_run_test

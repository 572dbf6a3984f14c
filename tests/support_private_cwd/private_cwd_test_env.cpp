// The launcher reads and writes its remembered-path files (rom.cfg,
// disc.cfg, bios.cfg) in the working folder. ctest runs these tests side by
// side from one folder, so each test process works in a folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class PrivateWorkingFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/kes_launcher_cwd_XXXXXX";
    if (mkdtemp(tmpl) && chdir(tmpl) == 0) folder_ = tmpl;
  }
  void TearDown() override {
    if (folder_.empty()) return;
    if (chdir("/tmp") != 0) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateWorkingFolder);

}  // namespace

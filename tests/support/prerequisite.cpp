#include "tests/support/prerequisite.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

bool test_in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

std::string test_roms_dir() { return KES_ROMS_DIR; }

bool test_roms_present() {
  struct stat st;
  return stat(KES_ROMS_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string test_roms_missing() { return "public test ROMs not found at " + test_roms_dir(); }

// Where the public test ROMs lie: ../shared/roms beside the checkout.
#pragma once
#include <string>
#include <sys/stat.h>

inline std::string conformance_roms_dir() { return KES_ROMS_DIR; }

inline bool conformance_roms_present() {
  struct stat st;
  return stat(KES_ROMS_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

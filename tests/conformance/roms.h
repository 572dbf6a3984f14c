// Where the public test ROMs lie: ../shared/roms beside the checkout, or the
// folder the CMake cache's KES_ROMS_DIR names.
#pragma once
#include <string>

#include "tests/support/prerequisite.h"

inline std::string conformance_roms_dir() { return test_roms_dir(); }

inline bool conformance_roms_present() { return test_roms_present(); }

// What a test needs from outside the test itself: the public test ROMs, a
// fixture cartridge assembled by ca65, an installed font or data file. When
// one is missing, the test says what in one line: outside CI it is skipped;
// under CI (the environment variable CI=true) it fails, so a run that could
// not test never passes for one that did. Every such skip goes through
// TEST_MISSING.
#pragma once
#include <gtest/gtest.h>

#include <string>

// Whether the tests run under CI: CI=true in the environment.
bool test_in_ci();

// The public test ROMs' folder (the build's KES_ROMS_DIR, ../shared/roms
// beside the checkout unless the CMake cache names another).
std::string test_roms_dir();
// Whether that folder exists.
bool test_roms_present();
// The line a test gives when the public test ROMs are missing.
std::string test_roms_missing();

// Ends the current test (or its SetUp) for a missing prerequisite: skipped
// with the reason, or failed with it under CI. `what` is anything that
// streams into a gtest message.
#define TEST_MISSING(what)                                                   \
  do {                                                                       \
    if (test_in_ci()) {                                                      \
      GTEST_FAIL() << what << " (a missing prerequisite fails in CI)";       \
    }                                                                        \
    GTEST_SKIP() << what;                                                    \
  } while (0)

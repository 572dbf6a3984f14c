// The presented width belongs to the runner, whose headless captures use it
// as well; this name stays for the window's callers.
#pragma once
#include "runner/present.h"

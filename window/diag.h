// The diagnostics log belongs to the runner; this name stays for the window's
// and the launcher's callers.
#pragma once
#include "runner/diag.h"

// The runner flags that the native runtime reads, for test binaries built
// without the execution library.
#include "exec/run.h"

uint8_t native_enabled = 1;
uint8_t native_stop = 0;

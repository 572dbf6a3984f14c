// Clock constants of the two regions.
#include "console/apu.h"
#include "console/machine_state.h"

double cpu_clock_rate() { return region.pal ? 1662607.03125 : 1789772.6666666667; }

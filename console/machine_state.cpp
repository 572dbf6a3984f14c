#include "console/machine_state.h"

RegionState region;
ExtraScanlineState extra_lines;
Zapper zapper;
RunFlags run_flags;

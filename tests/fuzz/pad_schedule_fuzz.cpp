// Fuzz target for the headless pad schedule (--input): any bytes are taken
// or refused; every step taken names one of the four pads, and a reset step
// names no pad and no buttons.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_file.h"
#include "runner/schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputSchedule s;
  if (host_read_input_schedule(fuzz_file_with(data, size), &s))
    for (const InputStep& step : s.steps)
      if (step.pad > 3 || step.reset > 1 || (step.reset && (step.pad || step.buttons))) abort();
  return 0;
}

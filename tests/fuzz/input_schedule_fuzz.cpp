// Fuzz target for the input schedule's disk lines (DISK_EJECT, DISK_INSERT
// SIDE, DISK_SELECT SIDE, DISK_ACTION): any bytes are taken or refused; the
// events taken stay in frame order, and running them on a machine without a
// disk changes nothing but prints refusals.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fds/fds.h"
#include "fds/fds_front.h"
#include "fuzz_file.h"
#include "runner/schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Most inputs are steered into disk lines: each line of the input gets
  // the DISK_ prefix after its frame when the first byte says so.
  std::string text(reinterpret_cast<const char*>(data), size);
  if (size && (data[0] & 1)) {
    std::string steered;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      size_t digits = 0;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') digits++;
      steered += (digits ? line.substr(0, digits) : std::string("7")) + " DISK_" + line.substr(digits) + "\n";
      pos = end + 1;
    }
    text = steered;
  }
  fds_front_clear();
  InputSchedule s;
  static const bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  if (host_read_input_schedule(fuzz_file_with(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &s)) {
    if (size_t(s.disk_events) != fds_disk_event_count()) abort();
    fds_run_disk_events(0x7FFFFFFF);
    if (fds_active() || fds_inserted_side() >= 0) abort();
  }
  return 0;
}

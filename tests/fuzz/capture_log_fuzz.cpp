// Fuzz target for the capture-log reader: an old capture file is outside
// input, so any bytes must be merged or skipped line by line, and the tables
// they fill must write back out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exec/capture_log.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A folder of its own: the atomic writer looks through the target's folder
  // for stale temporaries on every write.
  static std::string path = [] {
    char tmpl[] = "/tmp/kes_capture_fuzz_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return std::string(dir ? dir : "/tmp") + "/capture.log";
  }();
  // The log is replaced through the atomic writer; its flushes to disk cost
  // milliseconds each and prove nothing about the reader, so they are skipped.
  static const PlatFileOps no_sync = [] {
    PlatFileOps ops = plat_system_file_ops;
    ops.fsync = [](int) { return 0; };
    ops.fsync_dir = [](const char*) { return 0; };
    return ops;
  }();
  plat_set_file_ops(&no_sync);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  // Random bytes seldom spell a keyword, so the first byte may pick one to
  // start the file with; the parser's deeper paths are reached that way.
  static const char* const starts[] = {"", "insn 0300 ", "volatile 0300 ", "code 0000 0 1 ", "code 0400 0 1 04"};
  if (size > 0) {
    fputs(starts[data[0] % 5], f);
    data++, size--;
  }
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  capture_free();
  capture_enable();
  capture_merge_file(path.c_str(), nullptr, 0);
  // Writing merges the same file once more and must then read its own output.
  (void)capture_write_log(path.c_str(), "fuzz");
  capture_merge_file(path.c_str(), nullptr, 0);
  capture_free();
  return 0;
}

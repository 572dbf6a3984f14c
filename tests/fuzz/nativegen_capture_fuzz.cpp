// Fuzz target for the generator's reading of capture logs: a capture file is
// outside input, so any text must be read or skipped line by line, and the
// views compiled from whatever it held must keep to their snapshot: every
// run lies inside the chunk and its two extra bytes, and the expected bytes
// are the snapshot's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/nativegen/nativegen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Random bytes seldom spell a record, so the first byte may pick one to
  // start the text with; a "data" line needs 2052 hex digits, made from the
  // rest of the input when the pick asks for it.
  static const char* const starts[] = {"", "volatile 0301 42 ", "code 0000 0 1 ", "code 0400 0 1 04", "code 6000 0 1 "};
  std::string text;
  bool with_data = false;
  if (size > 0) {
    text = starts[data[0] % 5];
    with_data = data[0] & 0x80;
    data++, size--;
  }
  if (with_data) {
    // The PC list, then a data line whose bytes come from the input.
    const size_t pcs = size < 16 ? size : 16;
    text.append(reinterpret_cast<const char*>(data), pcs);
    text += "\ndata ";
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < NATIVEGEN_SNAPSHOT_BYTES; i++) {
      const uint8_t b = pcs + i < size ? data[pcs + i] : 0xEA;
      text += hex[b >> 4];
      text += hex[b & 15];
    }
    text += "\n";
    if (size > pcs + NATIVEGEN_SNAPSHOT_BYTES)
      text.append(reinterpret_cast<const char*>(data + pcs + NATIVEGEN_SNAPSHOT_BYTES),
                  size - pcs - NATIVEGEN_SNAPSHOT_BYTES);
  } else {
    text.append(reinterpret_cast<const char*>(data), size);
  }
  NativegenCapture capture;
  nativegen_read_capture_log(text, &capture);
  const std::vector<NativegenView> views = nativegen_compile_views(capture);
  for (const NativegenView& v : views) {
    size_t at = 0;
    if (v.starts.empty() || v.runs.empty()) abort();
    for (const NativegenViewRun& r : v.runs) {
      if (r.length == 0 || r.address < v.base || uint32_t(r.address - v.base) + r.length > NATIVEGEN_SNAPSHOT_BYTES) abort();
      for (uint32_t i = 0; i < r.length; i++)
        if (v.expected.at(at++) != v.image.at(r.address - v.base + i)) abort();
    }
    if (at != v.expected.size()) abort();
  }
  return 0;
}

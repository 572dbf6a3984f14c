// Fuzz target for the lines of a BIOS ".toml" companion: the CRC and size
// lines of the BIOS check and the anchor lines of the disk features. Any
// line is taken or refused; a taken anchor line keeps its value in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fds/fds_bios.h"
#include "fds/fds_hle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lines are read 255 characters at a time, so the parsers see at most that.
  std::string line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  line = line.c_str();  // the readers stop at a NUL byte
  uint32_t crc = 0, bytes = 0, anchor = 0x12345678u, pointer = 0x12345678u;
  fds_bios_toml_line(line.c_str(), &crc, &bytes);
  if (fds_hle_toml_line(line.c_str(), &anchor, &pointer)) {
    const bool anchor_set = anchor != 0x12345678u, pointer_set = pointer != 0x12345678u;
    if (anchor_set == pointer_set) abort();  // one line sets exactly one value
    if (anchor_set && anchor > 0xFFFF) abort();
    if (pointer_set && pointer > 0xFF) abort();
  } else if (anchor != 0x12345678u || pointer != 0x12345678u) {
    abort();  // a refused line changes nothing
  }
  return 0;
}

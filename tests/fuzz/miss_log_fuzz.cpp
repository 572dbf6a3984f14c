// Fuzz target for the miss logs the generator reads (--miss-log): any text
// gives seeds inside the ROM's pages (up to an 8 MB ROM's) and counts of the
// lines it skipped, or the generator's own error, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/nativegen/nativegen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Every line is a seed, a skipped line counted by reason, a comment or
  // blank; never more of them than lines.
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (uint32_t pages : {1u, 8u, 128u, 2048u}) {
    std::vector<NativegenSeed> seeds;
    NativegenLogSkips skips;
    try {
      nativegen_read_miss_log(text, pages, &seeds, &skips);
    } catch (const NativegenError&) {
      continue;
    }
    for (const NativegenSeed& s : seeds)
      if (s.page < -1 || s.page >= int32_t(pages) || s.address < 0x8000) abort();
    if (seeds.size() + skips.past_rom + skips.not_rom + skips.unreadable > lines) abort();
  }
  return 0;
}

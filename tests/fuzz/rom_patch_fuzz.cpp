// Fuzz target for the launcher's ROM patch appliers: any IPS, IPS32 or BPS
// input applies within the output cap or is refused with nothing returned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/core/digest_hash.h"
#include "launcher/core/patch_apply.h"

namespace {

void put_le32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; i++) v->push_back(uint8_t(x >> (8 * i)));
}

void run(const std::vector<uint8_t>& source, const std::vector<uint8_t>& patch) {
  uint8_t* out = nullptr;
  size_t out_size = 0;
  if (vui_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &out, &out_size)) {
    if (!out || out_size > VUI_PATCH_OUTPUT_CAP) abort();
    if (out_size) {
      volatile uint8_t last = out[out_size - 1];
      (void)last;
    }
  } else if (out) {
    abort();
  }
  free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> source = [] {
    std::vector<uint8_t> s(1024);
    for (size_t i = 0; i < s.size(); i++) s[i] = uint8_t(i * 7 + 3);
    return s;
  }();
  static const char* const kHeads[3] = {"PATCH", "IPS32", "BPS1"};
  run(source, std::vector<uint8_t>(data, data + size));
  for (const char* head : kHeads) {
    // The header in front reaches the records; a BPS input also gets a
    // footer whose checksums pass, so its numbers and actions are decoded.
    std::vector<uint8_t> patch(head, head + strlen(head));
    patch.insert(patch.end(), data, data + size);
    if (head[0] == 'B') {
      put_le32(&patch, vui_crc32(source.data(), source.size()));
      put_le32(&patch, size >= 4 ? vui_crc32(data, 4) : 0);
      put_le32(&patch, vui_crc32(patch.data(), patch.size()));
    }
    run(source, patch);
  }
  return 0;
}

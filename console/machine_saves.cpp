// The machine's nonvolatile memory as save regions: the blocks of a region
// are copied in file order A, B, C, and only a buffer of exactly the region's
// size is accepted, so a save of another board never lands half-way. The
// region size itself (cart_save_region_size) lives beside the block table.
#include <cstring>

#include "console/cart.h"

namespace {

size_t region_size(const SaveRegion& r) {
  size_t total = 0;
  for (int i = 0; i < 3; i++) total += r.ptr[i] ? r.len[i] : 0;
  return total;
}

}  // namespace

bool cart_read_save_region(int region, uint8_t* out, size_t size) {
  const SaveRegion r = cart_save_region(region);
  if (size != region_size(r) || (!out && size != 0)) return false;
  for (int i = 0; i < 3; i++) {
    if (!r.ptr[i] || !r.len[i]) continue;
    memcpy(out, r.ptr[i], r.len[i]);
    out += r.len[i];
  }
  return true;
}

bool cart_write_save_region(int region, const uint8_t* data, size_t size) {
  const SaveRegion r = cart_save_region(region);
  if (size != region_size(r) || (!data && size != 0)) return false;
  for (int i = 0; i < 3; i++) {
    if (!r.ptr[i] || !r.len[i]) continue;
    memcpy(r.ptr[i], data, r.len[i]);
    data += r.len[i];
  }
  return true;
}

// IPS, IPS32 and BPS, applied in memory. Every length and offset comes from
// the patch file, so each one is checked against the patch, the source and
// the output cap before it is used.
#include "launcher/core/patch_apply.h"

#include <cstdlib>
#include <cstring>

#include "launcher/core/digest_hash.h"

namespace {

uint64_t read_be(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v = (v << 8) | p[i];
  return v;
}

uint32_t read_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The IPS output: grows by doubling so that many small records do not
// reallocate each time.
struct Growing {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;

  bool reserve(uint64_t end) {
    if (end <= capacity) return true;
    if (end > VUI_PATCH_OUTPUT_CAP) return false;
    uint64_t cap = capacity ? capacity : 4096;
    while (cap < end) cap *= 2;  // end is below the cap, so this stays small
    if (cap > VUI_PATCH_OUTPUT_CAP) cap = end;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, size_t(cap)));
    if (!grown) return false;
    data = grown;
    capacity = size_t(cap);
    return true;
  }
  // Makes [offset, end) writable; a gap past the old end reads as zeroes.
  bool open(uint64_t offset, uint64_t end) {
    if (!reserve(end)) return false;
    if (offset > size) std::memset(data + size, 0, size_t(offset - size));
    if (end > size) size = size_t(end);
    return true;
  }
};

bool refuse(uint8_t* buffer) {
  std::free(buffer);
  return false;
}

}  // namespace

bool vui_ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                   uint8_t** out, size_t* out_size) {
  if (!out || !out_size || (!source && source_size) || !patch || patch_size <= 4) return false;
  int offset_len;
  const char* marker;
  if (patch_size >= 5 && std::memcmp(patch, "PATCH", 5) == 0) {
    offset_len = 3;
    marker = "EOF";
  } else if (patch_size >= 5 && std::memcmp(patch, "IPS32", 5) == 0) {
    offset_len = 4;
    marker = "EEOF";
  } else {
    return false;
  }
  size_t marker_len = std::strlen(marker);
  if (patch_size < (offset_len == 3 ? 8u : 9u)) return false;
  if (source_size > VUI_PATCH_OUTPUT_CAP) return false;

  Growing o;
  if (!o.reserve(source_size ? source_size : 4096)) return refuse(o.data);
  if (source_size) std::memcpy(o.data, source, source_size);
  o.size = source_size;

  size_t pos = 5;
  for (;;) {
    if (patch_size - pos >= marker_len && std::memcmp(patch + pos, marker, marker_len) == 0) break;
    if (patch_size - pos < size_t(offset_len) + 2) return refuse(o.data);
    uint64_t offset = read_be(patch + pos, offset_len);
    uint64_t size = read_be(patch + pos + offset_len, 2);
    pos += size_t(offset_len) + 2;
    if (size > 0) {
      if (patch_size - pos < size) return refuse(o.data);
      if (!o.open(offset, offset + size)) return refuse(o.data);
      std::memcpy(o.data + offset, patch + pos, size_t(size));
      pos += size_t(size);
    } else {
      if (patch_size - pos < 3) return refuse(o.data);
      uint64_t count = read_be(patch + pos, 2);
      uint8_t fill = patch[pos + 2];
      pos += 3;
      if (!o.open(offset, offset + count)) return refuse(o.data);
      std::memset(o.data + offset, fill, size_t(count));
    }
    // A patch whose records end cleanly needs no end marker.
    if (patch_size - pos < marker_len) break;
  }
  *out = o.data;
  *out_size = o.size;
  return true;
}

namespace {

// A BPS number: seven bits per byte, lowest group first, the top bit ends
// it, and each continuation adds the next power of 128.
bool bps_number(const uint8_t* patch, size_t end, size_t* pos, uint64_t* value) {
  uint64_t data = 0, shift = 1;
  for (;;) {
    if (*pos >= end) return false;
    uint8_t x = patch[(*pos)++];
    uint64_t part = uint64_t(x & 0x7f);
    if (part && shift > UINT64_MAX / part) return false;
    part *= shift;
    if (data > UINT64_MAX - part) return false;
    data += part;
    if (x & 0x80) break;
    if (shift > (UINT64_MAX >> 7)) return false;
    shift <<= 7;
    if (data > UINT64_MAX - shift) return false;
    data += shift;
  }
  *value = data;
  return true;
}

// Moves a copy pointer by a BPS relative number.
bool bps_move(uint64_t* pointer, uint64_t relative) {
  uint64_t delta = relative >> 1;
  if (relative & 1) {
    if (delta > *pointer) return false;
    *pointer -= delta;
  } else {
    if (*pointer > UINT64_MAX - delta) return false;
    *pointer += delta;
  }
  return true;
}

}  // namespace

bool vui_bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                   uint8_t** out, size_t* out_size) {
  if (!out || !out_size || (!source && source_size) || !patch || patch_size < 19) return false;
  if (std::memcmp(patch, "BPS1", 4) != 0) return false;
  size_t footer = patch_size - 12;
  if (vui_crc32(patch, patch_size - 4) != read_le32(patch + patch_size - 4)) return false;
  if (vui_crc32(source, source_size) != read_le32(patch + footer)) return false;
  uint32_t target_crc = read_le32(patch + footer + 4);

  size_t pos = 4;
  uint64_t want_source, target_size, meta_size;
  if (!bps_number(patch, footer, &pos, &want_source) || !bps_number(patch, footer, &pos, &target_size) ||
      !bps_number(patch, footer, &pos, &meta_size))
    return false;
  if (want_source != source_size) return false;
  if (meta_size > footer - pos) return false;
  pos += size_t(meta_size);
  if (target_size > VUI_PATCH_OUTPUT_CAP) return false;

  uint8_t* o = static_cast<uint8_t*>(std::malloc(target_size ? size_t(target_size) : 1));
  if (!o) return false;
  uint64_t at = 0, source_ptr = 0, target_ptr = 0;
  while (at < target_size) {
    uint64_t n;
    if (!bps_number(patch, footer, &pos, &n)) return refuse(o);
    uint64_t len = (n >> 2) + 1;
    if (len > target_size - at) return refuse(o);
    switch (n & 3) {
      case 0:  // source read: the source bytes at the output position
        if (at > source_size || len > source_size - at) return refuse(o);
        std::memcpy(o + at, source + at, size_t(len));
        break;
      case 1:  // target read: bytes from the patch
        if (len > footer - pos) return refuse(o);
        std::memcpy(o + at, patch + pos, size_t(len));
        pos += size_t(len);
        break;
      case 2: {  // source copy
        uint64_t r;
        if (!bps_number(patch, footer, &pos, &r) || !bps_move(&source_ptr, r)) return refuse(o);
        if (source_ptr > source_size || len > source_size - source_ptr) return refuse(o);
        std::memcpy(o + at, source + source_ptr, size_t(len));
        source_ptr += len;
        break;
      }
      default: {  // target copy: overlapping copies repeat bytes, so one at a time
        uint64_t r;
        if (!bps_number(patch, footer, &pos, &r) || !bps_move(&target_ptr, r)) return refuse(o);
        if (target_ptr >= at) return refuse(o);
        for (uint64_t i = 0; i < len; i++) o[at + i] = o[target_ptr++];
        break;
      }
    }
    at += len;
  }
  if (pos != footer || vui_crc32(o, size_t(target_size)) != target_crc) return refuse(o);
  *out = o;
  *out_size = size_t(target_size);
  return true;
}

bool vui_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     uint8_t** out, size_t* out_size) {
  if (patch && patch_size > 3 && std::memcmp(patch, "BPS1", 4) == 0 &&
      !(patch_size > 4 && (std::memcmp(patch, "PATCH", 5) == 0 || std::memcmp(patch, "IPS32", 5) == 0)))
    return vui_bps_apply(source, source_size, patch, patch_size, out, out_size);
  return vui_ips_apply(source, source_size, patch, patch_size, out, out_size);
}

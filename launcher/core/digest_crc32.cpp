#include "launcher/core/digest_hash.h"

// Built lazily on the UI thread; every caller (verification and patching)
// runs there, so no lock is needed.
static uint32_t g_crc_table[256];
static bool g_crc_table_built = false;

uint32_t vui_crc32(const void* data, size_t length) {
  if (!g_crc_table_built) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      g_crc_table[i] = c;
    }
    g_crc_table_built = true;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) crc = g_crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

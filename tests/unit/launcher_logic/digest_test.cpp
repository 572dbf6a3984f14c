// Digests against the published vectors and the system tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "launcher/core/digest_hash.h"
#include "tests/unit/launcher_logic/launcher_test_util.h"

static std::string hex(const uint8_t* d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; i++) snprintf(b, 3, "%02x", d[i]), s += b;
  return s;
}

TEST(Digest, PublishedVectors) {
  struct Case {
    std::string msg, sha256, sha1;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const Case& c : cases) {
    uint8_t d256[32], d1[20];
    vui_sha256(c.msg.data(), c.msg.size(), d256);
    vui_sha1(c.msg.data(), c.msg.size(), d1);
    EXPECT_EQ(hex(d256, 32), c.sha256) << c.msg;
    EXPECT_EQ(hex(d1, 20), c.sha1) << c.msg;
    char h[41];
    vui_sha1_hex(d1, h);
    EXPECT_EQ(std::string(h), c.sha1);
  }
  EXPECT_EQ(vui_crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(vui_crc32("", 0), 0u);
}

// Lengths around the padding boundaries (55/56/63/64 bytes) and larger
// random inputs, compared with sha256sum, sha1sum and zlib's crc32.
TEST(Digest, MatchesSystemTools) {
  TempDir dir;
  std::mt19937 rng(7);
  const size_t lengths[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 65536 + 17};
  for (size_t len : lengths) {
    std::vector<uint8_t> data(len);
    for (uint8_t& b : data) b = uint8_t(rng());
    std::string path = dir.write("r" + std::to_string(len) + ".bin", data);
    uint8_t d256[32], d1[20];
    vui_sha256(data.data(), data.size(), d256);
    vui_sha1(data.data(), data.size(), d1);
    EXPECT_EQ(hex(d256, 32), run_tool_first_word("sha256sum '" + path + "'")) << len;
    EXPECT_EQ(hex(d1, 20), run_tool_first_word("sha1sum '" + path + "'")) << len;
    std::string zcrc = run_tool_first_word("python3 -c \"import zlib,sys;print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()))\" '" + path + "'");
    char mine[9];
    snprintf(mine, sizeof mine, "%08x", vui_crc32(data.data(), data.size()));
    EXPECT_EQ(std::string(mine), zcrc) << len;
  }
}

// The loader, the record image, save regions and the save-state checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "tests/support/cart_rom_builder.h"

// The fuzz target's body, run here over malformed inputs under the sanitizers.
#include "tests/fuzz/cart_header_fuzz.cpp"

namespace {

// For a board that loads, message_part is empty. Searching for an empty string succeeds at
// position 0, so such rows put no demand on the message.
struct LoadCase {
  const char* name;
  CartRomSpec spec;
  bool loads;
  const char* message_part;
};

TEST(CartLoad, AcceptsOrRefusesBoards) {
  // The RAM rows set byte 10, with volatile RAM in the low nibble and battery RAM in the high one,
  // each 64 << n bytes. For mmc5, 0x09 is 32 KB and loads, 0x97 is 8 KB volatile plus 32 KB
  // battery and loads, while 0x78 (16 KB volatile plus 8 KB battery) and 0x0C (256 KB) are
  // refused. The same check is made per board: jaleco refuses 0x08, 16 KB.
  const std::vector<LoadCase> cases = {
      {"nrom", {}, true, ""},
      {"disk adapter number", {.mapper = 20, .prg_kb = 16, .chr_kb = 0, .byte8 = 4}, false, "disk"},
      {"console type", {.console_type = 1}, false, "header not valid"},
      {"not in the board table", {.mapper = 255}, false, "unsupported"},
      {"mmc1 four-screen", {.mapper = 1, .prg_kb = 128, .chr_kb = 0, .flags6 = 8}, false, "header not valid"},
      {"board 40 needs 64 KB", {.mapper = 40, .prg_kb = 32, .chr_kb = 8}, false, "header not valid"},
      {"mmc5", {.mapper = 5, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"mmc5 32 KB RAM", {.mapper = 5, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .byte10 = 0x09}, true, ""},
      {"mmc5 without RAM", {.mapper = 5, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .byte10 = 0x00}, true, ""},
      {"mmc5 8 + 32 KB", {.mapper = 5, .prg_kb = 128, .chr_kb = 128, .flags6 = 2, .nes2 = true, .byte10 = 0x97}, true, ""},
      {"mmc5 16 + 8 KB", {.mapper = 5, .prg_kb = 128, .chr_kb = 128, .flags6 = 2, .nes2 = true, .byte10 = 0x78}, false, "header not valid"},
      {"mmc5 256 KB RAM", {.mapper = 5, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .byte10 = 0x0C}, false, "header not valid"},
      {"jaleco", {.mapper = 18, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"jaleco 16 KB RAM", {.mapper = 18, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .byte10 = 0x08}, false, "header not valid"},
      {"g-101", {.mapper = 32, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"g-101 submapper 2", {.mapper = 32, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = 2}, false, "header not valid"},
      {"tc0190", {.mapper = 33, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"tc0690", {.mapper = 48, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"h3001", {.mapper = 65, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"lrog017", {.mapper = 77, .prg_kb = 128, .chr_kb = 32}, true, ""},
      {"x1-005", {.mapper = 80, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"x1-005 submapper 1", {.mapper = 80, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = 1}, false, "header not valid"},
      {"x1-017", {.mapper = 82, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"x1-005 207", {.mapper = 207, .prg_kb = 128, .chr_kb = 128}, true, ""},
      {"active enterprises", {.mapper = 228, .prg_kb = 512, .chr_kb = 512}, true, ""},
      {"x1-017 552", {.mapper = 552, .prg_kb = 128, .chr_kb = 128, .nes2 = true}, true, ""},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> img = cart_build_rom(c.spec);
    char msg[128] = "";
    EXPECT_EQ(cart_load_rom_msg(img.data(), img.size(), msg, sizeof msg), c.loads);
    EXPECT_NE(std::string(msg).find(c.message_part), std::string::npos) << msg;
  }
}

// A refused image says which of its parts is wrong: the header, or the
// data the header asks for, with the byte counts.
TEST(CartLoad, RefusedImageSaysBadHeaderOrTruncated) {
  struct Case {
    const char* name;
    size_t keep;        // bytes of the built image kept (0: all)
    int patch_at;       // header byte changed (-1: none)
    uint8_t patch;
    // Full text after the common prefix, compared whole and not as a part.
    const char* reason;
  } cases[] = {
      {"header cut", 11, -1, 0, "truncated (11 bytes, shorter than its 16-byte header)"},
      {"no magic", 0, 0, 'M', "bad header (it does not begin with NES and $1A)"},
      {"no PRG ROM", 0, 4, 0, "bad header (no PRG ROM)"},
      {"CHR cut", 40000, -1, 0, "truncated (its header asks for 40976 bytes, the file has 40000)"},
      {"PRG cut", 16 + 4096, -1, 0, "truncated (its header asks for 40976 bytes, the file has 4112)"},
      {"trainer cut", 100, 6, 0x04, "truncated (its header asks for 41488 bytes, the file has 100)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default image is 16 + 32768 + 8192 = 40976 bytes, the count named in the reasons. The
    // trainer flag adds 512 to that, giving 41488.
    std::vector<uint8_t> img = cart_build_rom({});
    // Patching comes before cutting, so the index refers to the full image. The guard keeps -1
    // from turning into a huge size_t index.
    if (c.patch_at >= 0) img[size_t(c.patch_at)] = c.patch;
    if (c.keep) img.resize(c.keep);
    char msg[160] = "";
    EXPECT_FALSE(cart_load_rom_msg(img.data(), img.size(), msg, sizeof msg));
    EXPECT_EQ(std::string(msg), std::string("not a valid iNES / NES 2.0 image: ") + c.reason);
    CartHeader h;
    char parse_msg[160] = "";
    // Parser and loader must word a refusal alike, so the text is compared between the two calls.
    EXPECT_FALSE(cart_parse_header_msg(img.data(), img.size(), &h, parse_msg, sizeof parse_msg));
    EXPECT_STREQ(parse_msg, msg);
  }
  // A NES 2.0 size past 64 MB (exponent form, 2^26 x 5).
  std::vector<uint8_t> img = cart_build_rom({.nes2 = true});
  // The file is far shorter than this size too, yet the message must name the size limit: that
  // check has to come before the one for truncation.
  img[4] = 0x6A;
  img[9] = 0x0F;
  char msg[160] = "";
  EXPECT_FALSE(cart_load_rom_msg(img.data(), img.size(), msg, sizeof msg));
  EXPECT_STREQ(msg, "not a valid iNES / NES 2.0 image: bad header (a ROM size past 64 MB)");
}

TEST(CartLoad, RefusalLeavesTheLoadedCartridgeInPlace) {
  ASSERT_TRUE(cart_load_spec({.mapper = 2, .prg_kb = 128, .chr_kb = 0}));
  // The cartridge is one global object. A refused load must leave both its buffer pointer and its
  // mapper as they were, so nothing may be released or overwritten before the new image is
  // accepted.
  uint8_t* prg = cart.prg;
  EXPECT_FALSE(cart_load_spec({.mapper = 255}));
  EXPECT_EQ(cart.prg, prg);
  EXPECT_EQ(cart.mapper, 2);
}

TEST(CartLoad, BuffersArePowersOfTwoAndPrgHashSkipsPadding) {
  // 24 KB is not possible in iNES 1.0 units of 16 KB: use NES 2.0's
  // exponent form (2^13 x 3).
  CartRomSpec spec{.mapper = 2, .prg_kb = 24, .chr_kb = 0, .nes2 = true, .byte11 = 0x07};
  std::vector<uint8_t> img = cart_build_rom(spec);
  // Exponent 13 and multiplier code 1, which stands for 3: 8192 x 3 = 24576 bytes. The low nibble
  // 0xF in byte 9 selects this form.
  img[4] = (13 << 2) | 1;
  img[9] = 0x0F;
  ASSERT_TRUE(cart_load_rom(img.data(), img.size()));
  EXPECT_EQ(cart.prg_size, 24576u);
  // 24 KB is six 4 KB banks; the buffer is rounded up to 32 KB, eight banks, so that bank numbers
  // can wrap at a power of two.
  EXPECT_EQ(cart.prg_banks, 8u);
  EXPECT_EQ(cart.chr_is_ram, 1);
  EXPECT_EQ(cart.chr_ram_size, 8192u);
  // The hash covers the 24576 bytes of the image and leaves out the 8 KB that fill up the buffer.
  EXPECT_EQ(cart_prg_hash(), cart_fnv1a(0x811C9DC5u, img.data() + 16, 24576));
  // Bank 2 of a 24 KB ROM is the 16 KB bank past the end: it wraps by 8 banks
  // of 4 KB onto bank 0.
  cart_cpu_write(0x8000, 2);
  EXPECT_EQ(cart.prg_off[0], 0u);
  EXPECT_EQ(cart_prg_window_read(0x8000), img[16]);
  cart_cpu_write(0x8000, 1);
  // The builder puts each 4 KB bank's number in its first byte, so a read at the start of a window
  // tells which bank is mapped there.
  EXPECT_EQ(cart_prg_window_read(0x8000), 4);  // first byte of 4 KB bank 4
}

TEST(CartLoad, TqromGetsChrRamAfterItsRom) {
  ASSERT_TRUE(cart_load_spec({.mapper = 119, .prg_kb = 128, .chr_kb = 64}));
  // ROM and RAM share one CHR buffer, with the 8 KB of RAM starting right after the 64 KB of ROM.
  // chr_is_ram stays 0 even though RAM is present.
  EXPECT_EQ(cart.chr_ram_offset, 65536u);
  EXPECT_EQ(cart.chr_ram_size, 8192u);
  EXPECT_EQ(cart.chr_is_ram, 0);
}

TEST(CartImage, IsTheRecordWithoutPointers) {
  ASSERT_TRUE(cart_load_spec({.mapper = 4, .prg_kb = 128, .chr_kb = 128}));
  std::vector<uint8_t> image(CART_STATE_IMAGE_SIZE);
  // The size is pinned as a number because images are checked against it; adding or resizing a
  // field in the record changes it and fails here.
  ASSERT_EQ(image.size(), 133720u);
  cart_state_image_write(image.data());
  // The two pointer slots of eight bytes each are written as zeros, so the image does not depend
  // on where the buffers happen to lie in memory.
  for (size_t off : {size_t(0x00), size_t(0x10)})
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(image[off + i], 0) << off;
  // Offsets are written out as numbers so that a field moving within the record is noticed.
  // Multi-byte values are little-endian: a prg_size of 0x20000 is stored as 00 00 02 00, hence
  // 0x02 in its third byte.
  EXPECT_EQ(image[0x7C0], 4);                      // mapper
  EXPECT_EQ(image[0x78 + 24], 4);                  // header.mapper
  EXPECT_EQ(image[0x08 + 2], 0x02);                // prg_size 0x20000
  EXPECT_EQ(image[0x207D0 + 0x11 + 7], 1);         // regs.reg[7] after reset
}

TEST(CartImage, CheckRefusesForeignOrBrokenImages) {
  ASSERT_TRUE(cart_load_spec({.mapper = 1, .prg_kb = 128, .chr_kb = 0}));
  std::vector<uint8_t> good(CART_STATE_IMAGE_SIZE);
  cart_state_image_write(good.data());
  // A single damaged field: the low width bytes of value are copied over the image at offset,
  // which relies on a little-endian host.
  struct Broken {
    const char* name;
    size_t offset;
    uint32_t value;
    int width;
  };
  // The limits follow from the board loaded above, MMC1 with 128 KB of PRG ROM and 8 KB of CHR
  // RAM. Window offset 0x20000 is the first byte past the PRG, and 0x2000 the first past the CHR
  // buffer. The first row puts mapper 4 into an image that is to be applied to mapper 1.
  const std::vector<Broken> cases = {
      {"other board", 0x7C0, 4, 2},
      {"bigger prg ram", 0x7B8, 65536, 4},
      {"prg window past the rom", 0x38 + 4, 0x20000, 4},
      {"unaligned prg window", 0x38, 0x10, 4},
      {"chr window past the buffer", 0x58 + 8, 0x2000, 4},
      {"prg ram bank past the array", 0x7BC, 0x20000, 4},
      {"eeprom size", 0xA8 + 0x100, 64, 2},
      {"mirroring code", 0x7C2, 7, 1},
      {"barcode count", 0x2E8 + 192, 500, 4},
  };
  char msg[128];
  // The untouched image has to pass first; otherwise the refusals below could have some other
  // cause than the damaged field.
  EXPECT_TRUE(cart_state_image_check(good.data(), good.size(), msg, sizeof msg));
  EXPECT_FALSE(cart_state_image_check(good.data(), good.size() - 1, msg, sizeof msg));
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per round keeps the damage to one field at a time.
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, size_t(c.width));
    // Cleared so that text left from the previous round cannot satisfy the check that a reason was
    // given.
    msg[0] = 0;
    EXPECT_FALSE(cart_state_image_apply(bad.data(), bad.size(), msg, sizeof msg));
    EXPECT_NE(msg[0], 0);
  }
  // A good image restores registers and keeps the buffers.
  uint8_t* prg = cart.prg;
  cart_cpu_write(0xE000, 0x80);
  std::vector<uint8_t> changed(CART_STATE_IMAGE_SIZE);
  // chr0 is 0x1F just while the image is written and is then set back to 0, so finding 0x1F after
  // the apply proves that it came from the image.
  cart.regs.chr0 = 0x1F;
  cart_state_image_write(changed.data());
  cart.regs.chr0 = 0;
  ASSERT_TRUE(cart_state_image_apply(changed.data(), changed.size(), msg, sizeof msg));
  EXPECT_EQ(cart.regs.chr0, 0x1F);
  // The image holds zeros where the pointers are, so applying it must keep the live pointers
  // instead of copying the record over them.
  EXPECT_EQ(cart.prg, prg);
}

// The lengths a, b and c are those of the save region's three blocks in order. The offset belongs
// to the first, counted from the start of PRG RAM.
struct RegionCase {
  const char* name;
  CartRomSpec spec;
  uint32_t a_offset, a_len, b_len, c_len;
};

TEST(CartSaveRegion, BlocksFollowTheVolatileParts) {
  // In the CHR row, byte 11 = 0x77 means 8 KB volatile plus 8 KB battery CHR RAM. The volatile
  // half comes first, so the saved block starts at chr + 8192.
  const std::vector<RegionCase> cases = {
      {"mmc1 battery 32 KB", {.mapper = 1, .prg_kb = 128, .chr_kb = 0, .flags6 = 2}, 0, 32768, 0, 0},
      {"no battery", {.mapper = 1, .prg_kb = 128, .chr_kb = 0}, 0, 0, 0, 0},
      // 8 KB volatile + 8 KB battery RAM: the save is the second 8 KB.
      {"nes2 split", {.mapper = 4, .prg_kb = 128, .chr_kb = 0, .flags6 = 2, .nes2 = true, .byte10 = 0x77, .byte11 = 0x07}, 8192, 8192, 0, 0},
      {"nes2 chr nvram", {.mapper = 2, .prg_kb = 128, .chr_kb = 0, .flags6 = 2, .nes2 = true, .byte11 = 0x77}, 0, 0, 8192, 0},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cart_load_spec(c.spec));
    const SaveRegion r = cart_save_region(0);
    EXPECT_EQ(r.len[0], c.a_len);
    // The pointer is compared just for a block that has a length.
    if (c.a_len) EXPECT_EQ(r.ptr[0], cart.prg_ram + c.a_offset);
    EXPECT_EQ(r.len[1], c.b_len);
    if (c.b_len) EXPECT_EQ(r.ptr[1], cart.chr + 8192);
    EXPECT_EQ(r.len[2], c.c_len);
    // These cartridges have a single save region, so index 1 must come back empty.
    EXPECT_EQ(cart_save_region(1).len[0], 0u);
  }
}

TEST(CartSaveRegion, BatteryRamSurvivesResetAndRoundTrips) {
  // Gives 8 KB of volatile PRG RAM followed by 8 KB of battery RAM, so the save covers bytes 8192
  // to 16383.
  ASSERT_TRUE(cart_load_spec({.mapper = 4, .prg_kb = 128, .chr_kb = 0, .flags6 = 2, .nes2 = true, .byte10 = 0x77, .byte11 = 0x07}));
  std::vector<uint8_t> save(8192, 0x5A);
  ASSERT_TRUE(cart_read_save_region(0, save.data(), save.size()));
  // The length must match the region exactly; one byte short is refused.
  EXPECT_FALSE(cart_read_save_region(0, save.data(), save.size() - 1));
  cart.prg_ram[0] = 0x11;  // volatile part
  // The reset has to clear the first half and leave the second: byte 0 goes from 0x11 back to 0,
  // while the 0x5A bytes are read back unchanged below.
  cart_reset();
  EXPECT_EQ(cart.prg_ram[0], 0);
  std::vector<uint8_t> out(8192);
  ASSERT_TRUE(cart_write_save_region(0, out.data(), out.size()));
  EXPECT_EQ(out, save);
}

TEST(CartFuzzBody, MalformedInputsAreRefusedSafely) {
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({});
  inputs.push_back({'N', 'E', 'S', 0x1A});
  std::vector<uint8_t> good = cart_build_rom({.mapper = 4, .prg_kb = 32, .chr_kb = 8});
  // Cuts the 40976-byte image to a bare header, a header plus one byte, half, and all but the last
  // byte.
  for (size_t cut : {size_t(16), size_t(17), good.size() / 2, good.size() - 1}) inputs.emplace_back(good.begin(), good.begin() + long(cut));
  // Starts after the four magic bytes, which stay intact so that the parser gets as far as the
  // damaged field. Twelve positions with four values make 48 inputs.
  for (int byte = 4; byte < 16; byte++) {
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x6A), uint8_t(0x08)}) {
      std::vector<uint8_t> x = good;
      x[byte] = v;
      inputs.push_back(x);
    }
  }
  std::vector<uint8_t> nes2 = good;
  // Marks the header as NES 2.0. Byte 9 = 0xFF then puts both ROM sizes in exponent form, and 0xFF
  // there means 2^63 x 7, more than 64 bits can hold.
  nes2[7] |= 0x08;
  nes2[9] = 0xFF;
  nes2[4] = 0xFF;
  nes2[5] = 0xFF;
  inputs.push_back(nes2);
  for (const std::vector<uint8_t>& in : inputs) cart_header_fuzz_one(in.data(), in.size());
  // Results are not compared: the test passes when the body returns for each input without a crash
  // or a sanitizer report.
  SUCCEED();
}

}  // namespace

namespace {

// The suffix is part of the case because the answer depends on it as well as on the bytes.
struct ProbeCase {
  const char* name;
  const char* suffix;
  std::vector<uint8_t> bytes;
  bool disk;
};

TEST(CartDiskProbe, TellsDiskImagesFromCartridges) {
  // A 16-byte header and one disk side of 65500 bytes; byte 4 of the header is the number of
  // sides.
  std::vector<uint8_t> fwnes(16 + 65500, 0);
  fwnes[0] = 'F'; fwnes[1] = 'D'; fwnes[2] = 'S'; fwnes[3] = 0x1A; fwnes[4] = 1;
  std::vector<uint8_t> raw(65500, 0);
  // Copies the block code 1 and the 14 characters that open a disk side, without the terminating
  // zero.
  std::memcpy(raw.data(), "\x01*NINTENDO-HVC*", 15);
  std::vector<uint8_t> no_sides = fwnes;
  no_sides[4] = 0;
  // The same raw bytes count as a disk under .fds and not under .QD, which also shows that an
  // upper-case suffix is recognised. The first row is the reverse: cartridge contents win over a
  // disk suffix.
  const std::vector<ProbeCase> cases = {
      {"cartridge named .qd", ".qd", cart_build_rom({}), false},
      {"header form", ".fds", fwnes, true},
      {"header form without sides", ".fds", no_sides, false},
      {"raw side", ".fds", raw, true},
      {"raw side too short for QD", ".QD", raw, false},
      {"empty file", ".fds", {}, false},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testing::TempDir() + "cart_probe" + c.suffix;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!c.bytes.empty()) std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    // Closed before the probe so that buffered bytes have reached the file it opens by name.
    std::fclose(f);
    EXPECT_EQ(cart_is_disk_image_file(path.c_str()), c.disk);
    std::remove(path.c_str());
  }
  // A null path, an empty path and a file that cannot be opened all answer false.
  EXPECT_FALSE(cart_is_disk_image_file(nullptr));
  EXPECT_FALSE(cart_is_disk_image_file(""));
  EXPECT_FALSE(cart_is_disk_image_file("/nonexistent/dir/x.fds"));
}

}  // namespace

// An 80 KB MMC1 image: the fixed bank at $C000 must be the image's own last
// 16 KB (4 KB banks 16-19), not zero padding of the power-of-two buffer.
TEST(CartLoad, OddSizedPrgKeepsItsLastBankAtTheTop) {
  ASSERT_TRUE(cart_load_spec({.mapper = 1, .prg_kb = 80, .chr_kb = 0}));
  // 80 KB is twenty 4 KB banks, numbered 0 to 19, in a buffer rounded up to 128 KB or 32 banks.
  // Picking the last bank from the buffer size would land on banks 28 to 31, which are padding.
  EXPECT_EQ(cart.prg_banks, 32u);
  EXPECT_EQ(cart_prg_window_read(0xC000), 16);
  EXPECT_EQ(cart_prg_window_read(0xF000), 19);
  EXPECT_EQ(cart_prg_hash(), cart_fnv1a(0x811C9DC5u, cart.prg, 80 * 1024));
}

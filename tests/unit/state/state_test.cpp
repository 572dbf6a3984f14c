// Save states: round trips on running cartridges, every refusal with the
// machine left as it was, the host section, the files, and the fuzz target's
// body over malformed inputs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ring.h"
#include "console/trace.h"
#include "console/trace_dump.h"
#include "exec/mod_state.h"
#include "exec/run.h"
#include "runner/state.h"
#include "tests/support/cart_rom_builder.h"

// The fuzz target's body, run here over malformed inputs under the sanitizers.
#include "tests/fuzz/state_load_fuzz.cpp"

namespace {

// The cartridge and console a test runs on, written as mapper, CHR size, region and Zapper port:
// {1, 0, 1, 2} is mapper 1 with CHR-RAM on a PAL console with the Zapper on port 2.
struct Machine {
  uint16_t mapper;
  uint32_t chr_kb;  // 0: CHR-RAM
  int region;       // 0 NTSC, 1 PAL
  unsigned zapper;  // 0 none, else the port
};

// A program that keeps the PPU, the APU, the mapper and (on CHR-RAM boards)
// the pattern memory busy, placed in the bank every board maps at reset.
std::vector<uint8_t> program_rom(const Machine& m) {
  CartRomSpec spec;
  spec.mapper = m.mapper;
  spec.chr_kb = m.chr_kb;
  spec.flags6 = 0x02;  // battery: PRG-RAM on every board
  std::vector<uint8_t> rom = cart_build_rom(spec);
  // Mapper 4 guarantees only the last 8 KB at reset, so its code goes to $E000. The other boards
  // used here have the last 16 KB at $C000.
  const uint16_t base = m.mapper == 4 ? 0xE000 : 0xC000;
  const size_t prg_end = 16 + size_t(spec.prg_kb) * 1024;
  // Counts back from the end of PRG, which is where $10000 would be: 8192 bytes for a base of
  // $E000, 16384 for $C000. The 16 in prg_end is the file header.
  uint8_t* code = rom.data() + prg_end - (0x10000 - base);
  const uint8_t hi = uint8_t(base >> 8);
  // The five store pairs take 5 * 5 = 25 bytes, so the loop starts at offset $19, the low byte of
  // the JMP. Adding or removing setup code means changing that operand. The loop's write to $6000
  // reaches the PRG-RAM byte that run_and_record looks at.
  const uint8_t body[] = {
      0xA9, 0x80, 0x8D, 0x00, 0x20,  // LDA #$80 STA $2000: NMI on
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E STA $2001: rendering on
      0xA9, 0x01, 0x8D, 0x15, 0x40,  // LDA #$01 STA $4015
      0xA9, 0xBF, 0x8D, 0x00, 0x40,  // LDA #$BF STA $4000
      0xA9, 0x02, 0x8D, 0x03, 0x40,  // LDA #$02 STA $4003
      0xE6, 0x10,                    // loop: INC $10
      0xA5, 0x10, 0x8D, 0x00, 0x60,  // LDA $10 STA $6000
      0x4C, 0x19, hi,                // JMP loop
  };
  memcpy(code, body, sizeof body);
  // Writes a new pulse timer value, a mapper register and a byte of pattern memory on each frame,
  // so that a state missing any of them soon diverges. The $2006 and $2007 accesses move the
  // address that rendering uses as well, hence the scroll writes at the end.
  const uint8_t nmi[] = {
      0xE6, 0x11, 0xA5, 0x11, 0x8D, 0x02, 0x40,  // INC $11 LDA $11 STA $4002
      0x8D, 0x00, 0xA0,                          // STA $A000 (a mapper register on MMC1/MMC3)
      0xA9, 0x00, 0x8D, 0x06, 0x20, 0xA5, 0x11, 0x8D, 0x06, 0x20,  // $2006 = $00, frame
      0x8D, 0x07, 0x20,                          // STA $2007: CHR-RAM or ignored CHR-ROM
      0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20,  // scroll 0
      0x40,                                      // RTI
  };
  memcpy(code + 0x100, nmi, sizeof nmi);
  // Low byte first, in the order NMI, reset, IRQ: base + $100, base and base + $140. The NMI
  // handler is 37 bytes long and so ends well before the RTI placed at $140.
  const uint8_t vectors[6] = {0x00, uint8_t(hi + 1), 0x00, hi, 0x40, uint8_t(hi + 1)};
  memcpy(rom.data() + prg_end - 6, vectors, 6);
  code[0x140] = 0x40;  // IRQ: RTI
  return rom;
}

// Starts the machine from nothing, and may be called again within a test to get a fresh one. The
// cartridge and region come first because power-on works with them. Tracing is switched on because
// run_and_record compares trace_hash. A failed ASSERT leaves only this helper, not the test that
// called it.
void power(const Machine& m, std::vector<uint8_t>* rom_out = nullptr) {
  std::vector<uint8_t> rom = program_rom(m);
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  ASSERT_TRUE(cpu_set_region(m.region));
  cpu_power_on_machine(uint8_t(m.region ? 3 : 2));
  if (m.zapper) cpu_set_zapper_port(m.zapper);
  run_power_on();
  trace_enabled = 1;
  if (rom_out) *rom_out = rom;
}

// state_build hands over a buffer that the caller must free. The copy in the vector lets the tests
// edit and keep images without caring about ownership.
std::vector<uint8_t> build() {
  uint8_t* image = nullptr;
  size_t length = 0;
  // Starts as an empty string so that the failure message below has something valid to print even
  // if nothing was written to it.
  char err[128] = "";
  EXPECT_TRUE(state_build(&image, &length, err, sizeof err)) << err;
  std::vector<uint8_t> v(image, image + length);
  free(image);
  return v;
}

// What the hash line and the picture show after each of n frames.
std::vector<uint64_t> run_and_record(int n, int aim_from) {
  // Seven values for each frame, so 12 frames give 84. Since they are kept by frame, the first
  // differing index divided by 7 tells in which frame two runs parted.
  std::vector<uint64_t> out;
  for (int i = 0; i < n; i++) {
    // Aims partway through the recording rather than before it, so the restored machine must also
    // react to new input in the same way. Machines without a Zapper skip this.
    if (zapper.port && i == aim_from) cpu_set_zapper_aim(100, 100, 1);
    run_frame();
    out.push_back(trace_hash);
    out.push_back(hw.cycles);
    // The registers packed into one number: pc from bit 32 up, then a, x, y and s in one byte
    // each.
    out.push_back(uint64_t(cpu.pc) << 32 | uint64_t(cpu.a) << 24 | uint64_t(cpu.x) << 16 | cpu.y << 8 | cpu.s);
    uint64_t pic = 0;
    // Folds the whole picture into one value in pixel order, so a single wrong pixel changes it.
    for (uint16_t px : ppu_frame) pic = trace_hash_combine(pic, px);
    out.push_back(pic);
    out.push_back(cart.prg_ram[0]);
    out.push_back(trace_hash_hw_state());
    out.push_back(trace_hash_memory());
  }
  return out;
}

class StateRoundTrip : public ::testing::TestWithParam<Machine> {};

// Saves at frame 25 and lets the same run go on for 12 more frames as the reference. A machine
// brought to a different moment then loads the image and must produce the same 84 values.
TEST_P(StateRoundTrip, ContinuesExactlyAsTheUninterruptedRun) {
  const Machine m = GetParam();
  power(m);
  for (int i = 0; i < 25; i++) run_frame();
  const std::vector<uint8_t> image = build();
  // Copied out instead of cast, because the bytes of a vector carry no type or alignment for the
  // header.
  SaveStateHeader h;
  memcpy(&h, image.data(), sizeof h);
  // The region decides before the Zapper: 4 for PAL, even with a Zapper attached, then 3 for NTSC
  // with one and 2 for NTSC without.
  EXPECT_EQ(h.version, m.region ? 4u : m.zapper ? 3u : 2u);
  EXPECT_EQ(h.frame, 25u);
  const std::vector<uint64_t> expected = run_and_record(12, 3);

  // The same machine at another moment, its CHR-RAM overwritten, then the
  // state: whatever the state leaves out shows up as a difference.
  power(m);
  // 40 frames, not 25, so that counters, RAM and sound all hold other values than the image before
  // the load.
  for (int i = 0; i < 40; i++) run_frame();
  size_t chr_ram_size = 0;
  // Boards without CHR-RAM get a null pointer here and skip the fill.
  if (uint8_t* chr_ram = cart_chr_ram(&chr_ram_size)) memset(chr_ram, 0x55, chr_ram_size);
  char err[128] = "";
  ASSERT_TRUE(state_load_memory(image.data(), image.size(), err, sizeof err)) << err;
  EXPECT_EQ(frame_counter, 25u);
  EXPECT_EQ(run_and_record(12, 3), expected);
}

INSTANTIATE_TEST_SUITE_P(Boards, StateRoundTrip,
                         ::testing::Values(Machine{0, 8, 0, 0}, Machine{0, 8, 1, 0}, Machine{1, 0, 0, 0},
                                           Machine{1, 0, 1, 2}, Machine{4, 0, 0, 2}, Machine{4, 0, 1, 0},
                                           Machine{4, 8, 0, 1}),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in these names,
                           // and they must be unique. {1, 0, 1, 2} becomes
                           // mapper1_chrram_pal_zapper2.
                           const Machine& m = info.param;
                           return "mapper" + std::to_string(m.mapper) + (m.chr_kb ? "_chrrom" : "_chrram") +
                                  (m.region ? "_pal" : "_ntsc") + "_zapper" + std::to_string(m.zapper);
                         });

// --- Images edited section by section -------------------------------------

struct Section {
  // One section taken out of an image. The length is not stored: join() derives it from data, so
  // an edit that grows or shrinks data gets a matching length field and tests the size check, not
  // a broken file.
  uint32_t tag;
  std::vector<uint8_t> data;
};

// Walks tag, length and payload from the end of the header; a section of 24 bytes moves the
// position by 32. It trusts the lengths, so it is meant for images from build() and not for
// damaged ones. The empty END section comes out as the last element.
std::vector<Section> split(const std::vector<uint8_t>& image) {
  std::vector<Section> out;
  size_t pos = STATE_HEADER_SIZE;
  while (pos + 8 <= image.size()) {
    uint32_t tag, len;
    memcpy(&tag, &image[pos], 4);
    memcpy(&len, &image[pos + 4], 4);
    out.push_back({tag, std::vector<uint8_t>(image.begin() + long(pos + 8), image.begin() + long(pos + 8 + len))});
    pos += 8 + len;
  }
  return out;
}

// The header bytes are taken over as they are, so header edits and section edits do not disturb
// each other. Tag and length are written in the machine's own byte order, just as split() reads
// them.
std::vector<uint8_t> join(const std::vector<uint8_t>& image, const std::vector<Section>& sections) {
  std::vector<uint8_t> out(image.begin(), image.begin() + STATE_HEADER_SIZE);
  for (const Section& s : sections) {
    const uint32_t head[2] = {s.tag, uint32_t(s.data.size())};
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 8);
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

// The parameter type demands exactly four characters and the NUL, so a tag like "HW" without its
// two spaces does not compile. The pointer goes into the vector and is lost on the next insert or
// erase. Rows that use the result directly rely on the section being in the image.
Section* find(std::vector<Section>& s, const char (&tag)[5]) {
  for (Section& x : s)
    if (x.tag == state_tag(tag)) return &x;
  return nullptr;
}

void erase(std::vector<Section>& s, const char (&tag)[5]) {
  for (size_t i = 0; i < s.size(); i++)
    if (s[i].tag == state_tag(tag)) s.erase(s.begin() + long(i));
}

// The last element is END and must stay last, so the new section goes in front of it, filled with
// zeros. The list must not be empty.
void insert_before_end(std::vector<Section>& s, const char (&tag)[5], size_t length) {
  s.insert(s.end() - 1, Section{state_tag(tag), std::vector<uint8_t>(length, 0)});
}

using Edit = std::function<void(std::vector<uint8_t>& image)>;
// Turns an edit of the section list into an edit of the whole image by splitting, changing and
// joining. f is captured by value because the result is stored in the table of refusals and runs
// long after this call.
Edit sections(std::function<void(std::vector<Section>&)> f) {
  return [f](std::vector<uint8_t>& image) {
    std::vector<Section> s = split(image);
    f(s);
    image = join(image, s);
  };
}
// Changes four bytes of the header in place, for example the version at offset 8. Both values are
// copied into the closure, which outlives the call.
Edit header_u32(size_t offset, uint32_t value) {
  return [=](std::vector<uint8_t>& image) { memcpy(&image[offset], &value, 4); };
}
// Overwrites sizeof(T) bytes inside one section, so the type of the value must match the field;
// that is why the rows spell out casts such as uint16_t(4). The change stops at the first section
// with the tag, and without such a section the image stays valid.
template <typename T>
Edit field(const char (&tag)[5], size_t offset, T value) {
  // The tag is kept as a string inside the closure. Its four characters and the NUL make up the
  // five bytes that are viewed as a char array again for state_tag.
  std::string t(tag);
  return sections([t, offset, value](std::vector<Section>& s) {
    for (Section& x : s)
      if (x.tag == state_tag(*reinterpret_cast<const char(*)[5]>(t.c_str()))) {
        memcpy(&x.data[offset], &value, sizeof value);
        return;
      }
  });
}

// One damaged image: the machine that makes it, the edit that breaks it, and the full message the
// load must give.
struct Refusal {
  const char* name;
  Machine machine;
  Edit edit;
  const char* message;
};

const Machine kMmc1{1, 0, 0, 0};
// Made with a Zapper, this machine writes version 3 with a ZAPP section; kMmc1 writes version 2
// and kMmc1Pal version 4. Rows pick the machine whose image contains the field they damage.
const Machine kMmc1Zapper{1, 0, 0, 2};
const Machine kMmc1Pal{1, 0, 1, 0};
const char* const kSections = "save state sections do not match this machine";
const char* const kRegion = "save state has incompatible region or invalid clock phase";
// The same cartridge saved by another program (a game build and
// kestrune-generic): refused, and the refusal says why.
const char* const kAnotherBuild =
    "save state of another program (this cartridge in another build: a state loads only in the program that saved it)";

// Each row breaks one thing in an image that would otherwise load, so the message belongs to that
// check. Cutting 8 bytes removes just the empty END section, while 9 also takes the last byte of
// the section before it. Filling up to 257 entries means 256 sections and END. Many values sit
// right at a limit: NTSC scanlines end at 261 and dots at 340, so 262 and 341 are the first to be
// refused. Rows are also named after their first column, which must stay unique.
const Refusal kRefusals[] = {
    {"31 bytes", kMmc1, [](auto& i) { i.resize(31); }, "not a save state"},
    {"header only", kMmc1, [](auto& i) { i.resize(32); }, "truncated save state"},
    {"bad magic", kMmc1, [](auto& i) { i[3] = 'X'; }, "not a save state"},
    {"version 0", kMmc1, header_u32(8, 0), "save state of another version"},
    {"version 5", kMmc1, header_u32(8, 5), "save state of another version"},
    {"another ROM", kMmc1, header_u32(12, 0x12345678), "save state of another program"},
    {"another program identity", kMmc1, header_u32(16, 1), kAnotherBuild},
    {"another game name", kMmc1, header_u32(24, 1), kAnotherBuild},
    {"another build", kMmc1, header_u32(20, 0x7AEA8EA0), "save state of another build"},
    {"trailing byte", kMmc1, [](auto& i) { i.push_back(0); }, "trailing bytes after the save state"},
    {"cut inside a section", kMmc1, [](auto& i) { i.resize(i.size() - 9); }, "truncated save state"},
    {"no END", kMmc1, [](auto& i) { i.resize(i.size() - 8); }, "truncated save state"},
    {"256 sections", kMmc1,
     sections([](auto& s) {
       while (s.size() < 257) insert_before_end(s, "XTRA", 0);
     }),
     "truncated save state"},
    {"CPU section one byte long", kMmc1, sections([](auto& s) { find(s, "CPU ")->data.push_back(0); }), kSections},
    {"APU section short", kMmc1, sections([](auto& s) { find(s, "APU ")->data.pop_back(); }), kSections},
    {"no PICB", kMmc1, sections([](auto& s) { erase(s, "PICB"); }), kSections},
    {"no CHRR on a CHR-RAM board", kMmc1, sections([](auto& s) { erase(s, "CHRR"); }), kSections},
    {"CHRR on a CHR-ROM board", Machine{0, 8, 0, 0},
     sections([](auto& s) { insert_before_end(s, "CHRR", 8192); }), kSections},
    {"TIME missing in version 2", kMmc1, sections([](auto& s) { erase(s, "TIME"); }), kSections},
    {"cartridge of another PRG size", kMmc1, field("CART", offsetof(Cartridge, prg_size), uint32_t(16384)),
     kSections},
    {"cartridge of another mapper", kMmc1, field("CART", offsetof(Cartridge, mapper), uint16_t(4)), kSections},
    {"CHR-RAM at another offset", kMmc1, field("CART", offsetof(Cartridge, chr_ram_offset), uint32_t(0x2000)),
     kSections},
    {"CHR-RAM of another size", kMmc1, field("CART", offsetof(Cartridge, chr_ram_size), uint32_t(0x4000)),
     kSections},
    {"disk flag", kMmc1, field("CART", offsetof(Cartridge, is_fds), uint8_t(1)), kSections},
    {"PRG window past the ROM", kMmc1, field("CART", offsetof(Cartridge, prg_off) + 4, uint32_t(0x100000)),
     kSections},
    {"CHR window past the buffer", kMmc1, field("CART", offsetof(Cartridge, chr_off) + 8, uint32_t(0x7FFFFC00)),
     kSections},
    {"PRG-RAM bank past the RAM", kMmc1, field("CART", offsetof(Cartridge, prg_ram_bank), uint32_t(0x40000)),
     kSections},
    {"EEPROM size", kMmc1, field("CART", offsetof(Cartridge, eeprom) + offsetof(Eeprom, size), uint16_t(512)),
     kSections},
    {"extra line without activity", kMmc1, field("TIME", 2, uint16_t(5)), "invalid CPU budget enhancement state"},
    {"extra lines on a board without them", Machine{0, 8, 0, 0}, field("TIME", 0, uint16_t(20)),
     "invalid CPU budget enhancement state"},
    {"Zapper on port 3", kMmc1Zapper, field("ZAPP", 20, uint8_t(3)), "invalid Zapper state"},
    {"Zapper aimed off the picture", kMmc1Zapper, field("ZAPP", 18, int16_t(240)), "invalid Zapper state"},
    {"Zapper light too long", kMmc1Zapper, field("ZAPP", 8, uint64_t(1000000)), "invalid Zapper state"},
    {"Zapper missing in version 3", kMmc1Zapper, sections([](auto& s) { erase(s, "ZAPP"); }),
     "invalid Zapper state"},
    {"Zapper in version 2", kMmc1, sections([](auto& s) { insert_before_end(s, "ZAPP", 24); }),
     "invalid Zapper state"},
    {"PAL state on NTSC", kMmc1, header_u32(8, 4), kRegion},
    {"sub-tick past an NTSC cycle", kMmc1, field("HW  ", 0, uint8_t(13)), kRegion},
    {"alignment 4", kMmc1, field("HW  ", 1, uint8_t(4)), kRegion},
    {"NTSC scanline 262", kMmc1, field("PPU ", 0, uint16_t(262)), kRegion},
    {"dot 341", kMmc1, field("PPU ", 2, uint16_t(341)), kRegion},
    {"PAL scanline 312", kMmc1Pal, field("PPU ", 0, uint16_t(312)), kRegion},
    {"PAL sub-tick 17", kMmc1Pal, field("HW  ", 0, uint8_t(17)), kRegion},
    {"PAL phase 5", kMmc1Pal, field("REGN", 1, uint8_t(5)), kRegion},
    {"NTSC region record in a PAL state", kMmc1Pal, field("REGN", 0, uint8_t(0)), kRegion},
    // Flags, indexes, counts and sequence steps of the machine records: a
    // value the machine never produces could leave it stuck (a sound unit
    // whose cycle parity is 2 never lets a sprite DMA finish).
    {"sound unit cycle parity 2", kMmc1, field("APU ", offsetof(ApuState, put), uint8_t(2)),
     "invalid sound unit state (put)"},
    {"sprite DMA flag 2", kMmc1, field("APU ", offsetof(ApuState, oam_dma), uint8_t(2)),
     "invalid sound unit state (oam_dma)"},
    {"sample DMA flag 2", kMmc1, field("APU ", offsetof(ApuState, dmc_dma), uint8_t(2)),
     "invalid sound unit state (dmc_dma)"},
    {"sample bits 9", kMmc1, field("APU ", offsetof(ApuState, dmc_bits), uint8_t(9)),
     "invalid sound unit state (dmc_bits)"},
    {"sample level 128", kMmc1, field("APU ", offsetof(ApuState, dmc_level), uint8_t(128)),
     "invalid sound unit state (dmc_level)"},
    {"frame counter past its sequence", kMmc1, field("APU ", offsetof(ApuState, counter), uint16_t(37283)),
     "invalid sound unit state (counter)"},
    {"frame counter reset delay 5", kMmc1, field("APU ", offsetof(ApuState, reset_delay), int8_t(5)),
     "invalid sound unit state (reset_delay)"},
    {"pulse duty step 8", kMmc1, field("APU ", offsetof(ApuState, pulse1_step), uint8_t(8)),
     "invalid sound unit state (pulse1_step)"},
    {"triangle step 32", kMmc1, field("APU ", offsetof(ApuState, tri_step), uint8_t(32)),
     "invalid sound unit state (tri_step)"},
    {"triangle output 16", kMmc1, field("APU ", offsetof(ApuState, tri_output), uint8_t(16)),
     "invalid sound unit state (tri_output)"},
    {"length counter enable 2", kMmc1,
     field("APU ", offsetof(ApuState, len) + 2 * sizeof(ApuLength) + offsetof(ApuLength, enabled), uint8_t(2)),
     "invalid sound unit state (len[2])"},
    {"controller shift delay 3", kMmc1, field("APU ", offsetof(ApuState, shift_delay) + 1, uint8_t(3)),
     "invalid sound unit state (shift_delay[1])"},
    {"CPU carry 2", kMmc1, field("CPU ", offsetof(CpuRegs, c), uint8_t(2)), "invalid CPU state (c)"},
    {"CPU NMI pending 2", kMmc1, field("CPU ", offsetof(CpuRegs, nmi_pending), uint8_t(2)),
     "invalid CPU state (nmi_pending)"},
    {"CPU jammed 2", kMmc1, field("CPU ", offsetof(CpuRegs, jammed), uint8_t(2)), "invalid CPU state (jammed)"},
    {"IRQ line 2", kMmc1, field("HW  ", offsetof(HwState, irq_line), uint8_t(2)), "invalid bus state (irq_line)"},
    {"bus reserved byte", kMmc1, field("HW  ", offsetof(HwState, reserved0) + 3, uint8_t(1)),
     "invalid bus state (reserved0)"},
    {"fine X 8", kMmc1, field("PPU ", offsetof(PpuState, fine_x), uint8_t(8)), "invalid picture unit state (fine_x)"},
    {"VRAM address bit 15", kMmc1, field("PPU ", offsetof(PpuState, v), uint16_t(0x8000)),
     "invalid picture unit state (v)"},
    {"render count 6", kMmc1, field("PPU ", offsetof(PpuState, render_count), uint8_t(6)),
     "invalid picture unit state (render_count)"},
    {"vblank flag 2", kMmc1, field("PPU ", offsetof(PpuState, vblank), uint8_t(2)),
     "invalid picture unit state (vblank)"},
    {"emphasis 8", kMmc1, field("PPU ", offsetof(PpuState, emphasis), uint8_t(8)),
     "invalid picture unit state (emphasis)"},
    {"disk sections", kMmc1, sections([](auto& s) { insert_before_end(s, "FDSH", 80); }),
     "save state of a disk program"},
    {"host section without a reader", kMmc1, sections([](auto& s) { insert_before_end(s, "HOST", 40); }),
     "save state's host section does not match this host"},
};

class StateRefusal : public ::testing::TestWithParam<Refusal> {};

// Three more frames run after the image is made, so the machine and the image no longer agree. A
// load that applied some sections before refusing would then show in the snapshot.
TEST_P(StateRefusal, RefusesAndLeavesTheMachineUnchanged) {
  const Refusal& r = GetParam();
  power(r.machine);
  for (int i = 0; i < 5; i++) run_frame();
  std::vector<uint8_t> image = build();
  for (int i = 0; i < 3; i++) run_frame();
  r.edit(image);
  // Taken after the edit and right before the load, so that only the load can account for a
  // difference.
  const std::vector<uint8_t> before = state_fuzz_snapshot();
  const uint64_t refusals = ring_kind_total(RING_STATE);
  char err[256] = "";
  EXPECT_FALSE(state_load_memory(image.data(), image.size(), err, sizeof err));
  EXPECT_STREQ(err, r.message);
  EXPECT_TRUE(state_fuzz_snapshot() == before) << "a refused state changed the machine";
  // A refusal must leave one entry in the ring, not none and not one for every failed check.
  EXPECT_EQ(ring_kind_total(RING_STATE), refusals + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, StateRefusal, ::testing::ValuesIn(kRefusals), [](const auto& info) {
  std::string n;
  // "PAL sub-tick 17" becomes PAL_sub_tick_17. The cast matters because isalnum is undefined for
  // negative char values.
  for (const char* p = info.param.name; *p; p++) n += isalnum(uint8_t(*p)) ? *p : '_';
  return n;
});

// Pins the layout value, so a change to it cannot slip through unnoticed. The "another build" row
// uses a number one lower; when this constant changes, that row must still hold a different one.
TEST(StateLayout, HashOfThisBuild) { EXPECT_EQ(state_layout_hash(), 0x7AEA8EA1u); }

TEST(StateZapper, StateWithAZapperAttachesItOnLoad) {
  power(kMmc1Zapper);
  run_frame();
  const std::vector<uint8_t> image = build();
  // The machine that loads has no Zapper, so port 2 can only come from the image.
  power(kMmc1);
  char err[128];
  ASSERT_TRUE(state_load_memory(image.data(), image.size(), err, sizeof err)) << err;
  EXPECT_EQ(zapper.port, 2);
  // And a state without one takes it away again.
  power(kMmc1);
  const std::vector<uint8_t> plain = build();
  power(kMmc1Zapper);
  ASSERT_TRUE(state_load_memory(plain.data(), plain.size(), err, sizeof err)) << err;
  EXPECT_EQ(zapper.port, 0);
  // The aim is reset along with the port, so no old position is left for a Zapper attached later.
  EXPECT_EQ(zapper.x, -1);
}

TEST(StateSplit, CountsTheSectionsBeforeEnd) {
  power(kMmc1);
  const std::vector<uint8_t> image = build();
  SaveStateSection list[STATE_MAX_SECTIONS];
  char err[128];
  // CPU, HW, TIME, CART, CHRR, PPU, PICI, PICL, PICB, APU, TRAC, MIXR.
  ASSERT_EQ(state_split_sections(image.data(), image.size(), list, err, sizeof err), 12);
  // "CPU " with its first letter in the lowest byte: 0x43, 0x50, 0x55, 0x20. The number is written
  // out so that a change to state_tag itself would be noticed.
  EXPECT_EQ(list[0].tag, 0x20555043u);
  EXPECT_EQ(list[1].tag, 0x20205748u);
  EXPECT_EQ(list[11].tag, state_tag("MIXR"));
  EXPECT_EQ(list[12].tag, state_tag("END "));
}

// --- The HOST section ------------------------------------------------------

int host_applied = 0;
bool host_accepts = true;
size_t host_size = 40;

// Returns the size whether or not there is a buffer, so a call with null can ask how much room is
// needed. A given buffer is filled with 1, 2, 3 and so on, which makes the last of 40 bytes 40.
size_t host_writer(uint8_t* buffer, size_t capacity) {
  if (buffer)
    for (size_t i = 0; i < capacity; i++) buffer[i] = uint8_t(i + 1);
  return host_size;
}
// Checks first and acts only when apply is set, so a refusal never counts as applied. The length
// test must come before data[39] is read.
bool host_reader(const uint8_t* data, size_t length, int apply) {
  if (length != 40 || data[39] != 40 || !host_accepts) return false;
  if (apply) host_applied++;
  return true;
}

TEST(StateHost, WrittenCheckedAndRestoredLast) {
  const SaveStateHostSection pair{host_writer, host_reader};
  power(kMmc1);
  // Built before the pair is registered, so this image has no HOST section. It serves below as the
  // file that a host with a reader must refuse.
  const std::vector<uint8_t> no_host = build();
  state_set_host_section(&pair);
  host_size = 40;
  host_accepts = true;
  host_applied = 0;
  const std::vector<uint8_t> image = build();
  char err[128];
  EXPECT_TRUE(state_load_memory(image.data(), image.size(), err, sizeof err)) << err;
  // Exactly one applying call; calls that only check do not count.
  EXPECT_EQ(host_applied, 1);
  // A reader that refuses, and a file without the section: nothing applied.
  host_accepts = false;
  EXPECT_FALSE(state_load_memory(image.data(), image.size(), err, sizeof err));
  EXPECT_STREQ(err, "save state's host section does not match this host");
  host_accepts = true;
  EXPECT_FALSE(state_load_memory(no_host.data(), no_host.size(), err, sizeof err));
  EXPECT_STREQ(err, "save state's host section does not match this host");
  // Still 1 after two refused loads, so neither of them reached the applying call.
  EXPECT_EQ(host_applied, 1);
  // A writer whose second answer differs from its first.
  host_size = 0;
  uint8_t* out = nullptr;
  size_t length = 0;
  // Static so that the lambda can use it without capturing it, since a capturing lambda would not
  // convert to the plain function pointer. It is set to 0 separately so that a repeated run of the
  // test starts afresh.
  static size_t calls;
  calls = 0;
  // Answers 16 on the first call and 8 on later ones, so the size promised and the size written
  // disagree.
  const SaveStateHostSection fickle{[](uint8_t*, size_t) -> size_t { return calls++ ? 8 : 16; }, host_reader};
  state_set_host_section(&fickle);
  EXPECT_FALSE(state_build(&out, &length, err, sizeof err));
  EXPECT_STREQ(err, "host section failed");
  // A failed build hands out no buffer, so there is nothing to free.
  EXPECT_EQ(out, nullptr);
  // Removes the callbacks again, both for later tests and for the next line, where an image
  // without a HOST section must load once no reader is registered.
  state_set_host_section(nullptr);
  EXPECT_TRUE(state_load_memory(no_host.data(), no_host.size(), err, sizeof err)) << err;
}

// --- Files -----------------------------------------------------------------

class StateFiles : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so the template must be a local array and not a
  // string literal.
  void SetUp() override {
    char tmpl[] = "/tmp/kes_state_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  // rmdir removes only an empty folder, so the files go first. A test that made a subfolder would
  // have to remove it itself.
  void TearDown() override {
    for (const std::string& n : names()) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
  }
  // Skips every name that starts with a dot, which covers "." and "..". A hidden file would be
  // missing from the comparisons and would also keep TearDown from removing the folder.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }
  std::string dir;
};

TEST_F(StateFiles, SaveTwiceReplacesAndLeavesNoTemporary) {
  power(kMmc1);
  const std::string path = dir + "/game.state";
  char err[128];
  ASSERT_TRUE(state_save_file(path.c_str(), err, sizeof err)) << err;
  run_frame();
  ASSERT_TRUE(state_save_file(path.c_str(), err, sizeof err)) << err;
  EXPECT_EQ(names(), std::vector<std::string>{"game.state"});
  // Read after the second save, which is one frame later than the first. If the second save had
  // not replaced the file, the load would bring back a counter that is one lower.
  const uint32_t saved_frame = frame_counter;
  run_frame();
  ASSERT_TRUE(state_load_file(path.c_str(), err, sizeof err)) << err;
  EXPECT_EQ(frame_counter, saved_frame);
}

TEST_F(StateFiles, FileErrors) {
  power(kMmc1);
  char err[128];
  // A missing file has a message of its own, so that a player without a save is not told that the
  // file is unreadable.
  EXPECT_FALSE(state_load_file((dir + "/none.state").c_str(), err, sizeof err));
  EXPECT_STREQ(err, "no save state there");
  FILE* f = fopen((dir + "/empty.state").c_str(), "wb");
  fclose(f);
  // The file exists but holds no bytes, which must be reported differently from a missing one.
  EXPECT_FALSE(state_load_file((dir + "/empty.state").c_str(), err, sizeof err));
  EXPECT_STREQ(err, "cannot read the save state file");
  // The folder is not created on demand; the system's reason is appended to the message.
  EXPECT_FALSE(state_save_file((dir + "/no/such/dir.state").c_str(), err, sizeof err));
  EXPECT_STREQ(err, "cannot write the save state file: No such file or directory");
}

// --- The fuzz target's body ---------------------------------------------------

TEST(StateFuzzBody, MalformedInputsAreAppliedWholeOrRefusedCleanly) {
  const std::vector<uint8_t>& valid = state_fuzz_valid_image();
  // Nothing at all, a single byte, and an image that breaks off 8 bytes after its 32-byte header.
  std::vector<std::vector<uint8_t>> inputs = {{}, {0x43}, std::vector<uint8_t>(valid.begin(), valid.begin() + 40)};
  inputs.push_back(valid);
  std::vector<uint8_t> huge_length(valid.begin(), valid.begin() + 48);
  // Offset 36 is the length field of the first section, after the header and the 4-byte tag. A
  // length of 0xFFFFFFFF would wrap around if it were added to a position in 32 bits.
  memset(&huge_length[36], 0xFF, 4);
  inputs.push_back(huge_length);
  // Patches: (offset, xor) into the valid file, at the header, in every
  // section head and inside records.
  for (uint32_t at : {8u, 12u, 20u, 32u, 36u, 60u, 64u, 2160u, 2170u, 2200u, 2250u, 2300u, 136000u, 140000u}) {
    // Flips the lowest bit, the highest bit or all of them. With 14 offsets this makes 42 inputs.
    for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      // Four bytes of offset in the machine's byte order, then the byte to xor.
      std::vector<uint8_t> p(5);
      memcpy(p.data(), &at, 4);
      p[4] = x;
      inputs.push_back(p);
    }
  }
  std::vector<uint8_t> cut(6, 0);
  cut[5] = 33;  // a cut of 33 bytes from the end
  inputs.push_back(cut);
  // The loop expects nothing itself: a failure has to come from the checks inside the body or from
  // a sanitizer.
  for (const std::vector<uint8_t>& in : inputs) state_load_fuzz_one(in.data(), in.size());
  // The body's HOST section and mod handlers would otherwise be in every
  // state that the tests after this one build and load.
  state_set_host_section(nullptr);
  hook_mod_states_reset();
}

}  // namespace

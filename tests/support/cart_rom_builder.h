// Small iNES / NES 2.0 images built in memory for the cartridge tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct CartRomSpec {
  uint16_t mapper = 0;
  uint32_t prg_kb = 32;       // PRG ROM in KB (a multiple of 16 for iNES 1.0)
  uint32_t chr_kb = 8;        // CHR ROM in KB (0: CHR-RAM)
  uint8_t flags6 = 0;         // low nibble: mirroring, battery, trainer, four-screen
  uint8_t byte8 = 0;          // iNES 1.0 PRG-RAM units / NES 2.0 mapper high + submapper
  bool nes2 = false;
  uint8_t submapper = 0;
  uint8_t byte10 = 0;         // NES 2.0 PRG-RAM shifts
  uint8_t byte11 = 0;         // NES 2.0 CHR-RAM shifts
  uint8_t byte12 = 0;         // NES 2.0 timing
  uint8_t console_type = 0;
};

// Header + optional 512-byte trainer + PRG + CHR. PRG byte i is the 4 KB bank
// number for the first byte of each bank and (i * 7) & 0xFF elsewhere; CHR
// byte i is (i >> 10) for the first byte of each 1 KB bank.
std::vector<uint8_t> cart_build_rom(const CartRomSpec& spec);

// Patches the 4 bytes at `at` (an offset into data) so that the CRC-32 of
// data[0 .. len) becomes `target`. CRC-32 is linear, so four bytes reach any
// value.
void cart_force_crc32(uint8_t* data, size_t len, size_t at, uint32_t target);

// Loads the described cartridge into the global record and fails the test on refusal.
bool cart_load_spec(const CartRomSpec& spec);

// A cartridge loaded for one test, freed when the holder goes. The record
// held before belongs to the test machines (their own static buffers), so it
// is dropped, never freed.
struct CartLoadedForTest {
  explicit CartLoadedForTest(const std::vector<uint8_t>& image);
  ~CartLoadedForTest();
  CartLoadedForTest(const CartLoadedForTest&) = delete;
  CartLoadedForTest& operator=(const CartLoadedForTest&) = delete;
  bool ok;
};

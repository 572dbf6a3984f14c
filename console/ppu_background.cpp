// The palette corruption that switching rendering at the wrong moment causes.
#include <cstring>

#include "console/hw.h"
#include "console/ppu.h"
#include "console/ppu_internal.h"

// The palette RAM's address lines glitch when rendering is cut (or v leaves
// the palette) at alignment 2: entries get ANDed and ORed with their
// neighbours depending on the pixel being drawn and the address in v.
void ppu_palette_corrupt(uint8_t pixel) {
  // The multiplexer clears its corruption flags before calling here, so at any other alignment the
  // event is used up and the palette stays as it was.
  if (hw.align != 2) return;
  uint8_t p[16];
  uint8_t e[16];
  std::memcpy(p, ppu.palette, 16);
  // The formulas below read only `p` and write only `e`, so the order of assignments within a case
  // is free, and an entry no case assigns keeps its value.
  std::memcpy(e, p, 16);
  // Only v's low four bits count: $3F16 gives 6, the same as $3F06, so the formulas work on the
  // first sixteen entries alone.
  const int i = ppu.v & 0x0F;
  const uint8_t J = p[3] & (p[1] | p[2]);
  const uint8_t K = p[7] & (p[5] | p[6]);
  const uint8_t L = p[11] & (p[9] | p[10]);
  const uint8_t M = p[5] & (p[6] | p[7]);
  // The complement sets bits 6 and 7 too; that is harmless because Q is only ever ANDed with p[0].
  const uint8_t Q = uint8_t(~p[15]) | p[1] | p[2] | p[3];
  auto n = [](uint8_t x) { return uint8_t(~x); };
  switch (pixel) {
    case 0:
      // A bitwise majority vote of p[0], the addressed entry and the first entry of its group of
      // four. With i = 6, p[0] = 0x21, p[4] = 0x0F and p[6] = 0x30 the result is 0x21. For i = 1
      // to 3 it comes down to p[0]; for multiples of four nothing changes.
      e[i] = (p[i & 0x0C] & p[i]) | (p[0] & (p[i & 0x0C] | p[i]));
      break;
    case 1:
      switch (i) {
        // With p[0] = 0x0F, p[1] = 0x21 and p[13] = 0x30, e[0] becomes 0x0F | 0x20 = 0x2F.
        case 0: e[0] = p[0] | (p[13] & p[1]); e[4] = p[5]; e[8] = p[9]; e[12] = p[13]; break;
        case 2: e[2] = p[3] & (p[2] | p[13]); e[3] = J; e[6] = K; e[10] = L; e[14] = e[15] = p[13]; break;
        case 3: e[3] = p[3] & (p[1] | p[13]); e[15] = p[13]; break;
        case 4: e[0] = p[1]; e[4] = p[4] | (p[5] & p[13]); e[8] = p[9]; e[12] = p[13]; break;
        case 6: e[2] = J; e[6] = p[13] & (p[6] | p[7]); e[7] = M; e[10] = L; e[14] = e[15] = p[13]; break;
        case 7: e[7] = p[7] & (p[5] | p[13]); e[15] = p[13]; break;
        case 8: e[0] = p[1]; e[4] = p[5]; e[8] = p[8] | (p[9] & p[13]); e[12] = p[13]; break;
        case 10: e[2] = J; e[6] = p[7] & (p[6] | p[13]); e[10] = p[10] & (p[11] | p[13]); e[11] = L; e[14] = e[15] = p[13]; break;
        case 11: e[11] = p[11] & (p[9] | p[13]); e[15] = p[13]; break;
        case 12: e[0] = p[1]; e[4] = p[5]; e[8] = p[9]; e[12] = p[13]; break;
        case 14: e[2] = J; e[6] = p[7] & (p[6] | p[13]); e[10] = L; e[14] = e[15] = p[13]; break;
        case 15: e[15] = p[13]; break;
        // Reached when i's low two bits equal the pixel, here 1, 5, 9 and 13: nothing changes. The
        // other two switches follow the same rule.
        default: break;
      }
      break;
    case 2:
      switch (i) {
        case 0: e[0] = p[0] | (p[2] & p[14]); e[4] = p[6]; e[8] = p[10]; e[12] = p[14]; break;
        // ORing 0x3C into the mask means p[3] can lose only its bits 0 and 1.
        case 1: e[1] = J | p[14]; e[3] = p[3] & (p[2] | p[14] | 0x3C); e[5] = M; e[9] = p[9] & (p[10] | p[11]); e[13] = e[15] = p[14]; break;
        case 3: e[3] = p[3] & (p[2] | p[14]); e[15] = p[14]; break;
        case 4: e[0] = p[2]; e[4] = p[4] | (p[6] & p[14]); e[8] = p[10]; e[12] = p[14]; break;
        case 5: e[1] = J; e[5] = p[5] & (p[6] | p[14]); e[7] = p[7] & (p[6] | p[14]); e[13] = e[15] = p[14]; break;
        case 7: e[7] = p[7] & (p[6] | p[14]); break;
        case 8: e[0] = p[2]; e[4] = p[6]; e[8] = p[8] | (p[10] & p[14]); e[12] = p[14]; break;
        case 9: e[1] = J; e[5] = K; e[9] = p[9] & (p[10] | p[14] | 0x01); e[11] = p[11] & (p[10] | p[14] | 0x31); e[13] = e[15] = p[14]; break;
        case 11: e[11] = p[11] & (p[10] | p[14]); e[15] = p[14]; break;
        case 12: e[0] = p[2]; e[4] = p[6]; e[8] = p[10]; e[12] = p[14]; break;
        case 13: e[1] = J; e[5] = K; e[9] = L; e[13] = e[15] = p[14]; break;
        case 15: e[15] = p[14]; break;
        default: break;
      }
      break;
    // Pixel 3, the one two-bit value left.
    default:
      switch (i) {
        case 0: e[0] = p[3] | (p[0] & p[15]); e[4] = p[4] & p[7]; e[8] = p[8] & (p[9] | p[10] | p[11] | p[15] | 0x22); e[12] = p[15]; break;
        case 1: e[1] = p[3] & (p[1] | p[15]); e[5] = p[7]; e[9] = p[11]; e[13] = p[15]; break;
        case 2: case 14: e[2] = p[3]; e[6] = p[7]; e[10] = p[11]; e[14] = p[15]; break;
        // A bit of p[8] is lost only where p[12] has it and both p[11] and p[15] lack it.
        case 4: e[0] = p[0] & (Q | 0x07); e[4] = p[4] & (p[7] | p[15]); e[8] = p[8] & (n(p[12]) | p[11] | p[15]); e[12] = p[12] | (p[7] & p[15]); break;
        case 5: e[1] = p[3]; e[5] = p[7] & (p[5] | p[15]); e[9] = p[11]; e[13] = p[15]; break;
        case 6: e[2] = p[3]; e[6] = p[7] & (p[6] | p[15]); e[10] = p[11]; e[14] = p[15]; break;
        case 8: e[0] = p[0] & (Q | 0x23); e[4] = p[7]; e[8] = p[8] & (n(p[12]) | p[11] | p[15]); e[12] = p[12] | (p[11] & p[15]); break;
        case 9: e[1] = p[3]; e[5] = p[7]; e[9] = p[11] & (p[9] | p[15]); e[13] = p[15]; break;
        case 10: e[2] = p[3]; e[6] = p[7]; e[10] = p[11] & (p[10] | p[15]); e[14] = p[15]; break;
        case 12: e[0] = p[0] & (Q | 0x37); e[4] = p[7]; e[8] = p[8] & (p[11] | 0x2F); e[12] = p[15]; break;
        case 13: e[1] = p[3]; e[5] = p[7]; e[9] = p[11]; e[13] = p[15]; break;
        default: break;
      }
      break;
  }
  std::memcpy(ppu.palette, e, 16);
  // Covers all 32 entries, though only the first sixteen were rewritten. The multiplexer reads its
  // colour after this returns, so the current dot already shows the result.
  for (uint8_t& entry : ppu.palette) entry &= 0x3F;
}

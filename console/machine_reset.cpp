// The console's reset button, pressed between two frames.
//
// The button pulls the 2A03's reset line, so the CPU and the APU inside it
// always see it. The CPU keeps A, X, Y, the rest of its flags and all RAM;
// the next frame starts with the reset sequence, which reads the stack
// without writing it (S ends three lower), sets I and jumps through $FFFC.
// The APU is silenced as by a $4015 write of 0, its frame counter restarts
// as by a write of the last $4017 mode, its frame IRQ flag is cleared, the
// triangle starts its waveform over and the DMC output keeps only its low
// bit. Cartridge boards see no reset line.
//
// On the front-loading NES the same line reaches the PPU: $2000, $2001,
// the scroll and address latch (t and fine x, not v), the write toggle and
// the read buffer are cleared, and the PPU holds $2000/$2001/$2005/$2006 in
// reset until the end of the next vertical blank, as after power-on. The
// Famicom's button reaches the CPU only, so there the PPU runs on untouched.
#include <cstring>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cpu.h"
#include "console/machine.h"
#include "console/ppu.h"
#include "console/speed.h"

bool cpu_reset_reaches_ppu() { return apu_output_stage() != 2; }

static void apu_press_reset() {
  apu_touch();
  const uint8_t mode = uint8_t((apu.five_step << 7) | (apu.irq_inhibit << 6));
  apu_write_register(0x4015, 0);
  apu_write_register(0x4017, mode);
  apu.frame_irq = apu.frame_irq_out = apu.frame_irq_clear = 0;
  apu.dmc_irq = 0;
  apu.tri_step = 0;
  apu.dmc_level &= 1;
}

static void ppu_press_reset() {
  ppu.nmi_enable = ppu.inc32 = ppu.sprite16 = ppu.sprite_table = ppu.bg_table = 0;
  ppu.greyscale = ppu.emphasis = 0;
  ppu.show_bg8 = ppu.show_spr8 = ppu.show_bg = ppu.show_spr = 0;
  ppu.eval_bg = ppu.eval_spr = ppu.instant_bg = ppu.instant_spr = 0;
  ppu.render_count = 0;
  // Register writes still on their way into the PPU are lost with it.
  ppu.w2001_value = ppu.w2001_delay = ppu.w2001_emph_delay = ppu.w2001_oam_delay = 0;
  ppu.w2001_was_rendering = 0;
  ppu.w2005_value = ppu.w2005_delay = ppu.w2006_delay = 0;
  ppu.t = 0;
  ppu.fine_x = 0;
  ppu.addr_latch = 0;
  ppu.read_buffer = 0;
  // The parity the first frame after power-on has: the next pre-render line
  // comes as it would after power-on.
  ppu.odd_frame = 1;
  ppu.warmup = 1;
  ppu_reset_path_cache();
}

void cpu_press_reset() {
  speed_settle();  // nothing owed may run after the press as if before it
  apu_press_reset();
  if (cpu_reset_reaches_ppu()) ppu_press_reset();
  // Interrupts seen while the button was down are gone when it comes up; a
  // jammed CPU runs again. The press comes as the vertical blank starts: the
  // edge of an NMI that the PPU raises now (a PPU the button does not reach
  // keeps its NMI enable) came while the CPU was held and is lost with it, so
  // the line counts as already high and only the next vertical blank's NMI
  // is taken. Otherwise it would take over the reset sequence's vector.
  cpu.nmi_edge = cpu.nmi_pending = cpu.irq_pending = 0;
  cpu.nmi_line = 1;
  cpu.jammed = 0;
  cpu.reset_pending = 1;
  cpu.reset_at_frame_start = 1;
  apu_update_irq();
}

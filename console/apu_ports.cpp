// The two controller shift registers at $4016/$4017. A read shifts its
// register two APU steps later; while the strobe is held, every read
// reloads the register from the buttons at the next get step.
#include "console/apu.h"
#include "console/apu_batch.h"

void apu_ports_step() {
  if (apu.strobe) {
    apu.shift_delay[0] = apu.shift_delay[1] = 0;
    return;
  }
  for (int p = 0; p < 2; p++) {
    if (apu.shift_delay[p] && --apu.shift_delay[p] == 0)
      apu.shift[p] = uint8_t(apu.shift[p] * 2 + 1);  // 1s fill in after the eighth bit
  }
}

void apu_ports_get_step() {
  if (!apu.strobe) {
    apu.strobed = 0;
  } else if (!apu.strobed) {
    apu.shift[0] = apu.buttons[0];
    apu.shift[1] = apu.buttons[1];
    apu.strobed = 1;
  }
}

void apu_ports_write(uint8_t value) {
  apu_room_drop();
  apu.strobe = value & 1;
  if (!apu.strobe) apu.strobed = 0;
}

uint8_t apu_read_port(int port) {
  apu_room_drop();  // the shift comes two steps later
  const int p = port & 1;
  const uint8_t bit = apu.shift[p] >> 7;
  apu.shift_delay[p] = 2;
  apu.strobed = 0;
  return bit;
}

void apu_set_controller(int port, uint8_t bits) { apu.buttons[port & 1] = bits; }

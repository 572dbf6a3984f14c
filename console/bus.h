// The bus cycle: master clock, address decode with open bus, DMA.
#pragma once
#include <cstdint>

// Cycle kinds passed to cpu_begin_cycle.
enum : uint8_t { CPU_CYCLE_IDLE = 0, CPU_CYCLE_READ = 1, CPU_CYCLE_WRITE = 2, CPU_CYCLE_FETCH = 3 };

void cpu_begin_cycle(uint16_t addr, uint8_t kind);
void cpu_end_cycle(uint8_t done);
uint8_t cpu_bus_read(uint16_t addr);
uint8_t cpu_bus_read_compiled(uint16_t addr, uint8_t byte);
void cpu_bus_write(uint16_t addr, uint8_t value);
void cpu_bus_write_dma(uint16_t addr, uint8_t value);
void cpu_advance_subticks(int count);
// A PPU register access's catch-up by `count` sub-ticks from the start of the
// next cycle, inside a deferring run: the PPU ends settled at its end as
// cpu_advance_subticks leaves it. False (nothing done) when it must go sub-tick
// by sub-tick. clears_vblank: a $2002 read's, which may instead leave the
// PPU's work owed where that cannot change its answer; the open-bus decay
// clock then stands ppu_status_decay_lag dots before the read (0 otherwise),
// for the read to take into account and clear.
bool cpu_catch_up_owed(int count, bool clears_vblank);
// A $2000, $2001 or $2005 write in a cycle a calm grant covers, owed with
// the grant kept; false (nothing done) when it must go the full way.
bool bus_calm_port_write(uint16_t addr, uint8_t value);
extern uint32_t ppu_status_decay_lag;
// A loop polling $2002 inside a calm grant (console/bus.cpp): the byte every
// read of it finds until further notice, or false when its passes must run
// one by one; then how many whole passes of `pass` cycles, whose read is
// cycle `read_cycle` (from 0), may be taken at once, at most `most`. The
// passes taken are counted off the grant; the caller leaves the registers
// as they leave them. The next pass is made the usual way.
bool bus_status_poll_answer(uint8_t* answer);
uint32_t bus_status_poll_take(uint32_t pass, uint32_t read_cycle, uint32_t most);
bool cpu_irq_line();
uint32_t cart_prg_bank_at(uint16_t addr);
void cpu_ntsc_subtick(int t);
void cpu_pal_subtick(int t);
bool cpu_dma_wanted();
void cpu_dma_cycle();
void cpu_dma_expire_abort();
bool cpu_oam_dma_active();
void cpu_dmc_fetch();
void cpu_oam_dma_put();

extern uint8_t opcode_fetch;

// RAM write watch: flags for CPU RAM (0..$7FF) and disk-system RAM ($800..$87FF).
constexpr int RAM_WATCH_SIZE = 0x8800;
extern uint8_t ram_watch_map[RAM_WATCH_SIZE];
using RamStoreHook = void (*)(uint32_t index, uint8_t value);
extern RamStoreHook ram_store_hook;

struct PrgReadOverride {
  uint16_t addr;
  uint8_t value;
  uint8_t reserved;
};
extern const PrgReadOverride* cpu_prg_read_overrides;
extern uint32_t hook_rom_patch_count;

struct IsolatedCallLimit {
  uint64_t limit;
  uint64_t count;
  uint64_t outside_writes;
  uint8_t active;
};
extern IsolatedCallLimit isolated_call;

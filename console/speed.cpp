/*
 * Defines the loose speed globals with their starting values: the fast paths begin switched on,
 * while the fault switches, the counters and the calm grant begin at zero.
 */
#include "console/speed.h"

uint8_t speed_fast_paths = 1;
uint64_t speed_fault_after = 0;
uint64_t speed_fast_cycles = 0;
uint8_t speed_fault_kernel = 0;
uint64_t speed_kernel_dots = 0;
uint8_t speed_fault_tile = 0;
uint64_t speed_kernel_tiles = 0;
uint8_t speed_fault_line_end = 0;
uint64_t speed_line_end_dots = 0;
uint8_t speed_fault_sprite_eval = 0;
uint64_t speed_sprite_eval_runs = 0;
uint64_t speed_path_switches = 0;
uint32_t bus_calm_left = 0;
uint64_t speed_calm_cycles = 0;
uint8_t speed_fault_calm = 0;
uint64_t speed_calm_refunds = 0;
uint8_t speed_fault_calm_refund = 0;

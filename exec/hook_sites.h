// Mod hook sites: ROM routines the game's build declares, where registered
// mod plugins may run their own code between two steps of the frame runner.
// A plugin that handles the call returns from the routine for the game, as
// if the routine had run its RTS. Main thread only; plugins run inside
// run_frame.
#pragma once
#include <cstdint>
#include <cstdio>

#include "exec/native.h"

constexpr int HOOK_PLUGIN_MAX = 128;
constexpr int HOOK_SITE_PLUGIN_MAX = 8;

// Nonzero: the call was handled and the routine must not run.
using HookFunction = int32_t (*)(uint16_t pc);

struct HookPlugin {
  const char* name;  // may be null
  uint16_t address;  // the site the plugin was written for
  int32_t enabled;
  HookFunction function;
};

struct HookRegistry {
  HookPlugin rows[HOOK_PLUGIN_MAX];
  int32_t count;
  int32_t enabled_count;
  void (*changed)();  // called after every change of the rows
};

struct HookSiteState {
  int32_t plugins[HOOK_SITE_PLUGIN_MAX];
  int32_t plugin_count;
  uint32_t calls_frame;
  uint32_t handled_frame;
  uint64_t fired;
  uint64_t handled;
  uint64_t mismatched;
};

struct HookStats {
  uint64_t fired;
  uint64_t handled;
  uint64_t mismatched;
};

struct IsolatedCallEvent {
  uint16_t address;
  uint32_t calls;
  uint32_t instructions;
};

struct IsolatedCallStats {
  uint64_t scopes;
  uint64_t calls;
  uint64_t call_failures;
  uint64_t call_cycles;
};

struct HookCpuSnapshot {
  uint8_t a, x, y, s, p;
  uint16_t pc;
};

extern HookRegistry hook_registry;
extern uint8_t hook_registered;
extern uint8_t hook_disabled;
extern uint8_t hook_armed;
extern int32_t hook_last_fired;  // -1: none
// The declared sites: the build's table unless a test points elsewhere.
extern const HookSite* hook_sites;
extern uint32_t hook_site_count;

// The isolated-call read side: whoever runs isolated calls fills these.
constexpr int HOOK_CALL_EVENT_MAX = 256;
extern IsolatedCallEvent hook_call_events[HOOK_CALL_EVENT_MAX];
extern uint32_t hook_call_event_count;
extern IsolatedCallStats hook_call_stats;

// Registry writers: the mod loader's side. A name is kept by pointer.
// Returns the row index, or -1 when the registry is full.
int32_t hook_add_plugin(const char* name, uint16_t address, HookFunction function, bool enabled);
bool hook_set_plugin_enabled(int32_t index, bool enabled);

bool hook_site_pending(uint16_t pc);
void hook_run_site(uint16_t pc);
bool hook_register_sites();
bool hook_site_bytes_match(const HookSite& site);
void hook_rearm();
void hook_flush_site_events();
void hook_site_stats(int32_t site, HookStats* out);
bool hook_plugin_info(int32_t index, const char** name, uint16_t* address, int32_t* enabled, HookFunction* function);
int32_t hook_plugin_count();
int32_t hook_plugin_enabled_count();
void hook_set_registry_callback(void (*callback)());
void hook_cpu_snapshot(HookCpuSnapshot* out);
void hook_flush_call_events();
void hook_isolated_call_stats(IsolatedCallStats* out);
// The end-of-run statistics line; nothing when the build declares no sites.
void hook_print_stats(FILE* out);
// Everything back to the start of a run (tests, a fresh run in one process).
void hook_sites_reset();

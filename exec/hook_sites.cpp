/*
 * Binds plugin callbacks to declared code addresses and runs them when the CPU gets there. Plugins
 * are added to hook_registry first; hook_register_sites then binds them to sites and builds the
 * address bitmap that hook_site_pending tests. hook_run_site checks the code bytes, calls the
 * bound plugins and, if one handles the call, returns from the routine in its place. Counters
 * gather per site and in total, and the per-frame ones leave through hook_flush_site_events.
 * hook_armed sums up whether hooks can run and is mirrored in a bit of cpu_every_step_seen.
 */
#include "exec/hook_sites.h"

#include <cstdlib>
#include <cstring>

#include "console/cart.h"
#include "console/cpu.h"
#include "console/cpu_wait.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/ring.h"

HookRegistry hook_registry;
uint8_t hook_registered = 0;
uint8_t hook_disabled = 0;
uint8_t hook_armed = 0;
int32_t hook_last_fired = -1;
// site_states and site_map are built from this table and its count, so after pointing them
// elsewhere hook_register_sites has to run again.
const HookSite* hook_sites = native_hook_sites;
uint32_t hook_site_count = native_hook_site_count;
IsolatedCallEvent hook_call_events[HOOK_CALL_EVENT_MAX];
uint32_t hook_call_event_count = 0;
IsolatedCallStats hook_call_stats;

namespace {

HookSiteState* site_states = nullptr;  // one per declared site, or null
// One bit per CPU address: $8003 is bit 3 of byte $1000.
uint8_t site_map[0x10000 / 8];
HookStats totals;

// Registration sets this callback to hook_rearm. One installed in its place has to call hook_rearm
// itself, or enabling a plugin will not reach hook_armed.
void registry_changed() {
  if (hook_registry.changed) hook_registry.changed();
}

// Only the hook bit of cpu_every_step_seen is replaced; the RAM capture shares that byte. A change
// to hook_disabled takes effect at the next call of this.
void arm_test() {
  hook_armed = hook_registered && !hook_disabled && hook_site_count > 0 && hook_registry.enabled_count > 0;
  cpu_every_step_seen = uint8_t((cpu_every_step_seen & ~CPU_SEEN_HOOKS) | (hook_armed ? CPU_SEEN_HOOKS : 0));
}

}  // namespace

// The returned index is the plugin's row and stays valid until hook_sites_reset. A plugin added
// after registration is bound to no site until hook_register_sites runs again.
int32_t hook_add_plugin(const char* name, uint16_t address, HookFunction function, bool enabled) {
  if (hook_registry.count >= HOOK_PLUGIN_MAX) return -1;
  const int32_t index = hook_registry.count++;
  hook_registry.rows[index] = HookPlugin{name, address, enabled ? 1 : 0, function};
  if (enabled) hook_registry.enabled_count++;
  registry_changed();
  return index;
}

bool hook_set_plugin_enabled(int32_t index, bool enabled) {
  if (index < 0 || index >= hook_registry.count) return false;
  HookPlugin& p = hook_registry.rows[index];
  // The count moves only when the state really changes, so enabling a plugin twice does not count
  // it twice.
  if ((p.enabled != 0) != enabled) hook_registry.enabled_count += enabled ? 1 : -1;
  p.enabled = enabled ? 1 : 0;
  registry_changed();
  return true;
}

// The bitmap comes first as the cheap test that rejects most addresses. A site also waits while a
// reset, NMI or IRQ is pending, and while hook_last_fired still names its address.
bool hook_site_pending(uint16_t pc) {
  if (!(site_map[pc >> 3] & (1u << (pc & 7)))) return false;
  if (int32_t(pc) == hook_last_fired) return false;
  return !cpu.reset_pending && !cpu.nmi_pending && !cpu.irq_pending;
}

// The address alone does not prove which code is mapped there, so the bytes are compared by CRC.
// Length 0 asks for no check; a length above the 16-byte buffer or an unreadable byte counts as a
// mismatch.
bool hook_site_bytes_match(const HookSite& site) {
  if (site.length > 16) return false;
  if (site.length == 0) return true;
  uint8_t bytes[16];
  for (uint32_t i = 0; i < site.length; i++)
    if (!cpu_peek(uint16_t(site.address + i), &bytes[i])) return false;
  return cart_crc32(0, bytes, site.length) == site.crc32;
}

// Several sites may share an address, for instance with different checksums, so the search goes on
// after a mismatch. Callbacks must not call hook_register_sites or hook_sites_reset, because st
// points into the array those free.
void hook_run_site(uint16_t pc) {
  if (!site_states) return;
  for (uint32_t s = 0; s < hook_site_count; s++) {
    const HookSite& site = hook_sites[s];
    HookSiteState& st = site_states[s];
    if (site.address != pc || st.plugin_count == 0) continue;
    if (!hook_site_bytes_match(site)) {
      st.mismatched++;
      totals.mismatched++;
      continue;
    }
    for (int32_t k = 0; k < st.plugin_count; k++) {
      const HookPlugin& p = hook_registry.rows[st.plugins[k]];
      if (!p.enabled || !p.function) continue;
      st.fired++;
      totals.fired++;
      st.calls_frame++;
      if (p.function(pc)) {
        st.handled++;
        totals.handled++;
        st.handled_frame++;
        // The routine's RTS, without its bus cycles: the return address
        // comes straight from the stack page.
        const uint8_t lo = hw.ram[0x100 + ((cpu.s + 1) & 0xFF)];
        const uint8_t hi = hw.ram[0x100 + ((cpu.s + 2) & 0xFF)];
        cpu.s = uint8_t(cpu.s + 2);
        // The stack holds the address of the last byte of the JSR, hence the + 1: bytes 34 12
        // continue at $1235. The masks above wrap within the stack page, so with s at $FF they
        // read $0100 and $0101.
        cpu.pc = uint16_t((lo | hi << 8) + 1);
        if (cpu_after_rts_hook) cpu_after_rts_hook();
        return;
      }
      // The callback declined but moved the CPU elsewhere, so the remaining plugins for the old
      // address no longer apply.
      if (cpu.pc != pc) return;
    }
  }
}

// Rebuilds everything from the current tables and zeroes the counters, so it may be called again.
// A named site needs the same name and address, an unnamed one only the address. One error leaves
// all hooks unregistered, but the loop goes on so that each bad plugin is reported.
bool hook_register_sites() {
  free(site_states);
  site_states = nullptr;
  if (hook_site_count) site_states = static_cast<HookSiteState*>(calloc(hook_site_count, sizeof(HookSiteState)));
  memset(site_map, 0, sizeof site_map);
  for (uint32_t s = 0; s < hook_site_count; s++) site_map[hook_sites[s].address >> 3] |= uint8_t(1u << (hook_sites[s].address & 7));
  totals = HookStats{};
  bool ok = hook_site_count == 0 || site_states != nullptr;
  for (int32_t i = 0; i < hook_registry.count; i++) {
    const HookPlugin& p = hook_registry.rows[i];
    const char* shown = p.name ? p.name : "?";
    bool bound = false;
    for (uint32_t s = 0; s < hook_site_count && site_states; s++) {
      const HookSite& site = hook_sites[s];
      if (site.name) {
        if (!p.name || strcmp(site.name, p.name) != 0) continue;
        if (site.address != p.address) {
          fprintf(stderr, "[dud hooks] plugin %s registered at $%04X, but game.toml declares that site at $%04X\n",
                  shown, unsigned(p.address), unsigned(site.address));
          ok = false;
          bound = true;  // reported already; not also "no such site"
          continue;
        }
      } else if (site.address != p.address) {
        continue;
      }
      bound = true;
      HookSiteState& st = site_states[s];
      if (st.plugin_count >= HOOK_SITE_PLUGIN_MAX) {
        fprintf(stderr, "[dud hooks] more than %d plugins at site %s $%04X\n", HOOK_SITE_PLUGIN_MAX,
                site.name ? site.name : "", unsigned(site.address));
        ok = false;
        continue;
      }
      // Disabled plugins are bound too, so they can be enabled later without registering again.
      // Callbacks run in the order the plugins were added.
      st.plugins[st.plugin_count++] = i;
    }
    if (!bound) {
      fprintf(stderr,
              "[dud hooks] plugin %s registered at $%04X: this program declares no such [[mod_function_hook]] site "
              "(game.toml)\n",
              shown, unsigned(p.address));
      ok = false;
    }
  }
  hook_registered = ok ? 1 : 0;
  hook_registry.changed = hook_rearm;
  arm_test();
  if (!hook_armed) hook_last_fired = -1;
  return ok;
}

void hook_rearm() { arm_test(); }

void hook_flush_site_events() {
  if (!site_states) return;
  for (uint32_t s = 0; s < hook_site_count; s++) {
    HookSiteState& st = site_states[s];
    if (st.calls_frame == 0) continue;
    // Handled calls share a 32-bit word with the site index and are capped to 16 bits: 3 handled
    // at site 2 gives 0x00030002.
    const uint32_t handled = st.handled_frame > 0xFFFF ? 0xFFFF : st.handled_frame;
    ring_log_extra(RING_MOD_HOOK, hook_sites[s].address, handled << 16 | (s & 0xFFFF), st.calls_frame);
    st.calls_frame = 0;
    st.handled_frame = 0;
  }
}

// Site -1 asks for the totals; an unknown site yields zeros.
void hook_site_stats(int32_t site, HookStats* out) {
  *out = HookStats{};
  if (site == -1) {
    *out = totals;
  } else if (site_states && site >= 0 && uint32_t(site) < hook_site_count) {
    const HookSiteState& st = site_states[site];
    *out = HookStats{st.fired, st.handled, st.mismatched};
  }
}

bool hook_plugin_info(int32_t index, const char** name, uint16_t* address, int32_t* enabled, HookFunction* function) {
  if (index < 0 || index >= hook_registry.count) return false;
  const HookPlugin& p = hook_registry.rows[index];
  if (name) *name = p.name;
  if (address) *address = p.address;
  if (enabled) *enabled = p.enabled;
  if (function) *function = p.function;
  return true;
}

int32_t hook_plugin_count() { return hook_registry.count; }
int32_t hook_plugin_enabled_count() { return hook_registry.enabled_count; }
void hook_set_registry_callback(void (*callback)()) { hook_registry.changed = callback; }

void hook_cpu_snapshot(HookCpuSnapshot* out) {
  out->a = cpu.a;
  out->x = cpu.x;
  out->y = cpu.y;
  out->s = cpu.s;
  // Packs the flags, each held as 0 or 1, into the 6502 status layout. Bit 5 is set and the B bit
  // stays 0: with only n and c set the result is 0xA1.
  out->p = uint8_t(cpu.n << 7 | cpu.v << 6 | 0x20 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c);
  out->pc = cpu.pc;
}

void hook_flush_call_events() {
  // The second bound keeps the loop inside the array even if the count has run past it.
  for (uint32_t i = 0; i < hook_call_event_count && i < HOOK_CALL_EVENT_MAX; i++) {
    const IsolatedCallEvent& e = hook_call_events[i];
    ring_log_extra(RING_MOD_CALL, e.address, e.calls, e.instructions);
  }
  hook_call_event_count = 0;
}

void hook_isolated_call_stats(IsolatedCallStats* out) { *out = hook_call_stats; }

void hook_print_stats(FILE* out) {
  if (hook_site_count == 0) return;
  const IsolatedCallStats& c = hook_call_stats;
  fprintf(out,
          "mod hooks: %u sites, %llu callbacks run, %llu handled, %llu content mismatches; isolated calls: %llu in "
          "%llu scopes, %llu cycles, %llu failed\n",
          unsigned(hook_site_count), (unsigned long long)totals.fired, (unsigned long long)totals.handled,
          (unsigned long long)totals.mismatched, (unsigned long long)c.calls, (unsigned long long)c.scopes,
          (unsigned long long)c.call_cycles, (unsigned long long)c.call_failures);
}

// Unlike hook_register_sites this also forgets the plugins and the registry callback and returns
// to the native site table, so plugins must be added and registered afresh.
void hook_sites_reset() {
  free(site_states);
  site_states = nullptr;
  memset(site_map, 0, sizeof site_map);
  totals = HookStats{};
  hook_registry = HookRegistry{};
  hook_registered = hook_disabled = hook_armed = 0;
  cpu_every_step_seen = uint8_t(cpu_every_step_seen & ~CPU_SEEN_HOOKS);
  hook_last_fired = -1;
  hook_sites = native_hook_sites;
  hook_site_count = native_hook_site_count;
  hook_call_event_count = 0;
  hook_call_stats = IsolatedCallStats{};
}

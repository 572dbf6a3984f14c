/*
 * Builds the in-game settings menu, answers its callbacks and draws it through ImGui on the
 * window's SDL renderer. menu_install_window_hooks puts the entry points in the window's hook
 * table; hook_create gathers the host functions, and dud_ui_create builds the rows and then the
 * ImGui context. The menu reads, changes and activates rows by their text key: keys with a
 * built-in prefix are handled here, the others go to the game extension's value provider.
 * Everything shares the one static client record, whose buffers the rows point into, so its status
 * texts are refreshed before drawing and a rebuild replaces the menu pointer.
 */
#include "window/menu_client.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl2.h>
#include <imgui_impl_sdlrenderer2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cart.h"
#include "console/machine.h"
#include "exec/mods_hook.h"
#include "exec/plugin_host.h"
#include "fds/fds.h"
#include "fds/fds_front.h"
#include "fds/fds_hle.h"
#include "fds/fds_saves.h"
#include "window/input.h"
#include "window/menu_view.h"
#include "window/settings.h"
#include "window/window.h"

namespace {

// The built-in rows asked for with every build. Save and load state and the view mode are added in
// dud_ui_build_nes_menu_items when the host or the extension can serve them.
constexpr uint64_t kBaseFlags = RUNTIME_MENU_FULLSCREEN | RUNTIME_MENU_WINDOW_SCALE | RUNTIME_MENU_INTEGER_SCALE |
                                RUNTIME_MENU_LINEAR_FILTER | RUNTIME_MENU_AUDIO_ENABLED | RUNTIME_MENU_VOLUME |
                                RUNTIME_MENU_RESUME;
constexpr uint64_t kQuitWindowMs = 3000;
constexpr const char* kShortcutHelp = "Change bindings in the launcher's Controls page.";

// The one record behind the menu. The items hold pointers into its text arrays, so those must stay
// in place for as long as the rows are used. As a static object it starts zeroed: no menu, not
// ready, no quit press pending.
struct Client {
  // A copy of the caller's struct, but the pointers inside it (title, settings, extension) are
  // still the caller's and are read again later.
  DudUiHost host;
  RuntimeMenu* menu;
  RuntimeMenuItem items[DUD_UI_MAX_ITEMS];
  int item_count;
  ImGuiContext* context;
  SDL_Renderer* renderer;
  // Set once both ImGui backends are up. Events and drawing are ignored until then, and
  // dud_ui_shutdown uses it to know whether there is a context to tear down.
  bool ready;
  uint64_t last_quit_press;  // 0: none
  uint64_t last_unsaved_quit_press;  // 0: none
  // Once a quit was held for want of the saves, the menu carries the row
  // that goes without them (enabled only while a quit is held).
  bool offer_unsaved_quit;
  char shortcut_labels[SHORTCUT_COUNT][96];
  char shortcut_keys[SHORTCUT_COUNT][24];
  // The disk rows' texts: "Empty" and up to 16 sides.
  char side_labels[17][24];
  // Option n of the side row pairs side_options[n] with side_values[n]: entry 0 is "Empty" with
  // -1, entry n is side n - 1.
  const char* side_options[17];
  int32_t side_values[17];
  char drive_status[128];
  char eject_label[48];
  char eject_verb[8];  // "EJECT" or "INSERT", as the label says
  char hle_descriptions[2][160];
  char hle_keys[2][16];
  DudUiModRow mod_rows[DUD_UI_MAX_MOD_ROWS];
  // How many of mod_rows have an item in the menu. A slot at or past this index is scratch space.
  int mod_row_count;
};
Client client;

// The provider's texts are trusted only up to the ends of their fields.
template <size_t N>
void terminate(char (&text)[N]) {
  text[N - 1] = 0;
}

// Copies with truncation, ending the text inside the field; a null source gives an empty string.
template <size_t N>
void copy_text(char (&to)[N], const char* from) {
  snprintf(to, N, "%s", from ? from : "");
}

const ModsHook* mods() { return client.host.mods; }

// build_mod_rows calls these three without further checks, so all must be present before it lists
// anything. The choice, set and commit functions are tested where they are used.
bool mods_can_list() {
  const ModsHook* m = mods();
  return m && m->feature_count && m->feature_entry && m->feature_option_entry;
}

// Saturates to the menu's 32-bit values: 3000000000 becomes 2147483647 instead of wrapping
// negative.
int32_t clamp64(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

// The provider's current record of a row's feature; false when it is no
// longer listed.
bool find_feature(const DudUiModRow& row, ModFeatureEntry* out) {
  const ModsHook* m = mods();
  if (!m || !m->feature_count || !m->feature_entry) return false;
  const int n = m->feature_count(m->user);
  for (int i = 0; i < n; i++) {
    *out = ModFeatureEntry{};
    // A refused index is skipped, not taken as the end of the list; the count alone ends the loop.
    if (!m->feature_entry(m->user, i, out)) continue;
    terminate(out->id);
    terminate(out->package_id);
    // The package has to match as well, so two packages may use the same feature id.
    if (!strcmp(out->id, row.feature) && !strcmp(out->package_id, row.package)) return true;
  }
  return false;
}

// Finds the provider's present record for an option row. There is no option count to ask for: the
// indexes run up until the provider refuses one, and that refusal also means "not found".
bool find_option(const DudUiModRow& row, ModOptionEntry* out) {
  const ModsHook* m = mods();
  if (!m || !m->feature_option_entry) return false;
  for (int i = 0;; i++) {
    *out = ModOptionEntry{};
    if (!m->feature_option_entry(m->user, row.package, row.feature, i, out)) return false;
    terminate(out->id);
    terminate(out->value);
    if (!strcmp(out->id, row.option)) return true;
  }
}

// Maps a menu key back to its row, or null for a key that is no mod row. The pointer goes into
// client.mod_rows, whose slots build_mod_rows fills anew.
const DudUiModRow* mod_row_of(const char* key) {
  if (strncmp(key, "dud.mod.", 8) != 0) return nullptr;
  for (int i = 0; i < client.mod_row_count; i++)
    if (!strcmp(client.mod_rows[i].key, key)) return &client.mod_rows[i];
  return nullptr;
}

// Clears and returns the next slot without counting it. The caller raises mod_row_count only after
// the item was added, so an abandoned slot is handed out again. With five rows counted the key is
// "dud.mod.5".
DudUiModRow* next_mod_row() {
  if (client.mod_row_count >= DUD_UI_MAX_MOD_ROWS) return nullptr;
  DudUiModRow* r = &client.mod_rows[client.mod_row_count];
  memset(r, 0, sizeof *r);
  snprintf(r->key, sizeof r->key, "dud.mod.%d", client.mod_row_count);
  return r;
}

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Decides who owns a key. An extension row whose key begins with one of these prefixes is answered
// by this code, not by the extension's provider.
bool builtin_key(const char* key) {
  return starts_with(key, "dud.") || starts_with(key, "display.") || starts_with(key, "graphics.") ||
         starts_with(key, "audio.") || starts_with(key, "system.");
}

const RuntimeMenuValueProvider* value_provider() {
  return client.host.extension ? client.host.extension->menu_values : nullptr;
}

// Copies the item but not its texts: key, label and options must outlive the call. Returns false,
// adding nothing, once the table is full.
bool add_item(const RuntimeMenuItem& item) {
  if (client.item_count >= DUD_UI_MAX_ITEMS) return false;
  client.items[client.item_count++] = item;
  return true;
}

// Points at the key and label buffers that dud_ui_refresh_menu_status_texts fills for this index.
void add_shortcut_row(int s) {
  RuntimeMenuItem it{};
  it.key = client.shortcut_keys[s];
  it.section = "Controls";
  it.label = client.shortcut_labels[s];
  it.description = kShortcutHelp;
  it.kind = RUNTIME_MENU_ACTION;
  it.step = 1;
  add_item(it);
}

// The minimum stays 0 from the zeroed item, so the row runs from 0 to 1.
void add_toggle(const char* key, const char* section, const char* label, const char* description) {
  RuntimeMenuItem it{};
  it.key = key;
  it.section = section;
  it.label = label;
  it.description = description;
  it.kind = RUNTIME_MENU_TOGGLE;
  it.max = 1;
  it.step = 1;
  add_item(it);
}

bool zapper_attached() {
  ZapperState z{};
  cpu_get_zapper_state(&z);
  return z.port != 0;
}

void apply_video() {
  if (client.host.apply_video) client.host.apply_video();
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

uint64_t now_ms() { return client.host.now_ms ? client.host.now_ms() : 0; }
long menu_frame() { return client.host.current_frame ? long(client.host.current_frame()) : 0; }

// The setting behind an axis, or null without settings, so callers check those before
// dereferencing. The byte holds three states: -1 leaves it to the game, 0 is off, 1 is on.
int8_t* hle_byte(int axis) {
  GameSettings* s = client.host.settings;
  if (!s) return nullptr;
  return axis == 0 ? &s->FdsAutoSwap : &s->FdsFastLoad;
}

// "dud.hle.0" / "dud.hle.1": the axis, or -1.
int hle_axis_of(const char* key) {
  if (!strcmp(key, "dud.hle.0")) return 0;
  if (!strcmp(key, "dud.hle.1")) return 1;
  return -1;
}

void add_disk_items() {
  const uint32_t sides = fds_side_count();
  // The label arrays have 17 entries, one for "Empty" and 16 for sides; further sides get no entry
  // in this row.
  const uint32_t shown = sides > 16 ? 16 : sides;
  snprintf(client.side_labels[0], sizeof client.side_labels[0], "Empty");
  client.side_values[0] = -1;
  for (uint32_t i = 0; i < shown; i++) {
    // Two sides make a disk: i = 3 gives 3 / 2 + 1 = 2 and 'A' + 1, so "Disk 2 Side B".
    snprintf(client.side_labels[i + 1], sizeof client.side_labels[i + 1], "Disk %u Side %c", i / 2 + 1,
             char('A' + i % 2));
    client.side_values[i + 1] = int32_t(i);
  }
  for (uint32_t i = 0; i <= shown; i++) client.side_options[i] = client.side_labels[i];
  RuntimeMenuItem side{};
  side.key = "dud.disk.side";
  side.section = "Disk Drive";
  side.label = "In the drive";
  side.description = client.drive_status;
  side.kind = RUNTIME_MENU_CHOICE;
  // The range is in side numbers, not option positions. With two sides it runs from -1 to 1 and
  // has three options.
  side.min = -1;
  side.max = int32_t(shown) - 1;
  side.step = 1;
  side.options = client.side_options;
  side.option_count = shown + 1;
  side.option_values = client.side_values;
  add_item(side);
  RuntimeMenuItem next{};
  next.key = "dud.disk.next";
  next.section = "Disk Drive";
  next.label = "Swap to the next side";
  next.description = "Eject, turn the disk over, insert.";
  next.kind = RUNTIME_MENU_ACTION;
  next.action_text = "SWAP";
  next.step = 1;
  add_item(next);
  RuntimeMenuItem eject{};
  eject.key = "dud.disk.eject";
  eject.section = "Disk Drive";
  // The label and the verb change with the drive; the refresh rewrites both buffers while the key
  // stays the same.
  eject.label = client.eject_label;
  eject.action_text = client.eject_verb;
  eject.description = "Take the disk out, or put the selected side in.";
  eject.kind = RUNTIME_MENU_ACTION;
  eject.step = 1;
  add_item(eject);
  // Static because the items keep pointers to both tables after this function returns. The values
  // follow the order of the labels, so 0 belongs to "Off" in the third place.
  static const char* const hle_options[] = {"Game default", "On", "Off"};
  static const int32_t hle_values[] = {-1, 1, 0};
  for (int axis = 0; axis < 2; axis++) {
    snprintf(client.hle_keys[axis], sizeof client.hle_keys[axis], "dud.hle.%u", unsigned(axis));
    RuntimeMenuItem it{};
    it.key = client.hle_keys[axis];
    it.section = "Disk Drive";
    it.label = fds_hle_axes[axis].label;
    it.description = client.hle_descriptions[axis];
    it.kind = RUNTIME_MENU_CHOICE;
    it.min = -1;
    it.max = 1;
    it.step = 1;
    it.options = hle_options;
    it.option_count = 3;
    it.option_values = hle_values;
    add_item(it);
  }
}

void forget_quit_press() {
  client.last_quit_press = 0;
  client.last_unsaved_quit_press = 0;
}

// A second press within the quit window does it; the first one asks for it.
bool pressed_twice(uint64_t* last, const char* prompt) {
  const uint64_t now = client.host.now_ms ? client.host.now_ms() : 0;
  // After a first press at 10000 ms, one at 12999 confirms, while one at 13000 is too late and
  // asks again. A confirmed press clears the mark, so the next one starts over.
  if (*last && now - *last < kQuitWindowMs) {
    *last = 0;
    return true;
  }
  // A clock reading of 0 would read as "no press"; keep it nonzero.
  *last = now ? now : 1;
  vui_settings_menu_show_message(client.menu, prompt);
  return false;
}


// Rows for the provider's features and their options, at most 48.
void build_mod_rows() {
  // Reset before the provider is checked, so a build without one leaves no rows from an earlier
  // build.
  client.mod_row_count = 0;
  if (!mods_can_list()) return;
  const ModsHook* m = mods();
  const int features = m->feature_count(m->user);
  for (int f = 0; f < features && client.mod_row_count < DUD_UI_MAX_MOD_ROWS; f++) {
    ModFeatureEntry fe{};
    if (!m->feature_entry(m->user, f, &fe)) continue;
    terminate(fe.id);
    terminate(fe.package_id);
    terminate(fe.name);
    terminate(fe.description);
    // The whole feature is passed over, its options included. A feature that is off but not hidden
    // keeps its option rows, which mod_row_enabled then greys out.
    if (fe.hidden_when_off && !fe.enabled) continue;
    DudUiModRow* r = next_mod_row();
    copy_text(r->label, fe.name);
    copy_text(r->description, fe.description);
    copy_text(r->package, fe.package_id);
    copy_text(r->feature, fe.id);
    // The kind tells the value code how to treat the row: -1 is the feature itself, 0 a switch
    // option, 1 a choice and 2 an integer.
    r->kind = -1;
    RuntimeMenuItem it{};
    it.key = r->key;
    it.section = "Mods";
    it.label = r->label;
    it.description = r->description;
    it.kind = RUNTIME_MENU_TOGGLE;
    it.max = 1;
    it.step = 1;
    // With the item table full the row stays uncounted, so each counted row has an item.
    if (!add_item(it)) return;
    client.mod_row_count++;
    for (int o = 0; client.mod_row_count < DUD_UI_MAX_MOD_ROWS; o++) {
      ModOptionEntry oe{};
      if (!m->feature_option_entry(m->user, fe.package_id, fe.id, o, &oe)) break;
      terminate(oe.id);
      terminate(oe.label);
      terminate(oe.help);
      // Menu values are integers, so a text option gets no row.
      if (oe.kind == MOD_OPTION_TEXT) continue;
      r = next_mod_row();
      copy_text(r->label, oe.label);
      // Puts the feature's name before the help, since option rows stand in the same section as
      // the features. The precisions bound the text to 127 + 2 + 380 = 509 characters.
      if (oe.help[0])
        snprintf(r->description, sizeof r->description, "%.127s: %.380s", fe.name, oe.help);
      else
        copy_text(r->description, fe.name);
      copy_text(r->package, fe.package_id);
      copy_text(r->feature, fe.id);
      copy_text(r->option, oe.id);
      RuntimeMenuItem op{};
      op.key = r->key;
      op.section = "Mods";
      op.label = r->label;
      op.description = r->description;
      op.step = 1;
      if (oe.kind == MOD_OPTION_SWITCH) {
        r->kind = 0;
        op.kind = RUNTIME_MENU_TOGGLE;
        op.max = 1;
      } else if (oe.kind == MOD_OPTION_CHOICE) {
        r->kind = 1;
        // Leaving here, or below when no choice was listed, drops the row: the slot was not
        // counted and the next option takes it over.
        if (!m->feature_option_choice) continue;
        for (int c = 0; c < DUD_UI_MOD_CHOICES; c++) {
          ModOptionChoice ch{};
          if (!m->feature_option_choice(m->user, fe.package_id, fe.id, &oe, c, &ch)) break;
          terminate(ch.value);
          terminate(ch.label);
          copy_text(r->choice_values[c], ch.value);
          // A choice without a label shows its raw value.
          copy_text(r->choice_labels[c], ch.label[0] ? ch.label : ch.value);
          r->choice_label_ptrs[c] = r->choice_labels[c];
          r->choice_count = c + 1;
        }
        if (r->choice_count == 0) continue;
        op.kind = RUNTIME_MENU_CHOICE;
        // The menu's value is the position in the choice list. mod_row_value finds that position
        // from the provider's text, and dud_ui_mod_apply turns it back into the text.
        op.min = 0;
        op.max = r->choice_count - 1;
        op.options = r->choice_label_ptrs;
        op.option_count = uint64_t(r->choice_count);
      } else {
        r->kind = 2;
        op.kind = RUNTIME_MENU_INTEGER;
        op.min = clamp64(oe.min);
        op.max = clamp64(oe.max);
        // A zero or negative step would leave the row unable to move up, so it becomes 1.
        op.step = oe.step <= 0 ? 1 : clamp64(oe.step);
      }
      if (!add_item(op)) return;
      client.mod_row_count++;
    }
  }
}

// Reads the value from the provider on each call and keeps no copy, so the row shows what the
// provider holds. False when the feature or option is no longer listed.
bool mod_row_value(const DudUiModRow& row, int32_t* out) {
  if (row.kind == -1) {
    ModFeatureEntry fe;
    if (!find_feature(row, &fe)) return false;
    *out = fe.enabled ? 1 : 0;
    return true;
  }
  ModOptionEntry oe;
  if (!find_option(row, &oe)) return false;
  if (row.kind == 0) {
    *out = (!strcmp(oe.value, "true") || !strcmp(oe.value, "1")) ? 1 : 0;
  } else if (row.kind == 2) {
    *out = clamp64(strtoll(oe.value, nullptr, 10));
  } else {
    *out = 0;
    // A stored value that matches no listed choice shows as the first one.
    for (int c = 0; c < row.choice_count; c++)
      if (!strcmp(row.choice_values[c], oe.value)) *out = c;
  }
  return true;
}

// A feature's own row stays enabled, so that a feature that is off can be turned on. An option
// needs its feature switched on and must not be marked disabled by the provider.
bool mod_row_enabled(const DudUiModRow& row) {
  if (row.kind == -1) return true;
  ModFeatureEntry fe;
  ModOptionEntry oe;
  return find_feature(row, &fe) && fe.enabled && find_option(row, &oe) && !oe.disabled;
}

}  // namespace

int dud_ui_mod_row_count() { return client.mod_row_count; }
const DudUiModRow* dud_ui_mod_row(int index) {
  return index >= 0 && index < client.mod_row_count ? &client.mod_rows[index] : nullptr;
}

// Applies a row's new value in three steps: hand it to the provider, commit, then tell the host. A
// failed step skips the later ones and shows the provider's last error, or a general text when it
// has none.
bool dud_ui_mod_apply(const DudUiModRow* row, int32_t v) {
  const ModsHook* m = mods();
  bool ok = false;
  bool applied = false;  // an out-of-range choice applies nothing
  if (m && row) {
    if (row->kind == -1) {
      applied = true;
      ok = m->enable_feature && m->enable_feature(m->user, row->package, row->feature, v != 0 ? 1 : 0) != 0;
    } else {
      // Option values travel as text: a switch as "true" or "false", an integer in decimal, a
      // choice as the value stored when the row was built.
      char text[128];
      applied = true;
      if (row->kind == 0) {
        snprintf(text, sizeof text, "%s", v ? "true" : "false");
      } else if (row->kind == 2) {
        snprintf(text, sizeof text, "%d", int(v));
      } else if (v >= 0 && v < row->choice_count) {
        snprintf(text, sizeof text, "%s", row->choice_values[v]);
      } else {
        applied = false;
      }
      ModOptionEntry oe;
      // The option is looked up anew because the provider wants its own record along with the
      // text; an option no longer listed counts as a failure.
      ok = applied && m->set_feature_option && find_option(*row, &oe) &&
           m->set_feature_option(m->user, row->package, row->feature, &oe, text) != 0;
    }
    // Commit runs only after the provider took the change, and gets an empty path when the host
    // has none.
    if (ok) ok = m->commit && m->commit(m->user, client.host.rom_path ? client.host.rom_path : "") != 0;
  }
  if (ok) {
    if (client.host.mods_started) client.host.mods_started();
    vui_settings_menu_show_message(client.menu, "Mod setting applied");
    return true;
  }
  // An out-of-range choice is refused without a message, as the provider was never asked and has
  // no error to report.
  if (!applied && m && row) return false;
  const char* error = m && m->last_error ? m->last_error(m->user) : nullptr;
  char shown[256];
  snprintf(shown, sizeof shown, "%s", error && error[0] ? error : "The mod setting was not applied");
  vui_settings_menu_show_message(client.menu, shown);
  return false;
}

// Rewrites the row texts that depend on the drive, the disk helpers and the key bindings, in the
// buffers the items point to. dud_ui_render calls it for each frame it draws, so the texts follow
// changes made elsewhere.
void dud_ui_refresh_menu_status_texts() {
  const GameSettings* s = client.host.settings;
  if (client.host.disk_program) {
    FdsSwapStatus st;
    fds_swap_status(fds_swap_controller(), now_ms(), &st);
    // The order matters: the drive is empty during a swap too, so the passing states are tested
    // before "The drive is empty."
    if (st.waiting_write)
      snprintf(client.drive_status, sizeof client.drive_status, "Waiting for the disk write to finish.");
    else if (st.swapping)
      snprintf(client.drive_status, sizeof client.drive_status, "Swapping: the drive is empty for a moment.");
    else if (st.current < 0)
      snprintf(client.drive_status, sizeof client.drive_status, "The drive is empty.");
    else {
      const char* save = fds_save_status_text();
      const bool has_save = save && save[0];
      snprintf(client.drive_status, sizeof client.drive_status, "Motor %s.%s%s", st.motor ? "on" : "off",
               has_save ? " Save: " : "", has_save ? save : "");
    }
    // A swap under way counts as a disk in the drive, so the row offers "EJECT";
    // dud_ui_menu_activate then cancels that swap.
    if (st.current >= 0 || st.swapping) {
      snprintf(client.eject_label, sizeof client.eject_label, "Eject the disk");
      snprintf(client.eject_verb, sizeof client.eject_verb, "EJECT");
    } else {
      const uint32_t sides = fds_side_count();
      char label[32];
      // The remainder brings the last side into the present range: side 3 with two sides gives 1.
      // The fallback divisor of 1 avoids a division by zero when there are no sides.
      fds_side_label(label, sizeof label, fds_last_side() % int32_t(sides ? sides : 1));
      snprintf(client.eject_label, sizeof client.eject_label, "Insert %s", label);
      snprintf(client.eject_verb, sizeof client.eject_verb, "INSERT");
    }
    const FdsHleStatus* hs = fds_hle_status();
    for (int axis = 0; axis < 2; axis++) {
      if (hs->unavailable[axis]) {
        snprintf(client.hle_descriptions[axis], sizeof client.hle_descriptions[axis], "Unavailable: %s.",
                 hs->reason[axis] ? hs->reason[axis] : "");
        continue;
      }
      const char* src = hs->source[axis] ? hs->source[axis] : "default";
      // Two source names are put into plain words, others are shown as they are; the tooltip is
      // then followed by, for example, "Now on (your setting)."
      const char* shown = !strcmp(src, "game.toml") ? "the game's default" : !strcmp(src, "settings") ? "your setting" : src;
      snprintf(client.hle_descriptions[axis], sizeof client.hle_descriptions[axis], "%s Now %s (%s).",
               fds_hle_axes[axis].tooltip, hs->active[axis] ? "on" : "off", shown);
    }
  }
  for (int i = 0; i < SHORTCUT_COUNT; i++) {
    snprintf(client.shortcut_keys[i], sizeof client.shortcut_keys[i], "dud.shortcut.%d", i);
    const char* name = input_shortcut_label(i);
    // Without settings there are no bindings to read, so the label is the bare name.
    if (!s) {
      snprintf(client.shortcut_labels[i], sizeof client.shortcut_labels[i], "%s", name);
      continue;
    }
    const BindingPair& bp = s->Bindings.Shortcuts[i];
    char binding[64];
    if (bp.Key == 0 && bp.Pad == 0)
      snprintf(binding, sizeof binding, "unbound");
    else
      input_binding_label(&bp, binding, sizeof binding);
    snprintf(client.shortcut_labels[i], sizeof client.shortcut_labels[i], "%s: %s", name, binding);
  }
}

// Rebuilds the menu from nothing for the given host. The old menu is destroyed first, so a
// RuntimeMenu pointer taken before this call must not be used after it. Returns false when no menu
// could be made.
bool dud_ui_build_nes_menu_items(const DudUiHost* host) {
  if (client.menu) {
    vui_settings_menu_destroy(client.menu);
    client.menu = nullptr;
  }
  // The copy comes before the refresh, which reads the settings and disk_program from client.host.
  // dud_ui_hold_quit passes client.host itself, which this assignment leaves unchanged.
  client.host = host ? *host : DudUiHost{};
  client.item_count = 0;
  forget_quit_press();
  dud_ui_refresh_menu_status_texts();
  if (client.host.disk_program) {
    add_disk_items();
    add_shortcut_row(SHORTCUT_DISK);
  }
  for (int s = 1; s < SHORTCUT_COUNT; s++) add_shortcut_row(s);
  const GameExtensionHook* ext = client.host.extension;
  if (ext && ext->menu_items)
    for (uint32_t i = 0; i < ext->menu_item_count; i++)
      if (!add_item(ext->menu_items[i])) break;
  // Mod rows come after the extension's items and share the same table, so they get the space
  // those leave.
  build_mod_rows();
  if (zapper_attached()) {
    add_toggle("dud.zapper.mouse", "Zapper", "Mouse aiming", "Aim with the mouse and fire with the left button.");
    add_toggle("dud.zapper.crosshair", "Zapper", "Crosshair", "Show the aiming marker.");
  }
  RuntimeMenuItem quit{};
  quit.key = "dud.quit";
  quit.section = "System";
  quit.label = "Quit";
  // Only what the way out really writes: a cartridge has no disk save.
  quit.description = client.host.disk_program       ? "Close the game (the disk save is written first)."
                     : cart_save_region_size(0) != 0 ? "Close the game (the battery save is written first)."
                                                     : "Close the game.";
  quit.kind = RUNTIME_MENU_ACTION;
  quit.action_text = "QUIT";
  quit.step = 1;
  add_item(quit);
  // The flag is not cleared here, so later builds keep the row. The copy of the quit item gives it
  // the same section, kind and verb.
  if (client.offer_unsaved_quit) {
    RuntimeMenuItem unsaved = quit;
    unsaved.key = "dud.quit.unsaved";
    unsaved.label = "Quit without saving";
    unsaved.description = "The saves could not be written: close the game anyway and lose what they would have kept.";
    add_item(unsaved);
  }

  RuntimeMenuSpec spec{};
  spec.title = client.host.title;
  spec.platform_label = client.host.disk_program ? "FAMICOM DISK SYSTEM" : "NES";
  spec.console_id = "nes";
  spec.select_hint = "Enter / A";
  spec.back_hint = "Backspace / B";
  // The callbacks ignore the user pointer and work on client.
  spec.user = nullptr;
  spec.callbacks.get_int = dud_ui_menu_get_value;
  spec.callbacks.set_int = dud_ui_menu_set_value;
  spec.callbacks.activate = dud_ui_menu_activate;
  spec.callbacks.is_enabled = dud_ui_menu_item_enabled;
  spec.callbacks.persist = dud_ui_menu_persist;
  spec.callbacks.on_open_close = dud_ui_menu_open_close;
  spec.builtin_flags = kBaseFlags;
  // Both functions must be there: the two rows are offered together or not at all.
  if (client.host.save_state && client.host.load_state)
    spec.builtin_flags |= RUNTIME_MENU_SAVE_STATE | RUNTIME_MENU_LOAD_STATE;
  if (ext && ext->view_modes && ext->set_view_mode) {
    spec.builtin_flags |= RUNTIME_MENU_VIEW_MODE;
    spec.view_mode_choices = ext->view_modes;
  }
  spec.extra_items = client.items;
  spec.extra_count = uint64_t(client.item_count);
  client.menu = vui_runtime_menu_items(&spec);
  return client.menu != nullptr;
}

// Gives the menu a row's present value; false means the key has none here. Disk and mod rows come
// before the settings check because they do not need the settings.
bool dud_ui_menu_get_value(void*, const RuntimeMenuItem* item, int32_t* out) {
  const GameSettings* s = client.host.settings;
  if (!item || !item->key || !out) return false;
  const char* k = item->key;
  if (!builtin_key(k)) {
    const RuntimeMenuValueProvider* p = value_provider();
    return p && p->get && p->get(p->user, item, out);
  }
  if (!strcmp(k, "dud.disk.side")) {
    FdsSwapStatus st;
    fds_swap_status(fds_swap_controller(), now_ms(), &st);
    *out = st.swapping ? st.target : st.current;
    return true;
  }
  if (const DudUiModRow* row = mod_row_of(k)) return mod_row_value(*row, out);
  if (!s) return false;
  // hle_byte cannot return null here, since the settings were checked just above.
  if (const int axis = hle_axis_of(k); axis >= 0) {
    *out = *hle_byte(axis);
    return true;
  }
  const struct {
    const char* key;
    int32_t value;
  } fields[] = {
      {"display.fullscreen", s->Fullscreen},      {"display.window_scale", s->WindowScale},
      {"graphics.integer_scale", s->IntegerScale}, {"graphics.linear_filter", s->LinearFilter},
      {"audio.enabled", s->AudioEnabled},         {"audio.volume", s->Volume},
      {"dud.zapper.mouse", s->ZapperMouse},       {"dud.zapper.crosshair", s->ZapperCrosshair},
  };
  for (const auto& f : fields)
    if (!strcmp(k, f.key)) {
      *out = f.value;
      return true;
    }
  if (!strcmp(k, "display.view_mode")) {
    const GameExtensionHook* ext = client.host.extension;
    *out = ext && ext->get_view_mode ? ext->get_view_mode(ext->user) : s->ViewMode;
    return true;
  }
  return false;
}

// Takes a new value from the menu and puts it into effect. Numbers are clamped and switches
// reduced to 0 or 1 before they are stored. Nothing is written to disk here; that is left to
// dud_ui_menu_persist.
bool dud_ui_menu_set_value(void*, const RuntimeMenuItem* item, int32_t v, int32_t) {
  GameSettings* s = client.host.settings;
  if (!item || !item->key) return false;
  const char* k = item->key;
  if (!builtin_key(k)) {
    const RuntimeMenuValueProvider* p = value_provider();
    return p && p->set && p->set(p->user, item, v);
  }
  if (!strcmp(k, "dud.disk.side")) {
    // -1 is the "Empty" option, so choosing it ejects.
    if (v < 0) return fds_disk_eject(menu_frame());
    return fds_disk_choose(now_ms(), menu_frame(), v) != FDS_ACTION_NONE;
  }
  if (const DudUiModRow* row = mod_row_of(k)) return dud_ui_mod_apply(row, v);
  if (!s) return false;
  if (const int axis = hle_axis_of(k); axis >= 0) {
    *hle_byte(axis) = int8_t(clamp(v, -1, 1));
    // The setting goes over as an unsigned byte, so -1 for "Game default" arrives as 255.
    fds_hle_set_setting(axis, uint8_t(*hle_byte(axis)));
    apply_video();
    return true;
  }
  int32_t* target = nullptr;
  // The default suits the switches, where any nonzero value means 1. The numeric settings replace
  // it with a clamped one: a volume of 130 becomes 100, a window scale of 0 becomes 1.
  int32_t value = v != 0;
  if (!strcmp(k, "display.fullscreen")) {
    target = &s->Fullscreen;
    value = clamp(v, 0, 2);
  } else if (!strcmp(k, "display.window_scale")) {
    target = &s->WindowScale;
    value = clamp(v, 1, 8);
  } else if (!strcmp(k, "audio.volume")) {
    target = &s->Volume;
    value = clamp(v, 0, 100);
  } else if (!strcmp(k, "graphics.integer_scale")) {
    target = &s->IntegerScale;
  } else if (!strcmp(k, "graphics.linear_filter")) {
    target = &s->LinearFilter;
  } else if (!strcmp(k, "audio.enabled")) {
    target = &s->AudioEnabled;
  } else if (!strcmp(k, "dud.zapper.mouse")) {
    target = &s->ZapperMouse;
  } else if (!strcmp(k, "dud.zapper.crosshair")) {
    target = &s->ZapperCrosshair;
  } else if (!strcmp(k, "display.view_mode")) {
    const GameExtensionHook* ext = client.host.extension;
    // The mode is stored only after the extension accepted it, so a refusal leaves the old
    // setting.
    if (!ext || !ext->set_view_mode || !ext->set_view_mode(ext->user, v)) return false;
    s->ViewMode = v;
    apply_video();
    return true;
  }
  if (!target) return false;
  *target = value;
  apply_video();
  return true;
}

// Runs an action row. The result tells whether the action was done, so the first press of a quit
// row returns false.
bool dud_ui_menu_activate(void*, const RuntimeMenuItem* item) {
  if (!item || !item->key) return false;
  const char* k = item->key;
  RuntimeMenu* m = client.menu;
  if (!builtin_key(k)) {
    const RuntimeMenuValueProvider* p = value_provider();
    return p && p->activate && p->activate(p->user, item);
  }
  if (!strcmp(k, "system.resume")) {
    vui_settings_menu_close(m);
    return true;
  }
  if (!strcmp(k, "system.save_state")) {
    bool ok = client.host.save_state && client.host.save_state();
    vui_settings_menu_show_message(m, ok ? "State saved" : "The state was not saved");
    return ok;
  }
  if (!strcmp(k, "system.load_state")) {
    bool ok = client.host.load_state && client.host.load_state();
    vui_settings_menu_show_message(m, ok ? "State loaded" : "No state to load for this game");
    // Only a successful load closes the menu; after a failure it stays open with the message.
    if (ok) vui_settings_menu_close(m);
    return ok;
  }
  if (!strcmp(k, "dud.disk.eject")) {
    FdsSwapStatus st;
    FdsSwapController* c = fds_swap_controller();
    fds_swap_status(c, now_ms(), &st);
    // One row serves three cases: a disk in the drive is ejected, a swap under way is cancelled,
    // and an empty drive gets the last side back.
    if (st.current >= 0) return fds_disk_eject(menu_frame());
    if (st.swapping) {
      fds_swap_cancel(c);
      return true;
    }
    const uint32_t sides = fds_side_count();
    if (!sides) return false;
    return fds_disk_insert(menu_frame(), fds_last_side() % int32_t(sides));
  }
  if (!strcmp(k, "dud.disk.next")) {
    // When fds_swap_status returns false an extra press goes first and its result is dropped; the
    // second press decides what is returned.
    if (!fds_swap_status(fds_swap_controller(), now_ms(), nullptr)) fds_disk_press(now_ms(), menu_frame());
    return fds_disk_press(now_ms(), menu_frame()) != FDS_ACTION_NONE;
  }
  if (!strcmp(k, "dud.quit")) {
    if (!pressed_twice(&client.last_quit_press, "Press again to quit")) return false;
    if (client.host.quit) client.host.quit();
    return true;
  }
  if (!strcmp(k, "dud.quit.unsaved")) {
    // Each quit row has its own mark, so a press on one does not confirm the other.
    if (!pressed_twice(&client.last_unsaved_quit_press, "Press again to quit without saving")) return false;
    if (client.host.quit_unsaved) client.host.quit_unsaved();
    return true;
  }
  return false;
}

// Decides whether a row can be used. Keys without a rule of their own are enabled.
bool dud_ui_menu_item_enabled(void*, const RuntimeMenuItem* item) {
  if (!item || !item->key) return true;
  const char* k = item->key;
  // Shortcut rows only display their binding, as the text beneath them says.
  if (starts_with(k, "dud.shortcut.")) return false;
  if (!strcmp(k, "dud.quit.unsaved")) return client.host.quit_held && client.host.quit_held();
  if (const int axis = hle_axis_of(k); axis >= 0) {
    const FdsHleStatus* hs = fds_hle_status();
    const char* src = hs->source[axis] ? hs->source[axis] : "default";
    // For these three sources the row is locked, whether or not the axis is available.
    if (!strcmp(src, "env") || !strcmp(src, "cli") || !strcmp(src, "toggle")) return false;
    // An unavailable axis stays reachable only to take a forced "On" back.
    if (hs->unavailable[axis]) return client.host.settings && *hle_byte(axis) > 0;
    return true;
  }
  if (const DudUiModRow* row = mod_row_of(k)) return mod_row_enabled(*row);
  // The window scale can be changed only while the Fullscreen setting is 0.
  if (!strcmp(k, "display.window_scale")) return client.host.settings && client.host.settings->Fullscreen == 0;
  if (!builtin_key(k)) {
    const RuntimeMenuValueProvider* p = value_provider();
    // A provider without this function, or no provider at all, leaves the row enabled.
    return !p || !p->is_enabled || p->is_enabled(p->user, item);
  }
  return true;
}

void dud_ui_menu_persist(void*) {
  if (client.host.save_settings) client.host.save_settings();
}

// A quit press from before the menu opened or closed must not count as the first of two, so both
// marks are dropped either way.
void dud_ui_menu_open_close(void*, bool) { forget_quit_press(); }

RuntimeMenu* dud_ui_menu() { return client.menu; }

// Shows the menu after a quit was held back. The first call sets offer_unsaved_quit and rebuilds,
// since the row list has no such row yet; later calls find it in place and just open the menu.
void dud_ui_hold_quit() {
  if (!client.offer_unsaved_quit) {
    client.offer_unsaved_quit = true;
    if (!dud_ui_build_nes_menu_items(&client.host)) return;
  }
  // Taken after the rebuild, which destroys the earlier menu and would leave an older pointer
  // dangling.
  RuntimeMenu* m = client.menu;
  vui_settings_menu_open(m);
  // The menu opens on the choice, in the System section, where Quit is.
  for (uint64_t section = 0; section < m->section_count; section++) {
    if (strcmp(m->sections[section], "System") != 0) continue;
    vui_settings_menu_select_section(m, section);
    const uint64_t rows = vui_settings_menu_row_count(m);
    for (uint64_t row = 0; row < rows; row++) {
      const RuntimeMenuItem* item = vui_settings_menu_row(m, row, nullptr, 0);
      // The row is found by key, so its position in the section may change freely.
      if (item && item->key && !strcmp(item->key, "dud.quit.unsaved")) m->selection = row;
    }
  }
  vui_settings_menu_show_message(m, "Not quit: the saves were not written");
}

bool dud_ui_is_open() { return vui_settings_menu_is_open(client.menu); }

// Passes a press to the menu and returns the menu's answer; without a menu the code comes back
// unchanged.
int32_t dud_ui_navigate(int code, int repeat) {
  if (!client.menu) return code;
  return vui_settings_menu_input(client.menu, uint32_t(code), 1, repeat);
}

void dud_ui_toggle() {
  if (!client.menu) return;
  if (vui_settings_menu_is_open(client.menu)) {
    vui_settings_menu_close(client.menu);
  } else {
    vui_settings_menu_open(client.menu);
    dud_ui_refresh_menu_status_texts();
  }
}

void dud_ui_set_status(const char* title, const char* body) { vui_settings_menu_set_status(client.menu, title, body); }

// Builds the menu, then a separate ImGui context with its SDL backends. If a backend fails, what
// was set up before it is undone and the previous context made current again. The menu itself
// remains for dud_ui_shutdown to destroy, and ready stays false, so nothing is drawn.
bool dud_ui_create(SDL_Window* window, SDL_Renderer* renderer, const DudUiHost* host) {
  if (!dud_ui_build_nes_menu_items(host)) {
    fprintf(stderr, "dud ui: the runtime menu could not be created\n");
    return false;
  }
  // Headers and library must come from the same ImGui; a mismatch would
  // break the layout records shared between them.
  if (!IMGUI_CHECKVERSION()) return false;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  client.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(client.context);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from reading or writing its settings file and from having a default log
  // file.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  if (!ImGui_ImplSDL2_InitForSDLRenderer(window, renderer)) {
    fprintf(stderr, "dud ui: ImGui SDL2 platform initialization failed\n");
    ImGui::DestroyContext(client.context);
    client.context = nullptr;
    ImGui::SetCurrentContext(previous);
    return false;
  }
  if (!ImGui_ImplSDLRenderer2_Init(renderer)) {
    fprintf(stderr, "dud ui: ImGui SDL_Renderer2 initialization failed\n");
    // The platform backend keeps its state in the context, so it is shut down before the context
    // is destroyed.
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(client.context);
    client.context = nullptr;
    ImGui::SetCurrentContext(previous);
    return false;
  }
  client.renderer = renderer;
  client.ready = true;
  return true;
}

void dud_ui_handle_event(const SDL_Event* event) {
  if (!client.ready || !event) return;
  // ImGui works on one current context at a time, so this one is selected before each use in case
  // other code changed it.
  ImGui::SetCurrentContext(client.context);
  ImGui_ImplSDL2_ProcessEvent(event);
}

// Draws the menu over the picture, also when it is closed but still has a status to show. Logical
// size and viewport are saved first and put back afterwards, so the picture's own drawing keeps
// its scale.
void dud_ui_render() {
  RuntimeMenu* m = client.menu;
  if (!client.ready || !m || (!m->open && !vui_settings_menu_has_status(m))) return;
  dud_ui_refresh_menu_status_texts();
  SDL_Renderer* r = client.renderer;
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(r, &lw, &lh);
  SDL_Rect viewport;
  SDL_RenderGetViewport(r, &viewport);
  // The menu is laid out in output pixels, not in the picture's logical size.
  SDL_RenderSetLogicalSize(r, 0, 0);
  // A null rectangle selects the whole output.
  SDL_RenderSetViewport(r, nullptr);
  ImGui::SetCurrentContext(client.context);
  ImGui_ImplSDLRenderer2_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  vui_draw_runtime_menu(m);
  ImGui::Render();
  ImGui_ImplSDLRenderer2_RenderDrawData(ImGui::GetDrawData());
  // The logical size goes back first: setting it changes the viewport, which would overwrite one
  // restored earlier.
  SDL_RenderSetLogicalSize(r, lw, lh);
  SDL_RenderSetViewport(r, &viewport);
  // This state is set to a fixed value, not restored; code that wants blending after the menu has
  // to turn it on itself.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
}

// Tears down in reverse order of creation: renderer backend, platform backend, context, then the
// menu. The menu is destroyed even when ImGui never came up.
void dud_ui_shutdown() {
  if (client.ready) {
    ImGui::SetCurrentContext(client.context);
    ImGui_ImplSDLRenderer2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(client.context);
    client.context = nullptr;
    client.ready = false;
  }
  vui_settings_menu_destroy(client.menu);
  client.menu = nullptr;
}

namespace {

int32_t window_frame() { return int32_t(win_frame_counter()); }

bool hook_create(SDL_Window* window, SDL_Renderer* renderer) {
  // Static because client.host keeps the pointer, and a later rebuild in dud_ui_hold_quit reads
  // the title again.
  static char title[256];
  const char* t = window ? SDL_GetWindowTitle(window) : nullptr;
  // A missing window or an empty title gives "Settings".
  snprintf(title, sizeof title, "%s", t && *t ? t : "Settings");
  DudUiHost host{};
  host.settings = &win_settings;
  host.extension = hook_game_extension();
  host.disk_program = fds_active();
  host.apply_video = win_apply_video;
  host.save_settings = win_save_settings;
  host.quit = win_request_quit;
  host.current_frame = window_frame;
  host.now_ms = win_ticks_ms;
  host.title = title;
  host.save_state = win_save_state_hotkey;
  host.load_state = win_load_state_hotkey;
  host.quit_held = win_quit_held;
  host.quit_unsaved = win_quit_without_saving;
  host.mods = nullptr;  // this program hands no mods provider to the menu
  host.rom_path = win_rom_path();
  host.mods_started = hook_menu_mods_started;
  return dud_ui_create(window, renderer, &host);
}

// Fits dud_ui_navigate to the hook's signature by dropping its result.
void hook_navigate(int code, int repeat) { dud_ui_navigate(code, repeat); }

}  // namespace

// Writes the menu's functions into the window's hook table. Creation goes through hook_create,
// which fills in the host, and navigation through hook_navigate; the other hooks point straight at
// the functions above.
void menu_install_window_hooks() {
  win_part_hooks.menu_create = hook_create;
  win_part_hooks.menu_is_open = dud_ui_is_open;
  win_part_hooks.menu_handle_event = dud_ui_handle_event;
  win_part_hooks.menu_toggle = dud_ui_toggle;
  win_part_hooks.menu_navigate = hook_navigate;
  win_part_hooks.menu_set_status = dud_ui_set_status;
  win_part_hooks.menu_hold_quit = dud_ui_hold_quit;
  win_part_hooks.menu_render = dud_ui_render;
  win_part_hooks.menu_shutdown = dud_ui_shutdown;
}

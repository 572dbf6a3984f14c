#include "window/menu_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kDefaultSection = "Settings";
constexpr uint32_t kToastShort = 90;
constexpr uint32_t kToastLong = 180;
constexpr size_t kFolderSize = 256;

const char* section_of(const RuntimeMenuItem* item) {
  return item->section && item->section[0] ? item->section : kDefaultSection;
}

// A path that starts with '/' or holds an empty component belongs nowhere.
bool section_visible(const char* path) {
  if (path[0] == '/') return false;
  size_t n = strlen(path);
  if (n && path[n - 1] == '/') return false;
  return strstr(path, "//") == nullptr;
}

char* copy_text(const char* text, size_t n) {
  char* out = static_cast<char*>(malloc(n + 1));
  if (!out) return nullptr;
  memcpy(out, text, n);
  out[n] = 0;
  return out;
}

void write_toast(RuntimeMenu* m, const char* text, uint32_t frames) {
  snprintf(m->toast, sizeof m->toast, "%s", text ? text : "");
  m->toast_frames = m->toast[0] ? frames : 0;
  m->toast_carry = 0.0f;
  m->toast_serial++;
}

// The folder the rows list: the current section, then the sub-folder path.
// False when there is no section to be in.
bool current_folder(const RuntimeMenu* m, char* out, size_t size) {
  if (m->current_section >= m->section_count) {
    out[0] = 0;
    return false;
  }
  if (m->path[0])
    snprintf(out, size, "%s/%s", m->sections[m->current_section], m->path);
  else
    snprintf(out, size, "%s", m->sections[m->current_section]);
  return true;
}

// Walks the rows of the current folder. With want == UINT64_MAX returns the
// count; otherwise fills row `want` and returns 1, or 0 when it does not exist.
uint64_t walk_rows(const RuntimeMenu* m, uint64_t want, const RuntimeMenuItem** item_out, const char** name_out,
                   size_t* len_out) {
  char folder[kFolderSize];
  if (!current_folder(m, folder, sizeof folder)) return 0;
  size_t flen = strlen(folder);
  uint64_t row = 0;
  for (uint64_t i = 0; i < m->item_count; i++) {
    const RuntimeMenuItem* it = &m->items[i];
    const char* sec = section_of(it);
    if (!section_visible(sec)) continue;
    const RuntimeMenuItem* row_item = nullptr;
    const char* name = nullptr;
    size_t len = 0;
    if (strcmp(sec, folder) == 0) {
      row_item = it;
    } else if (strncmp(sec, folder, flen) == 0 && sec[flen] == '/') {
      name = sec + flen + 1;
      const char* end = strchr(name, '/');
      len = end ? size_t(end - name) : strlen(name);
      // Only the first item that reaches a sub-folder makes its row.
      bool seen = false;
      for (uint64_t j = 0; j < i && !seen; j++) {
        const char* other = section_of(&m->items[j]);
        if (!section_visible(other) || strncmp(other, folder, flen) != 0 || other[flen] != '/') continue;
        const char* oname = other + flen + 1;
        const char* oend = strchr(oname, '/');
        size_t olen = oend ? size_t(oend - oname) : strlen(oname);
        seen = olen == len && memcmp(oname, name, len) == 0;
      }
      if (seen) continue;
    } else {
      continue;
    }
    if (row == want) {
      if (item_out) *item_out = row_item;
      if (name_out) *name_out = name;
      if (len_out) *len_out = len;
      return 1;
    }
    row++;
  }
  return want == UINT64_MAX ? row : 0;
}

void clear_path(RuntimeMenu* m) {
  m->path[0] = 0;
  m->depth = 0;
}

bool pop_level(RuntimeMenu* m) {
  if (!m->path[0]) return false;
  char* cut = strrchr(m->path, '/');
  if (cut)
    *cut = 0;
  else
    m->path[0] = 0;
  if (m->depth > 0) {
    m->depth--;
    m->selection = m->stack[m->depth];
  } else {
    m->selection = 0;
  }
  return true;
}

uint64_t item_index(const RuntimeMenu* m, const RuntimeMenuItem* item) {
  if (!m->items || item < m->items || item >= m->items + m->item_count) return UINT64_MAX;
  return uint64_t(item - m->items);
}

const char* confirm_text(const RuntimeMenu* m, const RuntimeMenuItem* item) {
  uint64_t i = item_index(m, item);
  return m->confirm_texts && i != UINT64_MAX ? m->confirm_texts[i] : nullptr;
}

bool same_key(const RuntimeMenuItem* a, const RuntimeMenuItem* b) {
  if (a == b) return true;
  if (!a || !b || !a->key || !b->key) return false;
  return strcmp(a->key, b->key) == 0;
}

void run_action(RuntimeMenu* m, const RuntimeMenuItem* item) {
  const char* confirm = confirm_text(m, item);
  if (confirm) {
    if (!m->pending_confirm || m->toast_frames == 0 || !same_key(m->pending_confirm, item)) {
      write_toast(m, confirm, kToastLong);
      m->pending_confirm = item;
      return;
    }
    m->pending_confirm = nullptr;
  }
  uint32_t serial = m->toast_serial;
  if (m->callbacks.activate(m->user, item)) {
    // An action that reported its own outcome keeps that message.
    if (m->toast_serial == serial) write_toast(m, "Done", kToastShort);
    m->pending_confirm = nullptr;
  }
}

bool next_value(const RuntimeMenuItem* item, int32_t v, int direction, int repeat, int32_t* out) {
  switch (item->kind) {
    case RUNTIME_MENU_TOGGLE:
      if (repeat) return false;
      *out = v == 0 ? 1 : 0;
      return true;
    case RUNTIME_MENU_INTEGER: {
      int64_t step = item->step <= 0 ? 1 : item->step;
      int64_t n = int64_t(v) + (direction < 0 ? -step : step);
      if (n < item->min) n = item->min;
      if (n > item->max) n = item->max;
      *out = int32_t(n);
      return true;
    }
    case RUNTIME_MENU_CHOICE: {
      int64_t n = item->option_count ? int64_t(item->option_count) : int64_t(item->max) - item->min + 1;
      if (n <= 0) return false;
      if (item->option_values) {
        int64_t i = 0;
        for (int64_t k = 0; k < n; k++)
          if (item->option_values[k] == v) {
            i = k;
            break;
          }
        int64_t j = direction < 0 ? (i + n - 1) % n : (i + 1) % n;
        *out = item->option_values[j];
      } else {
        // Truncating remainder on purpose: a value far below min stays below.
        int64_t rel = int64_t(v) - item->min;
        *out = int32_t(item->min + (direction < 0 ? (rel + n - 1) % n : (rel + n + 1) % n));
      }
      return true;
    }
    default: return false;
  }
}

bool enter_folder(RuntimeMenu* m, uint64_t row) {
  const RuntimeMenuItem* item = nullptr;
  const char* name = nullptr;
  size_t len = 0;
  if (!walk_rows(m, row, &item, &name, &len) || item || !name) return false;
  if (m->depth >= RUNTIME_MENU_MAX_DEPTH) return false;
  size_t old = strlen(m->path);
  size_t need = old + (old ? 1 : 0) + len;
  if (need > RUNTIME_MENU_PATH_SIZE - 1) return false;
  m->stack[m->depth++] = row;
  if (old) m->path[old++] = '/';
  memcpy(m->path + old, name, len);
  m->path[old + len] = 0;
  vui_settings_menu_select_first(m);
  return true;
}

struct Builtin {
  uint64_t bit;
  const char* key;
  const char* section;
  const char* label;
  uint32_t kind;
  int32_t min, max, step;
  const char* const* options;
  uint64_t option_count;
  const char* description;
  const char* action_text = nullptr;
};

const char* const kFullscreenOptions[] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterOptions[] = {"Nearest", "Linear"};
const char* const kFmvFilterOptions[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};
const char* const kViewModeDefaults[] = {"Native", "16:9 fixed", "Adaptive"};

// The catalogue in array order. Maximums of 0 are filled from the client's
// RuntimeMenuSpec (window scale, resolution scale, state slots).
const Builtin kBuiltins[] = {
    {0x1, "display.fullscreen", "Display", "Fullscreen", RUNTIME_MENU_CHOICE, 0, 2, 1, kFullscreenOptions, 3,
     "Choose windowed or fullscreen output."},
    {0x2, "display.window_scale", "Display", "Window scale", RUNTIME_MENU_INTEGER, 1, 0, 1, nullptr, 0,
     "Resize the window in native-size steps."},
    {0x4, "display.view_mode", "Display", "View mode", RUNTIME_MENU_CHOICE, 0, 2, 1, nullptr, 0,
     "Native, fixed widescreen, or live window aspect."},
    {0x8, "display.widescreen_hud", "Display", "Edge HUD", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0,
     "Anchor status groups to widescreen edges."},
    {0x80000, "display.menu_dim", "Display", "Game dimming", RUNTIME_MENU_INTEGER, 0, 100, 10, nullptr, 0,
     "How dark the game gets behind a menu."},
    {0x80000, "display.menu_opacity", "Display", "Menu opacity", RUNTIME_MENU_INTEGER, 0, 100, 10, nullptr, 0,
     "How solid the menus' backgrounds are."},
    {0x10, "graphics.integer_scale", "Graphics", "Integer scaling", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0,
     "Snap output to whole native-pixel multiples."},
    {0x20, "graphics.linear_filter", "Graphics", "Linear filter", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0,
     "Smooth the final game image."},
    {0x40, "graphics.texture_filter", "Graphics", "Texture filtering", RUNTIME_MENU_CHOICE, 0, 1, 1,
     kTextureFilterOptions, 2, "Choose nearest or linear sampling."},
    {0x10000, "graphics.fmv_filter", "Graphics", "FMV filtering", RUNTIME_MENU_CHOICE, 0, 3, 1, kFmvFilterOptions, 4,
     "Choose how full-motion video is scaled up."},
    {0x80, "graphics.resolution_scale", "Graphics", "Resolution scale", RUNTIME_MENU_INTEGER, 1, 0, 1, nullptr, 0,
     "Set the internal rendering resolution."},
    {0x100, "graphics.color_correction", "Graphics", "Color correction", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0,
     "Use display-aware handheld color correction."},
    {0x200, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0,
     "Simulate the original LCD response."},
    {0x400, "audio.enabled", "Audio", "Audio", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0,
     "Enable or mute game audio output."},
    {0x800, "audio.volume", "Audio", "Volume", RUNTIME_MENU_INTEGER, 0, 100, 5, nullptr, 0,
     "Set the in-game mixer volume."},
    {0x1000, "system.resume", "System", "Resume game", RUNTIME_MENU_ACTION, 0, 0, 1, nullptr, 0,
     "Close settings and return to the game.", "RESUME"},
    {0x200000, "system.state_slot", "System", "State slot", RUNTIME_MENU_INTEGER, 1, 0, 1, nullptr, 0,
     "The slot Save state and Load state use."},
    {0x2000, "system.save_state", "System", "Save state", RUNTIME_MENU_ACTION, 0, 0, 1, nullptr, 0,
     "Save the current state.", "SAVE"},
    {0x4000, "system.load_state", "System", "Load state", RUNTIME_MENU_ACTION, 0, 0, 1, nullptr, 0,
     "Load the current state slot.", "LOAD"},
    {0x100000, "system.pause_in_menu", "System", "Pause in menu", RUNTIME_MENU_TOGGLE, 0, 1, 1, nullptr, 0,
     "Hold the game while a menu is open."},
    {0x8000, "system.reset", "System", "Reset game", RUNTIME_MENU_ACTION, 0, 0, 1, nullptr, 0,
     "Reset the emulated machine.", "RESET"},
    {0x20000, "system.return_to_launcher", "System", "Return to launcher", RUNTIME_MENU_ACTION, 0, 0, 1, nullptr, 0,
     "Close the game, open the launcher. Press twice.", "LAUNCHER"},
    {0x40000, "system.quit", "System", "Quit game", RUNTIME_MENU_ACTION, 0, 0, 1, nullptr, 0,
     "Close the game. Press twice.", "QUIT"},
};

uint64_t known_bits() {
  uint64_t bits = 0;
  for (const Builtin& b : kBuiltins) bits |= b.bit;
  return bits;
}

int32_t max_or(int32_t value, int32_t fallback) { return value <= 0 ? fallback : value; }

}  // namespace

RuntimeMenu* vui_settings_menu_create(const RuntimeMenuSpec* spec) {
  if (!spec || !spec->items || spec->item_count == 0) return nullptr;
  RuntimeMenu* m = static_cast<RuntimeMenu*>(calloc(1, sizeof(RuntimeMenu)));
  if (!m) return nullptr;
  m->title = spec->title;
  m->platform_label = spec->platform_label;
  m->items = spec->items;
  m->item_count = spec->item_count;
  m->user = spec->user;
  m->callbacks = spec->callbacks;
  m->console_id = spec->console_id;
  m->select_hint = spec->select_hint;
  m->back_hint = spec->back_hint;
  m->layout_flags = spec->layout_flags;
  m->nav_flags = spec->nav_flags;
  m->dim = 150.0f / 255.0f;
  m->opacity = 1.0f;
  m->sections = static_cast<char**>(calloc(size_t(spec->item_count), sizeof(char*)));
  if (!m->sections) {
    free(m);
    return nullptr;
  }
  for (uint64_t i = 0; i < spec->item_count; i++) {
    const char* sec = section_of(&spec->items[i]);
    if (!section_visible(sec)) continue;
    const char* slash = strchr(sec, '/');
    size_t len = slash ? size_t(slash - sec) : strlen(sec);
    bool known = false;
    for (uint64_t s = 0; s < m->section_count && !known; s++)
      known = strlen(m->sections[s]) == len && memcmp(m->sections[s], sec, len) == 0;
    if (known) continue;
    char* name = copy_text(sec, len);
    if (!name) {
      m->owned_items = nullptr;  // the caller still owns what it handed in
      vui_settings_menu_destroy(m);
      return nullptr;
    }
    m->sections[m->section_count++] = name;
  }
  return m;
}

RuntimeMenu* vui_runtime_menu_items(const RuntimeMenuSpec* spec) {
  if (!spec) return nullptr;
  const uint64_t flags = spec->builtin_flags & known_bits();
  uint64_t total = spec->extra_count;
  for (const Builtin& b : kBuiltins)
    if (flags & b.bit) total++;
  if (total == 0) return nullptr;
  RuntimeMenuItem* items = static_cast<RuntimeMenuItem*>(calloc(size_t(total), sizeof(RuntimeMenuItem)));
  const char** confirms = nullptr;
  const char** vm_labels = nullptr;
  int32_t* vm_values = nullptr;
  bool ok = items != nullptr;
  if (ok && (flags & (RUNTIME_MENU_RETURN_TO_LAUNCHER | RUNTIME_MENU_QUIT))) {
    confirms = static_cast<const char**>(calloc(size_t(total), sizeof(const char*)));
    ok = confirms != nullptr;
  }
  uint64_t vm_count = 0;
  if (ok && (flags & RUNTIME_MENU_VIEW_MODE)) {
    vm_count = 1 + ((spec->view_mode_choices >> 1) & 1) + ((spec->view_mode_choices >> 2) & 1);
    vm_labels = static_cast<const char**>(calloc(size_t(vm_count), sizeof(const char*)));
    vm_values = static_cast<int32_t*>(calloc(size_t(vm_count), sizeof(int32_t)));
    ok = vm_labels && vm_values;
    if (ok) {
      uint64_t k = 0;
      for (int32_t v = 0; v < 3; v++) {
        if (v > 0 && !((spec->view_mode_choices >> v) & 1)) continue;
        vm_labels[k] = spec->view_mode_labels[v] ? spec->view_mode_labels[v] : kViewModeDefaults[v];
        vm_values[k++] = v;
      }
    }
  }
  if (!ok) {
    free(items);
    free(confirms);
    free(vm_labels);
    free(vm_values);
    return nullptr;
  }
  uint64_t n = 0;
  for (const Builtin& b : kBuiltins) {
    if (!(flags & b.bit)) continue;
    RuntimeMenuItem& it = items[n];
    it.key = b.key;
    it.section = b.section;
    it.label = b.label;
    it.description = b.description;
    it.kind = b.kind;
    it.min = b.min;
    it.max = b.max;
    it.step = b.step;
    it.options = b.options;
    it.action_text = b.action_text;
    it.option_count = b.option_count;
    if (b.kind == RUNTIME_MENU_TOGGLE) it.min = 0, it.max = 1, it.step = 1;
    if (b.bit == RUNTIME_MENU_WINDOW_SCALE) it.max = max_or(spec->window_scale_max, 8);
    if (b.bit == RUNTIME_MENU_RESOLUTION_SCALE) it.max = max_or(spec->resolution_scale_max, 8);
    if (b.bit == RUNTIME_MENU_STATE_SLOT) it.max = max_or(spec->state_slot_max, 10);
    if (b.bit == RUNTIME_MENU_VIEW_MODE) {
      it.options = vm_labels;
      it.option_count = vm_count;
      it.option_values = vm_values;
    }
    if (b.bit == RUNTIME_MENU_RETURN_TO_LAUNCHER) confirms[n] = "Press again for the launcher";
    if (b.bit == RUNTIME_MENU_QUIT) confirms[n] = "Press again to quit";
    n++;
  }
  for (uint64_t i = 0; i < spec->extra_count && spec->extra_items; i++) items[n++] = spec->extra_items[i];

  RuntimeMenuSpec copy = *spec;
  copy.items = items;
  copy.item_count = n;
  RuntimeMenu* m = vui_settings_menu_create(&copy);
  if (!m) {
    free(items);
    free(confirms);
    free(vm_labels);
    free(vm_values);
    return nullptr;
  }
  m->owned_items = items;
  m->confirm_texts = confirms;
  m->view_mode_labels = vm_labels;
  m->view_mode_values = vm_values;
  return m;
}

void vui_settings_menu_destroy(RuntimeMenu* menu) {
  if (!menu) return;
  if (menu->open && menu->callbacks.on_open_close) menu->callbacks.on_open_close(menu->user, false);
  for (uint64_t s = 0; s < menu->section_count; s++) free(menu->sections[s]);
  free(menu->sections);
  free(menu->owned_items);
  free(menu->confirm_texts);
  free(menu->view_mode_labels);
  free(menu->view_mode_values);
  free(menu);
}

bool vui_settings_menu_is_open(const RuntimeMenu* menu) { return menu && menu->open; }

void vui_settings_menu_open(RuntimeMenu* menu) {
  if (!menu) return;
  bool was_open = menu->open;
  menu->open = 1;
  menu->items_focused = 0;
  menu->selection = 0;
  clear_path(menu);
  if (!was_open && menu->callbacks.on_open_close) menu->callbacks.on_open_close(menu->user, true);
}

void vui_settings_menu_close(RuntimeMenu* menu) {
  if (!menu) return;
  menu->editing = 0;
  if (menu->pending_confirm) {
    menu->pending_confirm = nullptr;
    write_toast(menu, nullptr, 0);
  }
  if (!menu->open) return;
  clear_path(menu);
  menu->open = 0;
  menu->items_focused = 0;
  if (menu->callbacks.on_open_close) menu->callbacks.on_open_close(menu->user, false);
}

uint64_t vui_settings_menu_rows(const RuntimeMenu* menu, uint64_t index, const RuntimeMenuItem** item,
                                const char** name, size_t* name_len) {
  if (!menu) return 0;
  return walk_rows(menu, index, item, name, name_len);
}

uint64_t vui_settings_menu_row_count(const RuntimeMenu* menu) {
  return menu ? walk_rows(menu, UINT64_MAX, nullptr, nullptr, nullptr) : 0;
}

const RuntimeMenuItem* vui_settings_menu_row(const RuntimeMenu* menu, uint64_t index, char* name, size_t size) {
  if (name && size) name[0] = 0;
  if (!menu || index == UINT64_MAX) return nullptr;
  const RuntimeMenuItem* item = nullptr;
  const char* folder = nullptr;
  size_t len = 0;
  if (!walk_rows(menu, index, &item, &folder, &len)) return nullptr;
  if (item) return item;
  if (name && size) {
    size_t n = len < size - 1 ? len : size - 1;
    memcpy(name, folder, n);
    name[n] = 0;
  }
  return nullptr;
}

bool vui_settings_menu_row_selectable(const RuntimeMenu* menu, uint64_t row) {
  if (!menu || !(menu->nav_flags & 1)) return true;
  const RuntimeMenuItem* item = nullptr;
  if (!walk_rows(menu, row, &item, nullptr, nullptr) || !item) return true;
  return vui_settings_menu_item_enabled(menu, item);
}

void vui_settings_menu_select_first(RuntimeMenu* menu) {
  if (!menu) return;
  uint64_t n = vui_settings_menu_row_count(menu);
  menu->selection = 0;
  for (uint64_t r = 0; r < n; r++)
    if (vui_settings_menu_row_selectable(menu, r)) {
      menu->selection = r;
      return;
    }
}

void vui_settings_menu_select_section(RuntimeMenu* menu, uint64_t index) {
  if (!menu || index >= menu->section_count) return;
  menu->current_section = index;
  menu->items_focused = 1;
  clear_path(menu);
  vui_settings_menu_select_first(menu);
}

bool vui_settings_menu_enter_folder(RuntimeMenu* menu, uint64_t row) { return menu && enter_folder(menu, row); }

bool vui_settings_menu_back(RuntimeMenu* menu) { return menu && pop_level(menu); }

void vui_settings_menu_focus_sections(RuntimeMenu* menu) {
  if (!menu) return;
  menu->items_focused = 0;
  menu->selection = 0;
  clear_path(menu);
}

void vui_settings_menu_breadcrumb(const RuntimeMenu* menu, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = 0;
  if (!menu) return;
  char folder[kFolderSize];
  current_folder(menu, folder, sizeof folder);
  size_t w = 0;
  for (const char* p = folder; *p && size - w >= 4; p++) {
    if (*p == '/') {
      memcpy(buf + w, " > ", 3);
      w += 3;
    } else {
      buf[w++] = *p;
    }
  }
  buf[w] = 0;
}

bool vui_settings_menu_item_enabled(const RuntimeMenu* menu, const RuntimeMenuItem* item) {
  if (!menu || !item) return false;
  return !menu->callbacks.is_enabled || menu->callbacks.is_enabled(menu->user, item);
}

bool vui_settings_menu_get_int(const RuntimeMenu* menu, const RuntimeMenuItem* item, int32_t* out) {
  if (!menu || !item || !out || !menu->callbacks.get_int) return false;
  return menu->callbacks.get_int(menu->user, item, out);
}

void vui_settings_menu_get_text(const RuntimeMenu* menu, const RuntimeMenuItem* item, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = 0;
  if (menu && item && menu->callbacks.get_text && !menu->callbacks.get_text(menu->user, item, buf, size)) buf[0] = 0;
  buf[size - 1] = 0;
}

bool vui_settings_menu_commit_text(RuntimeMenu* menu, const RuntimeMenuItem* item, const char* text) {
  if (!menu || !item || !menu->callbacks.set_text) return false;
  if (!menu->callbacks.set_text(menu->user, item, text ? text : "")) return false;
  write_toast(menu, "Saved", kToastShort);
  menu->pending_confirm = nullptr;
  if (menu->callbacks.persist) menu->callbacks.persist(menu->user);
  return true;
}

void vui_settings_menu_show_message(RuntimeMenu* menu, const char* text) {
  if (!menu) return;
  write_toast(menu, text, kToastLong);
  menu->pending_confirm = nullptr;
}

void vui_settings_menu_set_status(RuntimeMenu* menu, const char* title, const char* body) {
  if (!menu) return;
  snprintf(menu->status_title, sizeof menu->status_title, "%s", title ? title : "");
  snprintf(menu->status_body, sizeof menu->status_body, "%s", body ? body : "");
}

bool vui_settings_menu_has_status(const RuntimeMenu* menu) {
  return menu && (menu->status_title[0] || menu->status_body[0]);
}

void vui_settings_menu_change(RuntimeMenu* menu, int direction, int accept, int repeat) {
  if (!menu) return;
  const RuntimeMenuItem* item = nullptr;
  const char* folder = nullptr;
  if (!walk_rows(menu, menu->selection, &item, &folder, nullptr)) return;
  if (!item) {
    if (accept && !repeat) enter_folder(menu, menu->selection);
    return;
  }
  if (!vui_settings_menu_item_enabled(menu, item)) return;
  const RuntimeMenuCallbacks& cb = menu->callbacks;
  switch (item->kind) {
    case RUNTIME_MENU_ACTION:
      if (accept && !repeat && cb.activate) run_action(menu, item);
      return;
    case RUNTIME_MENU_TEXT:
      if (!accept || repeat) return;
      menu->edit_buffer[0] = 0;
      if (cb.get_text && !cb.get_text(menu->user, item, menu->edit_buffer, sizeof menu->edit_buffer))
        menu->edit_buffer[0] = 0;
      menu->edit_buffer[sizeof menu->edit_buffer - 1] = 0;
      menu->editing = 1;
      return;
    default: break;
  }
  if (!cb.set_int) return;
  int32_t v = 0, nv = 0;
  if (!vui_settings_menu_get_int(menu, item, &v)) return;
  if (!next_value(item, v, direction, repeat, &nv) || nv == v) return;
  if (!cb.set_int(menu->user, item, nv, v)) return;
  write_toast(menu, "Saved", kToastShort);
  menu->pending_confirm = nullptr;
  if (cb.persist) cb.persist(menu->user);
}

int32_t vui_settings_menu_input(RuntimeMenu* menu, uint32_t nav, int pressed, int repeat) {
  if (!menu) return 0;
  if (!pressed) return menu->open ? 1 : 0;
  if (!menu->open) {
    if (nav == RUNTIME_MENU_NAV_TOGGLE && !repeat) {
      vui_settings_menu_open(menu);
      return 1;
    }
    return 0;
  }
  const uint64_t rows = menu->items_focused ? vui_settings_menu_row_count(menu) : 0;
  switch (nav) {
    case RUNTIME_MENU_NAV_TOGGLE:
      if (!repeat) vui_settings_menu_close(menu);
      break;
    case RUNTIME_MENU_NAV_BACK:
      if (repeat) break;
      if (!menu->items_focused) {
        vui_settings_menu_close(menu);
      } else if (!menu->path[0]) {
        menu->items_focused = 0;
        menu->selection = 0;
        menu->depth = 0;
      } else {
        pop_level(menu);
      }
      break;
    case RUNTIME_MENU_NAV_UP:
    case RUNTIME_MENU_NAV_DOWN: {
      const bool down = nav == RUNTIME_MENU_NAV_DOWN;
      if (menu->items_focused) {
        if (rows == 0) break;
        uint64_t r = menu->selection < rows ? menu->selection : rows - 1;
        for (uint64_t k = 0; k < rows; k++) {
          r = down ? (r + 1) % rows : (r + rows - 1) % rows;
          if (vui_settings_menu_row_selectable(menu, r)) {
            menu->selection = r;
            break;
          }
        }
      } else if (menu->section_count) {
        uint64_t n = menu->section_count;
        menu->current_section = down ? (menu->current_section + 1) % n : (menu->current_section + n - 1) % n;
      }
      break;
    }
    case RUNTIME_MENU_NAV_LEFT:
    case RUNTIME_MENU_NAV_RIGHT:
      if (menu->items_focused)
        vui_settings_menu_change(menu, nav == RUNTIME_MENU_NAV_LEFT ? -1 : 1, 0, repeat);
      break;
    case RUNTIME_MENU_NAV_ACCEPT:
      if (menu->items_focused) {
        vui_settings_menu_change(menu, 1, 1, repeat);
      } else if (!repeat && menu->current_section < menu->section_count) {
        menu->items_focused = 1;
        clear_path(menu);
        vui_settings_menu_select_first(menu);
      }
      break;
    default: break;
  }
  // Open when the press arrived: even a press that closed it counts as taken.
  return 1;
}

#include "window/menu_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct Rgb {
  unsigned char r, g, b;
};
// One column of colours in the order of RuntimeMenuTheme's fields.
struct ThemeColumn {
  Rgb c[10];
};

constexpr ThemeColumn kDefault = {{{10, 13, 22}, {20, 26, 40}, {32, 42, 62}, {27, 35, 53}, {37, 48, 71},
                                   {43, 53, 80}, {110, 63, 207}, {154, 92, 255}, {236, 238, 246}, {135, 144, 168}}};
constexpr ThemeColumn kNes = {{{13, 14, 16}, {25, 27, 30}, {38, 41, 46}, {32, 35, 39}, {44, 48, 54},
                               {51, 55, 61}, {168, 30, 23}, {229, 50, 39}, {236, 236, 238}, {138, 142, 150}}};
constexpr ThemeColumn kGb = {{{11, 14, 8}, {21, 26, 15}, {31, 39, 22}, {25, 32, 18}, {36, 45, 25},
                              {46, 56, 32}, {96, 130, 25}, {154, 92, 255}, {233, 237, 224}, {139, 146, 121}}};
constexpr ThemeColumn kGbc = {{{14, 10, 16}, {26, 18, 29}, {40, 27, 45}, {33, 23, 37}, {46, 32, 52},
                               {60, 41, 67}, {164, 40, 115}, {154, 92, 255}, {239, 234, 241}, {152, 138, 158}}};
constexpr ThemeColumn kGba = {{{12, 11, 23}, {24, 22, 42}, {37, 34, 63}, {30, 28, 51}, {41, 38, 69},
                               {52, 48, 83}, {83, 74, 189}, {118, 109, 241}, {235, 234, 244}, {134, 130, 165}}};
constexpr ThemeColumn kNds = {{{9, 11, 14}, {19, 22, 26}, {29, 34, 40}, {24, 28, 33}, {34, 42, 49},
                               {52, 60, 68}, {12, 141, 170}, {84, 146, 237}, {236, 240, 244}, {142, 152, 168}}};
constexpr ThemeColumn kN64 = {{{19, 20, 22}, {25, 26, 29}, {37, 39, 43}, {32, 33, 37}, {45, 47, 52},
                               {52, 54, 60}, {175, 37, 29}, {52, 115, 224}, {237, 238, 241}, {138, 142, 152}}};
constexpr ThemeColumn kGe = {{{9, 12, 19}, {17, 24, 38}, {27, 39, 60}, {21, 29, 45}, {31, 44, 67},
                              {38, 52, 76}, {14, 115, 179}, {23, 162, 230}, {233, 237, 245}, {127, 139, 164}}};
constexpr ThemeColumn kPs = {{{10, 12, 20}, {18, 24, 38}, {28, 39, 64}, {22, 29, 46}, {33, 45, 69},
                              {40, 50, 72}, {26, 90, 214}, {46, 125, 255}, {232, 236, 245}, {126, 138, 163}}};

RuntimeMenuTheme make_theme(const ThemeColumn& col) {
  RuntimeMenuTheme t{};
  float* fields[10] = {t.window_bg, t.panel_bg, t.row_hover,  t.button, t.row_selected,
                       t.border,    t.active,   t.accent,     t.text,   t.dim_text};
  for (int i = 0; i < 10; i++) {
    fields[i][0] = col.c[i].r / 255.0f;
    fields[i][1] = col.c[i].g / 255.0f;
    fields[i][2] = col.c[i].b / 255.0f;
    fields[i][3] = 1.0f;
  }
  t.spacing = 8;
  t.text_inset = 16;
  t.window_padding = 24;
  t.frame_rounding = 6;
  t.window_rounding = 14;
  t.row_height = 44;
  return t;
}

bool prefix(const char* id, const char* p) { return strncasecmp(id, p, strlen(p)) == 0; }

ImVec4 v4(const float* c, float alpha_scale = 1.0f) { return ImVec4(c[0], c[1], c[2], c[3] * alpha_scale); }
ImU32 u32(const float* c, float alpha_scale = 1.0f) { return ImGui::GetColorU32(v4(c, alpha_scale)); }

// Hovering only counts when the pointer moved: a pointer resting over the
// panel must not undo every key press.
bool hovered_by_moving_mouse() {
  const ImVec2 d = ImGui::GetIO().MouseDelta;
  return ImGui::IsItemHovered() && (d.x != 0.0f || d.y != 0.0f);
}

void run_toast_countdown(RuntimeMenu* m) {
  float elapsed = ImGui::GetIO().DeltaTime * 60.0f + m->toast_carry;
  if (elapsed >= float(m->toast_frames)) {
    m->toast_frames = 0;
    m->toast_carry = 0.0f;
  } else {
    uint32_t whole = uint32_t(elapsed);
    m->toast_frames -= whole;
    m->toast_carry = elapsed - float(whole);
  }
}

void select_row(RuntimeMenu* m, uint64_t row) {
  m->selection = row;
  m->items_focused = 1;
}

void draw_sections_list(RuntimeMenu* m, const RuntimeMenuTheme* t, bool one_column) {
  for (uint64_t i = 0; i < m->section_count; i++) {
    ImGui::PushID(int(i));
    bool current = i == m->current_section;
    bool clicked = ImGui::Selectable(m->sections[i], current, 0, ImVec2(0, t->row_height));
    bool hovered = hovered_by_moving_mouse();
    ImGui::PopID();
    if (one_column && clicked) {
      vui_settings_menu_select_section(m, i);
      continue;
    }
    if ((clicked || hovered) && !current) {
      // The sections list changes the section but never takes the rows' focus.
      uint32_t focused = m->items_focused;
      uint64_t selection = m->selection;
      vui_settings_menu_select_section(m, i);
      m->items_focused = focused;
      if (!focused) m->selection = selection;
    }
  }
}

}  // namespace

RuntimeMenuTheme vui_default_runtime_menu_theme() { return make_theme(kDefault); }

RuntimeMenuTheme vui_runtime_menu_theme(const char* id) {
  if (!id) return make_theme(kDefault);
  if (prefix(id, "ps")) return make_theme(kPs);
  if (prefix(id, "gba")) return make_theme(kGba);
  if (prefix(id, "nds")) return make_theme(kNds);
  if (prefix(id, "n64")) return make_theme(kN64);
  if (prefix(id, "nes")) return make_theme(kNes);
  if (prefix(id, "gbc")) return make_theme(kGbc);
  if (prefix(id, "gb")) return make_theme(kGb);
  if (prefix(id, "ge")) return make_theme(kGe);
  return make_theme(kDefault);
}

void vui_format_menu_item_value(const RuntimeMenu* m, const RuntimeMenuItem* item, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = 0;
  if (!item) return;
  if (item->kind == RUNTIME_MENU_ACTION) {
    snprintf(buf, size, "%s", item->action_text ? item->action_text : "OPEN");
    return;
  }
  if (item->kind == RUNTIME_MENU_TEXT) {
    vui_settings_menu_get_text(m, item, buf, size);
    if (!buf[0]) snprintf(buf, size, "(not set)");
    return;
  }
  int32_t v = 0;
  if (!vui_settings_menu_get_int(m, item, &v)) {
    snprintf(buf, size, "Unavailable");
    return;
  }
  if (item->kind == RUNTIME_MENU_TOGGLE) {
    snprintf(buf, size, "%s", v ? "On" : "Off");
    return;
  }
  if (item->kind == RUNTIME_MENU_CHOICE && item->options && item->option_count) {
    const char* label = nullptr;
    if (item->option_values) {
      for (uint64_t k = 0; k < item->option_count && !label; k++)
        if (item->option_values[k] == v) label = item->options[k];
    } else {
      int64_t k = int64_t(v) - item->min;
      if (k >= 0 && uint64_t(k) < item->option_count) label = item->options[k];
    }
    snprintf(buf, size, "%s", label ? label : "Unavailable");
    return;
  }
  if (item->key && !strcmp(item->key, "input.gyro_sensitivity"))
    snprintf(buf, size, "%.2fx", v / 100.0);
  else
    snprintf(buf, size, "%d", v);
}

void vui_push_runtime_menu_style(const RuntimeMenuTheme* t, bool large, float opacity) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float bar = large ? std::max(t->window_padding * 1.5f, 30.0f) : style.ScrollbarSize;
  float grab = large ? std::max(t->window_padding * 1.5f, 30.0f) : style.GrabMinSize;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t->window_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, t->frame_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, t->frame_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t->window_padding, t->window_padding));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(t->spacing, t->spacing));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, v4(t->window_bg, opacity * 0.98f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, v4(t->panel_bg, opacity * 0.96f));
  ImGui::PushStyleColor(ImGuiCol_Border, v4(t->border));
  ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, v4(t->dim_text));
  ImGui::PushStyleColor(ImGuiCol_Header, v4(t->row_selected));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, v4(t->row_hover));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, v4(t->active));
  ImGui::PushStyleColor(ImGuiCol_Button, v4(t->button));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(t->row_selected));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t->active));
}

void vui_draw_runtime_menu_items(RuntimeMenu* m, const RuntimeMenuTheme* t, bool large) {
  const uint64_t rows = vui_settings_menu_row_count(m);
  const float button_w = large ? std::max(t->row_height * 0.9f, 76.0f) : 38.0f;
  const float gap = large ? 12.0f : 6.0f;
  const float frame_h = large ? std::max(t->row_height * 0.72f, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
  for (uint64_t r = 0; r < rows; r++) {
    const RuntimeMenuItem* item = nullptr;
    const char* folder = nullptr;
    size_t folder_len = 0;
    if (!vui_settings_menu_rows(m, r, &item, &folder, &folder_len)) break;
    const bool selected = m->items_focused && m->selection == r;
    ImGui::PushID(int(r));
    if (!item) {
      char label[160];
      snprintf(label, sizeof label, "%.*s  >", int(folder_len), folder);
      bool clicked = ImGui::Selectable(label, selected, 0, ImVec2(0, t->row_height));
      bool hovered = hovered_by_moving_mouse();
      ImGui::PopID();
      if (clicked) {
        select_row(m, r);
        if (vui_settings_menu_enter_folder(m, r)) return;  // the rows listed above are gone
      } else if (hovered) {
        select_row(m, r);
      }
      continue;
    }
    const bool enabled = vui_settings_menu_item_enabled(m, item);
    const bool has_desc = item->description && item->description[0];
    const float row_h = t->row_height + (has_desc ? t->spacing : 0.0f);
    if (!enabled) ImGui::BeginDisabled();
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const float row_w = ImGui::GetContentRegionAvail().x;
    const float right = top_left.x + row_w;
    bool clicked = ImGui::Selectable("##setting", selected, ImGuiSelectableFlags_AllowOverlap, ImVec2(0, row_h));
    bool hovered = hovered_by_moving_mouse();
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // Keys move the selection past the panel's edge on small windows: keep
    // the selected row in sight.
    if (selected) {
      const float view_top = ImGui::GetWindowPos().y, view_bottom = view_top + ImGui::GetWindowHeight();
      if (ImGui::GetItemRectMin().y < view_top || ImGui::GetItemRectMax().y > view_bottom) ImGui::SetScrollHereY(0.5f);
    }
    if (clicked) {
      select_row(m, r);
      if (item->kind != RUNTIME_MENU_INTEGER) vui_settings_menu_change(m, 1, 1, 0);
    } else if (hovered) {
      select_row(m, r);
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float label_x = top_left.x + t->text_inset;
    const float label_y = top_left.y + t->spacing;
    const float* label_colour = enabled ? t->text : t->dim_text;
    dl->AddText(ImVec2(label_x, label_y), u32(label_colour, enabled ? 1.0f : 0.65f), item->label ? item->label : "");
    if (has_desc)
      dl->AddText(ImVec2(label_x, label_y + ImGui::GetTextLineHeight() + 2.0f), u32(t->dim_text), item->description);

    const bool editing = m->editing && selected && enabled && item->kind == RUNTIME_MENU_TEXT;
    if (editing) {
      const float w = large ? std::clamp(row_w * 0.42f, 240.0f, 520.0f) : 200.0f;
      ImGui::SetCursorScreenPos(ImVec2(right - t->text_inset - w, top_left.y + (row_h - frame_h) * 0.5f));
      ImGui::SetNextItemWidth(w);
      if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
      bool enter = ImGui::InputText("##edit", m->edit_buffer, sizeof m->edit_buffer,
                                    ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
      if (enter) {
        vui_settings_menu_commit_text(m, item, m->edit_buffer);
        m->editing = 0;
      } else if (ImGui::IsKeyPressed(ImGuiKey_Escape) || (ImGui::IsAnyItemActive() && !ImGui::IsItemActive())) {
        m->editing = 0;
      }
    } else {
      char value[128];
      vui_format_menu_item_value(m, item, value, sizeof value);
      const bool buttons = item->kind == RUNTIME_MENU_INTEGER;
      const float reserve = buttons ? 2.0f * button_w + gap + t->spacing : 0.0f;
      const float vw = ImGui::CalcTextSize(value).x;
      dl->AddText(ImVec2(right - t->text_inset - reserve - vw, label_y),
                  u32(selected && enabled ? t->accent : t->dim_text), value);
      if (buttons && enabled) {
        const float y = top_left.y + (row_h - frame_h) * 0.5f;
        const float plus_x = right - t->spacing - button_w;
        ImGui::SetCursorScreenPos(ImVec2(plus_x - gap - button_w, y));
        if (ImGui::Button("-", ImVec2(button_w, frame_h))) {
          select_row(m, r);
          vui_settings_menu_change(m, -1, 1, 0);
        }
        ImGui::SetCursorScreenPos(ImVec2(plus_x, y));
        if (ImGui::Button("+", ImVec2(button_w, frame_h))) {
          select_row(m, r);
          vui_settings_menu_change(m, 1, 1, 0);
        }
      }
    }
    ImGui::SetCursorScreenPos(after);
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
  }
}

void vui_draw_runtime_menu_toast(RuntimeMenu* m, const RuntimeMenuTheme* t) {
  if (!m || !vui_settings_menu_has_status(m)) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, t->window_padding), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowBgAlpha(m->opacity * 0.92f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t->window_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t->window_padding, t->text_inset));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, v4(t->panel_bg));
  ImGui::PushStyleColor(ImGuiCol_Border, v4(t->accent, 0.85f));
  ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##vorlan-runtime-ui-toast", nullptr, flags)) {
    if (m->status_title[0]) ImGui::TextColored(v4(t->accent), "%s", m->status_title);
    if (m->status_title[0] && m->status_body[0]) ImGui::Separator();
    if (m->status_body[0]) ImGui::TextUnformatted(m->status_body);
  }
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

void vui_draw_runtime_menu(RuntimeMenu* m) {
  if (!ImGui::GetCurrentContext() || !m) return;
  ImGuiIO& io = ImGui::GetIO();
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  if (W <= 0.0f || H <= 0.0f) return;
  RuntimeMenuTheme t = vui_runtime_menu_theme(m->console_id);
  if (!m->open) {
    vui_draw_runtime_menu_toast(m, &t);
    return;
  }
  const float mn = std::min(W, H);
  const bool large = m->layout_flags & 1;

  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(W, H),
                                                IM_COL32(0, 0, 0, int(std::lround(m->dim * 255.0f))));
  float width, height, threshold;
  if (large) {
    const float row_h = std::clamp(mn * 0.085f, 92.0f, 124.0f);
    const float f = row_h / t.row_height;
    t.row_height = row_h;
    t.spacing *= f;
    t.text_inset *= f;
    t.window_padding *= f;
    t.frame_rounding *= f;
    t.window_rounding *= f;
    const float margin = 2.0f * std::max(mn * 0.025f, 20.0f);
    width = std::min(W - margin, W);
    height = std::min(H - margin, H);
    threshold = 900.0f;
  } else {
    width = std::min(W - 48.0f, 780.0f);
    height = std::min(H - 48.0f, 680.0f);
    threshold = 640.0f;
  }
  ImGui::SetNextWindowPos(ImVec2(W * 0.5f, H * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
  vui_push_runtime_menu_style(&t, large, m->opacity);
  // ImGui's own keyboard navigation would fight the menu's; only a text
  // field being edited needs it.
  if (m->editing)
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  else
    io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                           ImGuiWindowFlags_NoSavedSettings;
  if (!m->editing) flags |= ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##vorlan-runtime-ui", nullptr, flags)) {
    if (large) {
      const float want = std::clamp(mn * 0.036f, 34.0f, 48.0f);
      ImGui::SetWindowFontScale(std::clamp(want / ImGui::GetFont()->FontSize, 1.0f, 4.0f));
    }
    const float win_w = ImGui::GetWindowWidth();
    ImGui::TextColored(v4(t.accent), "%s", m->title ? m->title : "Settings");
    if (m->platform_label && m->platform_label[0]) {
      ImGui::SameLine();
      ImGui::SetCursorPosX(win_w - t.window_padding - ImGui::CalcTextSize(m->platform_label).x);
      ImGui::TextColored(v4(t.text), "%s", m->platform_label);
    }
    ImGui::Separator();

    const float resume_h = large ? std::max(t.row_height * 0.82f, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
    const float reserve = large ? 2.0f * t.spacing + resume_h
                                : ImGui::GetTextLineHeight() + t.spacing + t.window_padding + 2.0f;
    const float panel_h = std::max(ImGui::GetContentRegionAvail().y - reserve, 1.0f);
    char crumb[256];
    bool stopped = false;
    if (width >= threshold) {
      const float sec_w = large ? std::clamp(win_w * 0.2f, 280.0f, 520.0f) : 190.0f;
      ImGui::BeginChild("##sections", ImVec2(sec_w, panel_h), ImGuiChildFlags_Border);
      draw_sections_list(m, &t, false);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginChild("##items", ImVec2(0, panel_h), ImGuiChildFlags_Border);
      if (m->path[0]) {
        if (ImGui::Button("< Back")) vui_settings_menu_back(m);
        ImGui::SameLine();
      }
      vui_settings_menu_breadcrumb(m, crumb, sizeof crumb);
      ImGui::TextColored(v4(t.accent), "%s", crumb);
      ImGui::Separator();
      vui_draw_runtime_menu_items(m, &t, large);
      ImGui::EndChild();
    } else {
      ImGui::BeginChild("##content", ImVec2(0, panel_h), ImGuiChildFlags_Border);
      if (!m->items_focused) {
        draw_sections_list(m, &t, true);
      } else {
        if (ImGui::Button("< Back") && !vui_settings_menu_back(m)) {
          vui_settings_menu_focus_sections(m);
          stopped = true;
        }
        if (!stopped) {
          ImGui::SameLine();
          vui_settings_menu_breadcrumb(m, crumb, sizeof crumb);
          ImGui::TextColored(v4(t.text), "%s", crumb);
          ImGui::Separator();
          vui_draw_runtime_menu_items(m, &t, large);
        }
      }
      ImGui::EndChild();
    }

    ImGui::Separator();
    char hint[192];
    if (large)
      snprintf(hint, sizeof hint, "Tap a section or setting");
    else
      snprintf(hint, sizeof hint, "%s  Select    %s  Back    D-pad / Arrows  Navigate",
               m->select_hint ? m->select_hint : "Select", m->back_hint ? m->back_hint : "Back");
    ImGui::TextUnformatted(hint);
    if (m->toast_frames) {
      ImGui::SameLine();
      ImGui::TextColored(v4(t.accent), "%s", m->toast);
      run_toast_countdown(m);
    }
    float bw = 2.0f * t.window_padding + ImGui::CalcTextSize("Resume").x;
    if (large) bw = std::max(bw, 320.0f);
    // On a narrow display the hint line is long: the button goes below it
    // rather than over it.
    const float right_x = win_w - t.window_padding - bw;
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() > right_x) ImGui::NewLine();
    ImGui::SetCursorPosX(right_x);
    if (ImGui::Button("Resume", ImVec2(bw, large ? resume_h : 0.0f))) vui_settings_menu_close(m);
  }
  ImGui::End();
  ImGui::PopStyleColor(11);
  ImGui::PopStyleVar(7);
  vui_draw_runtime_menu_toast(m, &t);
}

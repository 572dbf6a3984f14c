// The parts of the menu view that need no window: the theme chosen by the
// console id and the value text of each kind of row.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "window/menu_view.h"

namespace {

bool same_colour(const float* c, int r, int g, int b) {
  return std::lround(c[0] * 255) == r && std::lround(c[1] * 255) == g && std::lround(c[2] * 255) == b && c[3] == 1.0f;
}

TEST(MenuTheme, ConsoleIdPicksTheColumn) {
  // The accent colour and window background tell the columns apart.
  struct Case {
    const char* id;
    int accent[3];
    int window_bg[3];
  } cases[] = {
      {"nes", {229, 50, 39}, {13, 14, 16}},     {"NES", {229, 50, 39}, {13, 14, 16}},
      {"psx", {46, 125, 255}, {10, 12, 20}},    {"gba", {118, 109, 241}, {12, 11, 23}},
      {"gbc", {154, 92, 255}, {14, 10, 16}},    {"gb", {154, 92, 255}, {11, 14, 8}},
      {"gbx", {154, 92, 255}, {11, 14, 8}},     {"nds", {84, 146, 237}, {9, 11, 14}},
      {"n64", {52, 115, 224}, {19, 20, 22}},    {"genesis", {23, 162, 230}, {9, 12, 19}},
      {"snes", {154, 92, 255}, {10, 13, 22}},   {nullptr, {154, 92, 255}, {10, 13, 22}},
      {"", {154, 92, 255}, {10, 13, 22}},
  };
  for (const Case& c : cases) {
    RuntimeMenuTheme t = vui_runtime_menu_theme(c.id);
    EXPECT_TRUE(same_colour(t.accent, c.accent[0], c.accent[1], c.accent[2])) << (c.id ? c.id : "null");
    EXPECT_TRUE(same_colour(t.window_bg, c.window_bg[0], c.window_bg[1], c.window_bg[2])) << (c.id ? c.id : "null");
  }
  RuntimeMenuTheme nes = vui_runtime_menu_theme("nes");
  EXPECT_TRUE(same_colour(nes.active, 168, 30, 23));
  EXPECT_TRUE(same_colour(nes.dim_text, 138, 142, 150));
  EXPECT_EQ(nes.row_height, 44);
  EXPECT_EQ(nes.window_padding, 24);
  EXPECT_EQ(nes.text_inset, 16);
  EXPECT_EQ(nes.spacing, 8);
  RuntimeMenuTheme def = vui_default_runtime_menu_theme();
  EXPECT_TRUE(same_colour(def.border, 43, 53, 80));
}

std::map<std::string, int32_t> values;
std::map<std::string, std::string> texts;
bool get_int(void*, const RuntimeMenuItem* it, int32_t* out) {
  auto v = values.find(it->key);
  if (v == values.end()) return false;
  *out = v->second;
  return true;
}
bool get_text(void*, const RuntimeMenuItem* it, char* buf, size_t size) {
  auto t = texts.find(it->key);
  if (t == texts.end()) return false;
  snprintf(buf, size, "%s", t->second.c_str());
  return true;
}

TEST(MenuValueText, EachKindShowsItsValue) {
  static const char* const opts[] = {"Empty", "Side A", "Side B"};
  static const int32_t vals[] = {-1, 0, 1};
  RuntimeMenuItem items[11] = {};
  const char* keys[11] = {"act", "txt", "empty_txt", "tog", "int", "gyro", "choice", "table", "range", "missing", "verb"};
  for (int i = 0; i < 11; i++) items[i].key = keys[i], items[i].section = "S", items[i].label = keys[i];
  items[0].kind = RUNTIME_MENU_ACTION;
  items[10].kind = RUNTIME_MENU_ACTION, items[10].action_text = "SAVE";
  items[1].kind = items[2].kind = RUNTIME_MENU_TEXT;
  items[3].kind = RUNTIME_MENU_TOGGLE;
  items[4].kind = items[5].kind = RUNTIME_MENU_INTEGER;
  items[5].key = "input.gyro_sensitivity";
  items[6].kind = RUNTIME_MENU_CHOICE, items[6].options = opts, items[6].option_count = 3, items[6].min = -1;
  items[7].kind = RUNTIME_MENU_CHOICE, items[7].options = opts, items[7].option_count = 3, items[7].option_values = vals;
  items[8].kind = RUNTIME_MENU_CHOICE, items[8].min = 1, items[8].max = 4;
  items[9].kind = RUNTIME_MENU_INTEGER;
  RuntimeMenuSpec spec{};
  spec.items = items;
  spec.item_count = 11;
  spec.callbacks.get_int = get_int;
  spec.callbacks.get_text = get_text;
  RuntimeMenu* m = vui_settings_menu_create(&spec);
  ASSERT_NE(m, nullptr);
  struct Case {
    int item;
    int32_t value;
    const char* text;
    const char* want;
  } cases[] = {
      {0, 0, nullptr, "OPEN"},        {1, 0, "Ada", "Ada"},          {2, 0, nullptr, "(not set)"},
      {3, 0, nullptr, "Off"},         {3, -7, nullptr, "On"},        {4, -12, nullptr, "-12"},
      {5, 125, nullptr, "1.25x"},     {6, -1, nullptr, "Empty"},     {6, 1, nullptr, "Side B"},
      {6, 2, nullptr, "Unavailable"}, {7, 0, nullptr, "Side A"},     {7, 5, nullptr, "Unavailable"},
      {8, 3, nullptr, "3"},           {9, 0, nullptr, "Unavailable"}, {10, 0, nullptr, "SAVE"},
  };
  for (const Case& c : cases) {
    values.clear();
    texts.clear();
    if (c.item != 9) values[items[c.item].key] = c.value;
    if (c.text) texts[items[c.item].key] = c.text;
    char buf[128];
    vui_format_menu_item_value(m, &items[c.item], buf, sizeof buf);
    EXPECT_STREQ(buf, c.want) << keys[c.item] << " " << c.value;
  }
  vui_settings_menu_destroy(m);
}

}  // namespace

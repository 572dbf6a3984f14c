// Texts of keyboard codes and controller bindings.
#include <gtest/gtest.h>

#include <string>

#include "launcher/input/binding_labels.h"

namespace {

TEST(BindingLabels, ControllerCodes) {
    struct { int code; const char* text; } cases[] = {
        {0, "(unbound)"}, {-3, "(unbound)"}, {1, "a"},         {5, "select"},      {10, "l1"},
        {11, "r1"},       {8, "l3"},         {9, "r3"},        {12, "dpup"},       {1003, "a + b"},
        {1000 + (1 << 4) + (1 << 6), "select + start"},       {1000, "(unbound)"}, {102, "lefty-"},
        {101, "leftx+"},  {108, "lefttrigger-"}, {111, "righttrigger+"}, {150, "axis-"}};
    for (const auto& c : cases) {
        char out[96] = "junk";
        vui_pad_binding_label(c.code, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.code;
    }
    char small[4] = "xyz";
    vui_pad_binding_label(1003, small, sizeof small);
    EXPECT_STREQ(small, "a +");
    vui_pad_binding_label(1003, nullptr, 10);  // no buffer: nothing written
    // Every button of a full chord fits in the 95 characters, cut cleanly.
    char wide[200];
    vui_pad_binding_label(1000 + 0x1FFFFF, wide, sizeof wide);
    EXPECT_EQ(std::string(wide).size(), 95u);
}

TEST(BindingLabels, KeysAndStoreInputs) {
    struct { int code; const char* text; } keys[] = {{0, "(unbound)"}, {513, "Mouse1"}, {517, "Mouse5"},
                                                     {29, "Z"},        {40, "Return"},  {-1, "(unbound)"},
                                                     {9999, "(unbound)"}};
    for (const auto& k : keys) EXPECT_STREQ(vui_key_label(k.code), k.text) << k.code;
    struct { int kind, value, dir; const char* text; } inputs[] = {
        {1, 0, 0, "a"}, {1, 4, 0, "back"}, {2, 1, -1, "lefty-"}, {2, 5, 1, "righttrigger+"}, {0, 3, 0, "(unbound)"}};
    for (const auto& i : inputs) {
        char out[32];
        vui_pad_input_label(i.kind, i.value, i.dir, out, sizeof out);
        EXPECT_STREQ(out, i.text);
    }
    EXPECT_STREQ(vui_pad_button_short_name(99), "button");
    EXPECT_EQ(vui_text_equals_nocase("KeyMap", 6, "keymap"), 1);
    EXPECT_EQ(vui_text_equals_nocase("KeyMapX", 6, "keymap"), 1);
    EXPECT_EQ(vui_text_equals_nocase("KeyMa", 5, "keymap"), 0);
}

}  // namespace

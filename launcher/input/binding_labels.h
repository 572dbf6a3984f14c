// Display texts of keyboard codes and controller bindings.
#pragma once
#include <cstddef>

// Keyboard code: "(unbound)" for 0, "Mouse1".."Mouse5" for 513..517, else
// SDL's scancode name.
const char* vui_key_label(int code);
// SDL's controller button name with the launcher's short names ("select",
// "l1", "r3" ...); "button" when SDL has none.
const char* vui_pad_button_short_name(int button);
// Text of a controller BindingCode: a button, an axis direction ("lefty-")
// or a chord ("a + b").
void vui_pad_binding_label(int code, char* out, size_t size);
// Text of a kind/value input of the console stores: kind 1 button, 2 axis.
void vui_pad_input_label(int kind, int value, int direction, char* out, size_t size);
int vui_text_equals_nocase(const char* text, size_t length, const char* string);

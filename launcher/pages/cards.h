// Dashboard cards that hold saved data and accessories: the saves block
// (game password and battery save), the save card (SAVES, or the grid of
// memory-card slots), the Transfer Pak cards and the identity card.
#pragma once
#include <cstddef>

#include "model.h"
#include "window.h"

extern bool vui_password_editing;
extern char vui_password_edit_text[128];

void vui_draw_saves_block(LauncherModel* m, const LauncherTheme* t);
void vui_page_save_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_tpak_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_identity_draw(LauncherModel* m, const LauncherTheme* t);
int vui_page_identity_visible(LauncherModel* m);
int vui_page_save_visible(LauncherModel* m);
int vui_page_tpak_visible(LauncherModel* m);
void vui_draw_memory_card_slot(LauncherModel* m, const LauncherTheme* t, int slot);
void vui_draw_transfer_pak_slot(LauncherModel* m, const LauncherTheme* t, int port);

// The accessory table: a port's kind (vui_port_pak_kind) picks its row.
struct AccessoryKind {
    int kind;
    const char* name;
    void (*draw)(LauncherModel* m, const LauncherTheme* t, int player);
};
extern const AccessoryKind vui_accessory_kinds[2];
const AccessoryKind* vui_accessory_row(int kind);
void vui_draw_pak_card(LauncherModel* m, const LauncherTheme* t, int player, float width);
void vui_draw_pak_card_heading(int player, const char* kind_name);
// "PLAYER %d - %s" in capitals, at most 63 characters.
void vui_pak_card_title(int player, const char* kind_name, char* out, size_t size);

// Layout rules of the cards, apart from the UI library so they can be checked.
struct VuiCardGrid {
    float card_width;
    int per_row;
};
VuiCardGrid vui_memory_card_grid(float avail_width, float gap, int slots);
VuiCardGrid vui_pak_card_grid(float avail_width, float gap, int cards);
// The battery save's file name cut from the right with "…" to fit `width`;
// measure(text) gives a text's width.
void vui_fit_name_right(const char* name, float width, float (*measure)(const char*), char* out, size_t size);
// The part of a path after its last '/'.
const char* vui_save_file_name(const char* path);

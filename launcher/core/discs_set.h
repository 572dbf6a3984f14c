// Multi-disc sets and the disc identity the game reports. Slot indexes are
// 0..count − 1; out of range gives the neutral value.
#pragma once
#include <cstddef>

#include "launcher/core/media_state.h"

int vui_disc_count(const MediaModel* m);
const char* vui_disc_label(MediaModel* m, int i);
int vui_disc_number(const MediaModel* m, int i);
const char* vui_disc_path(const MediaModel* m, int i);
const char* vui_disc_default_file_name(const MediaModel* m, int i);
bool vui_disc_is_located(const MediaModel* m, int i);
int vui_located_disc_count(const MediaModel* m);
int vui_active_disc_index(const MediaModel* m);
void vui_select_disc(MediaModel* m, int i);
void vui_set_disc_path(MediaModel* m, int i, const char* path);
void vui_sync_active_disc(MediaModel* m);
int vui_find_other_discs(MediaModel* m);
int vui_renumber_disc_path(const char* source, const char* word, int with_blank, int from_number, int to_number,
                           char* buf, size_t size);
bool vui_is_sbi_path(const char* path);
bool vui_same_disc_file(const char* a, const char* b);
void vui_identify_disc(MediaModel* m);
// Construction: the active slot is the one whose number the settings hold.
void vui_restore_active_disc(MediaModel* m);

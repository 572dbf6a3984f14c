// Save media of the launcher: memory cards of the disc console, Transfer
// Paks of the 64-bit console and a sibling title's game password. All of it
// runs on the UI thread and takes the model first (null does nothing).
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/core/save_media_types.h"

struct LauncherModel;

// Memory cards (ports 0 and 1).
void vui_memcard_set_path(LauncherModel* m, int port, const char* path);
// False when the blank image could not be written; the port is unchanged.
bool vui_memcard_create(LauncherModel* m, int port, const char* path);
void vui_memcard_inspect(LauncherModel* m, int port);
uint16_t vui_memory_card_used_blocks(LauncherModel* m, int port);
// Whether the used-block mask says anything about the card: with no
// inspector and no preview nothing is known, and the card shows "?".
bool vui_memory_card_blocks_known(LauncherModel* m, int port);

// Transfer Paks (ports below vui_pak_slot_count).
int vui_pak_slot_count(const LauncherModel* m);
void vui_tpak_set_cart_path(LauncherModel* m, int port, const char* path);
void vui_tpak_set_save_path(LauncherModel* m, int port, const char* path);
void vui_clear_transfer_pak(LauncherModel* m, int port);
void vui_toggle_port_pak(LauncherModel* m, int port);
int vui_port_pak_kind(const LauncherModel* m, int port);
void vui_tpak_inspect(LauncherModel* m, int port);

// Game password. The record is 22 bytes: an 8-byte tag, version 1, twelve
// digit values 1..8 and a check byte.
enum { VUI_PASSWORD_RECORD_SIZE = 22 };
extern const char vui_password_record_tag[8];
// Twelve digits 1..8 from typed text (tabs, line feeds, carriage returns,
// blanks and '-' ignored); false for anything else.
bool vui_password_parse(const char* text, uint8_t digits[12]);
uint8_t vui_password_check_byte(const uint8_t digits[12]);
void vui_password_record_make(const uint8_t digits[12], uint8_t out[VUI_PASSWORD_RECORD_SIZE]);
// Text "dddd-dddd-dddd" of a record, or false when it is not a valid record.
bool vui_password_record_read(const uint8_t* rec, size_t size, char* out, size_t out_size);
// Stores a password; false (with the reason in password_error) when the
// text was refused or the file could not be written. Reads it back after.
bool vui_write_password(LauncherModel* m, const char* text);
void vui_read_password(LauncherModel* m);

// The model construction's save-media steps.
void vui_save_media_load_paks(LauncherModel* m);
void vui_save_media_load(LauncherModel* m);

// Content selection and verification, the ready-to-play rule and the BIOS
// slot. Every function takes the media record first and tolerates null.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/core/media_state.h"

// Content.
void vui_select_content_file(MediaModel* m, const char* path);
void vui_identify_content(MediaModel* m, const uint8_t* data, size_t size);
bool vui_match_known_dump(const KnownDump* row, const char* sha256_hex, const char* sha1_hex, const char* crc32_hex);
bool vui_has_supported_known_dump(const MediaModel* m);
// True when the build expects digests or lists a supported dump.
bool vui_content_expected(const MediaModel* m);
void vui_required_media_text(const MediaModel* m, char* buf, size_t size);
void vui_verdict_text(const MediaModel* m, char* buf, size_t size);
size_t vui_format_copy_details(const MediaModel* m, char* buf, size_t size);
const char* vui_content_path(const MediaModel* m);
bool vui_is_content_verified(const MediaModel* m);
const char* vui_effective_content_path(const MediaModel* m);
// The selected file is one nothing can play: an archive, a file that could
// not be read, or one the game's loader refused.
bool vui_content_refused(const MediaModel* m);
bool vui_can_play(const MediaModel* m);
// With nothing selected in a build made from one particular file, the
// notice asks for the player's copy of it (an earlier notice is kept).
void vui_ask_for_content(MediaModel* m);
bool vui_setup_can_confirm(const MediaModel* m);
void vui_setup_confirm(MediaModel* m);
// Appends behind the NUL when at least one byte is free, truncating.
void vui_appendf(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// BIOS slot.
bool vui_bios_needed(const MediaModel* m);
void vui_verify_bios(MediaModel* m);
void vui_choose_bios_file(MediaModel* m, const char* path);
void vui_set_bios_path(MediaModel* m, const char* path);

// Save media.
// Reads a whole file into a buffer the caller releases with delete[].
bool vui_read_whole_file(const char* path, uint8_t** data, size_t* size);
bool vui_copy_file(const char* source, const char* destination);
void vui_delete_battery_save(MediaModel* m);
void vui_import_battery_save(MediaModel* m, const char* source);
enum { VUI_MEMCARD_SIZE = 131072 };
void vui_memcard_format_blank(uint8_t* buf);
int vui_memcard_write_blank(const char* path);

// Copies at most size − 1 bytes and terminates; null source gives "".
void vui_copy_text(char* dst, size_t size, const char* src);
// The text after the last '/' or '\'.
const char* vui_path_file_name(const char* path);

// Remembered-path files: rom.cfg, disc.cfg and bios.cfg, one path per line.
#pragma once
#include <cstddef>

#include "launcher/core/media_state.h"

// 1 when a remembered content file was found and copied into buf.
int vui_find_remembered_content(const MediaDescriptor* desc, const char* current_path, char* buf, size_t size);
// The path the remembered-content file names when that file is gone (moved
// or deleted since); 0 when it names nothing or something that is there.
int vui_find_gone_remembered_content(const MediaDescriptor* desc, char* buf, size_t size);
// 1 when the file's first line names a file that opens (copied, cut to size − 1).
int vui_read_path_file(const char* name, char* buf, size_t size);
// Writes "%s\n" of value to folder + name; an empty or null value removes the file.
void vui_write_path_file(const char* folder, const char* name, const char* value);
// --no-save for the launcher's own files: while it is on, every writer of
// them (this file's, the window size, the binding files) writes nothing.
void vui_set_no_save(bool on);
bool vui_no_save();
// Folder of the running executable.
int vui_program_folder(char* buf, size_t size);
void vui_persist_media_choice(MediaModel* m);
void vui_save_rom_cfg(MediaModel* m);

// Takes the first line of a path file's text: at most 1,023 characters,
// trailing CR and LF cut (nothing else). False when the line is empty.
bool vui_parse_path_line(const char* text, size_t length, char* out, size_t out_size);

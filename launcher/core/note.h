// Lines that tell how the launcher runs rather than what the player did: the
// SDL version it found, the emoji back end, a missing flag sheet. A host
// decides where they go; a player's start shows none of them.
#pragma once

// Where notes go: `sink` gets each line without its line break; null sends
// them to standard error (the stand-alone launcher and its tests).
void vui_set_note_sink(void (*sink)(const char* line));
void vui_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

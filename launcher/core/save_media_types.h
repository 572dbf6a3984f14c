// Records the launcher zeroes and hands to a game's memory-card and
// Transfer Pak inspectors. Kept apart so the descriptor and the model can
// hold them without the save-media functions.
#pragma once
#include <cstdint>

struct MemoryCardInfo {
    int32_t formatted;      // nonzero: a valid, formatted card
    int32_t reserved;
    uint8_t block_used[15]; // nonzero for each data block 1..15 that holds a save
};

struct TransferPakInfo {
    int32_t reserved;
    char title[96];     // empty: show the cartridge file name
    char save_text[32]; // empty: "No save data"
    char save_id[16];
    int32_t colour;     // 1 red, 2 blue, 3 yellow, 4 green; else the default picture
};

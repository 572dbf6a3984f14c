// Console presets, name matchers and the static console profile rows.
#include "descriptor.h"

#include <cstring>
#include <initializer_list>

namespace {

bool same_ascii(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

bool any_of(const char* s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (same_ascii(s, n)) return true;
    return false;
}

const ConsoleBindingRow kRowsNes[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                      {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
const ConsoleBindingRow kRowsSnes[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                       {"A", 4},  {"B", 5},    {"X", 6},    {"Y", 7},
                                       {"L", 8},  {"R", 9},    {"Start", 10}, {"Select", 11}};
const ConsoleBindingRow kRowsGba[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
                                      {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9}};
const ConsoleBindingRow kRowsGenesis[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                          {"A", 4},  {"B", 5},    {"C", 6},     {"Start", 7},
                                          {"X", 8},  {"Y", 9},    {"Z", 10},    {"Mode", 11}};
const ConsoleBindingRow kRowsN64[] = {
    {"A", 0},         {"B", 1},          {"Z", 2},           {"Start", 3},       {"D-Pad Up", 4},
    {"D-Pad Down", 5}, {"D-Pad Left", 6}, {"D-Pad Right", 7}, {"L", 8},           {"R", 9},
    {"C-Up", 10},     {"C-Down", 11},    {"C-Left", 12},     {"C-Right", 13},    {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17}};
const ConsoleBindingRow kRowsPsx[] = {
    {"Up", 0},           {"Down", 1},           {"Left", 2},          {"Right", 3},
    {"Triangle", 4},     {"Circle", 5},         {"Cross", 6},         {"Square", 7},
    {"L1", 8},           {"L2", 9},             {"R1", 10},           {"R2", 11},
    {"L3", 12},          {"R3", 13},            {"Start", 14},        {"Select", 15},
    {"L-Stick Up", 16},  {"L-Stick Down", 17},  {"L-Stick Left", 18}, {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21},  {"R-Stick Left", 22}, {"R-Stick Right", 23}};

const ConsoleControllerType kGenesisTypes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};
const int32_t kGridSnes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const int32_t kGridN64[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

const char* const kDashGame[] = {"game", "controller", nullptr};
const char* const kDashPsx[] = {"game", "controller", "save", nullptr};
const char* const kDashN64[] = {"game", "controller", "tpak", nullptr};
const char* const kDashNds[] = {"game", "controller", "identity", nullptr};
const char* const kSetVAH[] = {"video", "audio", "hotkeys", nullptr};
const char* const kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const kSetVA[] = {"video", "audio", nullptr};
const char* const kSetVAS[] = {"video", "audio", "system", nullptr};
const char* const kSetVAI[] = {"video", "audio", "input", nullptr};
const char* const kExtra[] = {"controller_config", nullptr};

const char* const kModelsGba[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char* const kModelsGb[] = {"DMG", "Game Boy Pocket", "Game Boy Light", "Black & White",
                                 "Amber (Phosphor)", "Super Game Boy", "Super Game Boy (No Border)"};

const char* const kPatSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char* const kPatPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const kPatGba[] = {"*.gba", "*.agb", "*.bin"};
const char* const kPatN64[] = {"*.z64", "*.n64", "*.v64"};
const char* const kPatNes[] = {"*.nes"};
const char* const kPatGen[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kPatGb[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kPatNds[] = {"*.nds", "*.srl"};
const char* const kRendererNes[] = {"Accelerated", "Software"};

constexpr int32_t F(int n) { return n; }

ConsoleProfile make(const char* key, const char* title, const char* id, const char* media,
                    const ConsoleBindingRow* rows, int nrows, const char* pad, int max_players, int key_slots,
                    const char* const* dash, const char* const* set, const char* const* pats, int npats,
                    const char* desc, std::initializer_list<int> flags, int save_kind, const char* brand) {
    ConsoleProfile p{};
    p.key = key; p.title = title; p.console_id = id; p.media_noun = media;
    p.binding_rows = rows; p.binding_count = nrows; p.pad_picture = pad;
    p.max_players = max_players; p.key_slots = key_slots;
    p.dashboard_cards = dash; p.settings_cards = set; p.extra_pages = kExtra;
    p.file_patterns = pats; p.file_pattern_count = npats; p.file_description = desc;
    for (int f : flags) p.capability_flags[F(f) - 1] = 1;
    p.save_kind = save_kind; p.brand_picture = brand;
    return p;
}

struct Profiles {
    ConsoleProfile snes, psx, gba, n64, nes, genesis, gb, gbc, nds, smsgg, vb;
    Profiles() {
        snes = make("snes", "SUPER NINTENDO", nullptr, "ROM", kRowsSnes, 12, "pad.tga", 2, 1, kDashGame, kSetVAH,
                    kPatSnes, 4, "SNES ROM (.sfc .smc .fig .swc)", {1, 2, 3, 4}, 1, nullptr);
        snes.grid_flag = 1; snes.grid_order = kGridSnes; snes.grid_columns = 3; snes.grid_rows = 4;
        snes.hotkey_mask = 0xC7FF;
        psx = make("psx", "PLAYSTATION", "psx", "Disc", kRowsPsx, 24, "pad.tga", 8, 2, kDashPsx, kSetPsx, kPatPsx, 5,
                   "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)",
                   {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 2, "brand_psx.tga");
        psx.pad_picture_analog = "pad_analog.tga"; psx.pad_picture_digital = "pad_digital.tga";
        psx.multi_port_flag = 1; psx.reserved_b = 1; psx.disc_media = 1; psx.memory_card_slots = 2;
        psx.hotkey_mask = 0x2C391;
        gba = make("gba", "GAME BOY ADVANCE", "gba", "ROM", kRowsGba, 10, "pad_gba.tga", 1, 0, kDashGame, kSetGba,
                   kPatGba, 3, "Game Boy Advance ROM (.gba)", {1, 2, 3, 4, 7, 15}, 1, nullptr);
        gba.screen_models = kModelsGba; gba.screen_model_count = 5; gba.hotkey_mask = 0x3F5;
        n64 = make("n64", "NINTENDO 64", "n64", "ROM", kRowsN64, 18, "pad_n64.tga", 4, 1, kDashN64, kSetVA, kPatN64,
                   3, "N64 ROM (.z64 .n64 .v64)", {2, 4, 5, 6, 11}, 1, "");
        n64.grid_flag = 1; n64.grid_order = kGridN64; n64.grid_columns = 3; n64.grid_rows = 6; n64.pak_ports = 1;
        n64.wordmark_picture = "wordmark_n64.tga";
        nes = make("nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", kRowsNes, 8, "pad_nes.tga", 4, 0, kDashGame,
                   kSetVAS, kPatNes, 1, "NES ROM (.nes)", {1, 2, 3, 4}, 1, "brand_nes.tga");
        nes.renderer_labels = kRendererNes; nes.fixed_sample_rate = 1;
        genesis = make("genesis", "SEGA GENESIS", "genesis", "ROM", kRowsGenesis, 12, "pad_genesis.tga", 4, 1,
                       kDashGame, kSetVA, kPatGen, 4, "Sega Genesis ROM (.bin/.md/.gen/.smd)", {1, 2, 3, 4}, 1,
                       "brand_genesis.tga");
        genesis.controller_type_rows = kGenesisTypes; genesis.controller_type_count = 2;
        genesis.setting_range_flag = 1; genesis.grid_flag = 1; genesis.multi_port_flag = 1;
        gb = make("gb", "GAME BOY", "gb", "ROM", kRowsNes, 8, "pad_gb.tga", 1, 2, kDashGame, kSetVAS, kPatGb, 3,
                  "Game Boy ROM (.gb/.gbc)", {1, 2, 3, 15}, 1, "brand_gb.tga");
        gb.screen_models = kModelsGb; gb.screen_model_count = 7;
        gbc = make("gbc", "GAME BOY COLOR", "gbc", "ROM", kRowsNes, 8, "pad_gbc.tga", 1, 2, kDashGame, kSetVAS, kPatGb,
                   3, "Game Boy Color ROM (.gbc/.gb)", {1, 2, 3, 15}, 1, "brand_gbc.tga");
        gbc.screen_models = kModelsGb; gbc.screen_model_count = 7;
        nds = make("nds", "NINTENDO DS", "nds", "ROM", kRowsSnes, 12, "pad_nds.tga", 1, 0, kDashNds, kSetVAI,
                   kPatNds, 2, "Nintendo DS ROM (.nds .srl)", {1, 2, 6, 11, 15}, 0, "brand_nds.tga");
        nds.fixed_sample_rate = 1;
        smsgg = make("smsgg", "MASTER SYSTEM", nullptr, "ROM", kRowsSnes, 12, "pad.tga", 2, 0, kDashGame, kSetVAH,
                     nullptr, 0, nullptr, {1, 3}, 0, nullptr);
        smsgg.hotkey_mask = 0x7FF;
        vb = make("vb", "VIRTUAL BOY", nullptr, "ROM", kRowsSnes, 12, "pad.tga", 2, 0, kDashGame, kSetVAH, nullptr, 0,
                  nullptr, {1, 3}, 0, nullptr);
        vb.hotkey_mask = 0x7FF;
    }
};

const Profiles& profiles() {
    static const Profiles p;
    return p;
}

}  // namespace

bool vui_is_console_gb(const char* s) { return any_of(s, {"gb", "gameboy", "dmg"}); }
bool vui_is_console_gbc(const char* s) { return any_of(s, {"gbc", "gameboycolor", "cgb"}); }
bool vui_is_console_genesis(const char* s) { return any_of(s, {"genesis", "megadrive", "md", "segagenesis"}); }
bool vui_is_console_nds(const char* s) { return any_of(s, {"nds", "nintendods", "ds"}); }
bool vui_is_console_nes(const char* s) { return any_of(s, {"nes", "famicom", "nintendoentertainmentsystem"}); }
bool vui_is_console_psx(const char* s) { return any_of(s, {"psx", "ps1", "playstation"}); }
bool vui_is_console_snes(const char* s) { return any_of(s, {"snes", "sfc", "supernintendo"}); }

bool vui_fill_console_descriptor(const char* id, ConsoleDescriptor* d) {
    if (!d) return false;
    d->media_noun = "ROM";
    if (vui_is_console_psx(id)) {
        d->console_id = "psx"; d->system_name = "PLAYSTATION"; d->media_noun = "Disc";
        d->cartridge_flag = 0; d->aspect_mask = 0;
        d->controller_types = d->controller_type_by_source = d->window_size_option = 1;
        d->renderer_option = d->internal_resolution_option = d->antialiasing_option = 1;
        d->texture_filter_option = d->screen_model_option = d->fmv_filter_option = 1;
        d->hq_audio_option = d->scanlines_option = d->reserved_flag = d->bios_used = 1;
        d->deadzone_snap = d->rewind_option = d->vsync_option = 1;
        return true;
    }
    if (vui_is_console_snes(id)) {
        d->cartridge_flag = 1; d->console_id = nullptr; d->system_name = "SUPER NINTENDO";
        return true;
    }
    if (any_of(id, {"gba", "gameboyadvance"})) {
        d->console_id = "gba"; d->player_count = 1; d->screen_model_option = 1; d->bios_used = 1;
        d->system_name = "GAME BOY ADVANCE";
        return true;
    }
    if (any_of(id, {"n64", "nintendo64"})) {
        d->console_id = "n64"; d->renderer_option = d->internal_resolution_option = d->antialiasing_option = 1;
        d->system_name = "NINTENDO 64";
        return true;
    }
    if (vui_is_console_nes(id)) {
        d->console_id = "nes"; d->integer_scale_option = d->hd_texture_option = d->renderer_option = 1;
        d->system_name = "NINTENDO ENTERTAINMENT SYSTEM";
        return true;
    }
    if (vui_is_console_genesis(id)) {
        d->console_id = "genesis"; d->controller_types = d->controller_type_by_source = d->cartridge_flag = 1;
        d->system_name = "SEGA GENESIS";
        return true;
    }
    if (vui_is_console_gbc(id)) {
        d->console_id = "gbc"; d->player_count = 1; d->screen_model_option = 1; d->system_name = "GAME BOY COLOR";
        return true;
    }
    if (vui_is_console_gb(id)) {
        d->console_id = "gb"; d->player_count = 1; d->screen_model_option = 1; d->system_name = "GAME BOY";
        return true;
    }
    if (vui_is_console_nds(id)) {
        static const char* const names[] = {"Virtual Stylus", "Virtual Stylus Tap"};
        static const int32_t keys[] = {43, 0};
        static const int32_t pads[] = {109, 1};
        d->console_id = "nds"; d->system_name = "NINTENDO DS";
        d->shortcut_names = names; d->shortcut_default_keys = keys; d->shortcut_default_pads = pads;
        d->shortcut_count = 2; d->player_count = 1;
        d->internal_resolution_option = d->antialiasing_option = d->bios_used = 1;
        d->virtual_stylus = d->bindings_in_settings = 1;
        return true;
    }
    if (any_of(id, {"smsgg", "sms", "gg"})) {
        d->console_id = nullptr; d->system_name = "MASTER SYSTEM";
        return true;
    }
    if (any_of(id, {"vb", "virtualboy"})) {
        d->console_id = nullptr; d->system_name = "VIRTUAL BOY";
        return true;
    }
    d->console_id = nullptr;
    return false;
}

const ConsoleProfile* vui_console_profile_by_key(const char* key) {
    const Profiles& p = profiles();
    const ConsoleProfile* all[] = {&p.snes, &p.psx, &p.gba, &p.n64, &p.nes, &p.genesis,
                                   &p.gb, &p.gbc, &p.nds, &p.smsgg, &p.vb};
    for (const ConsoleProfile* row : all)
        if (key && std::strcmp(row->key, key) == 0) return row;
    return nullptr;
}

const ConsoleProfile* vui_find_console_profile(const ConsoleDescriptor* d) {
    const Profiles& p = profiles();
    if (!d) return &p.snes;
    const char* n = d->system_name;
    if (same_ascii(n, "PLAYSTATION")) return &p.psx;
    if (same_ascii(n, "SUPER NINTENDO")) return &p.snes;
    if (same_ascii(n, "NINTENDO 64")) return &p.n64;
    if (any_of(n, {"SEGA GENESIS", "GENESIS"})) return &p.genesis;
    if (same_ascii(n, "GAME BOY ADVANCE")) return &p.gba;
    if (any_of(n, {"NINTENDO ENTERTAINMENT SYSTEM", "NINTENDO", "FAMICOM", "FAMICOM DISK SYSTEM"})) return &p.nes;
    if (same_ascii(n, "GAME BOY COLOR")) return &p.gbc;
    if (same_ascii(n, "GAME BOY")) return &p.gb;
    if (same_ascii(n, "NINTENDO DS")) return &p.nds;
    if (same_ascii(n, "MASTER SYSTEM")) return &p.smsgg;
    if (same_ascii(n, "VIRTUAL BOY")) return &p.vb;
    if (d->controller_types || d->window_size_option || d->renderer_option || d->bios_used ||
        d->internal_resolution_option)
        return &p.psx;
    return &p.snes;
}

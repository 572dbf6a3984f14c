// The whole state of one launcher window. run_window builds it on its own
// stack; every page, widget and job reads and changes it; teardown hands the
// working settings back and remembers the chosen content.
#pragma once
#include <cstdint>
#include "descriptor.h"
#include "launcher/core/media_state.h"
#include "settings.h"
#include "launcher/input/capture_state.h"
#include "launcher/core/save_media_types.h"

enum LauncherPage : int32_t {
    VUI_PAGE_DASHBOARD = 0, VUI_PAGE_SETTINGS = 1, VUI_PAGE_CONTROLLER = 2, VUI_PAGE_LOBBY_LIST = 3,
    VUI_PAGE_MODS = 4, VUI_PAGE_ASSIST_TOOLS = 5, VUI_PAGE_CREDITS = 6, VUI_PAGE_LOBBY_ROOM = 7,
    VUI_PAGE_NETPLAY_LANDING = 8, VUI_PAGE_SIGN_IN = 9,
};

enum LauncherAction : int32_t {
    VUI_ACTION_NONE = 0, VUI_ACTION_PLAY = 1, VUI_ACTION_QUIT = 2, VUI_ACTION_RESTART = 3,
};

struct LauncherModel {
    // The descriptor outlives the model; the fields below that carry its
    // names are the copies construction clamped and defaulted.
    const ConsoleDescriptor* desc;

    // identity
    const char* title;
    const char* region_text;
    const char* system_name;
    const char* rom_cfg_path;
    const char* media_noun;
    const char* boxart_path;
    const char* credits_text;
    const char* assist_tools_text;
    const char* bios_name;
    const char* const* media_patterns;
    int32_t media_pattern_count;
    const char* media_filter_name;
    const char* const* bios_patterns;
    int32_t bios_pattern_count;
    const char* bios_filter_name;

    // feature switches (copies)
    uint8_t cartridge_flag;
    uint8_t msu1_offered;
    uint8_t has_battery_save;
    uint8_t game_running;
    uint8_t bios_used;
    uint8_t assist_tools;
    uint8_t netplay_on;
    uint8_t netplay_pages_notified;
    uint8_t setup_jobs;
    uint8_t rom_patch_option;
    uint8_t mouse_supported;
    uint8_t motion_supported;
    uint8_t scaling_filter_option;
    uint8_t frame_blend_option;
    uint8_t run_ahead_option;
    uint8_t bindings_in_settings;
    uint8_t integer_scale_option;
    uint8_t hd_texture_option;
    uint8_t zapper_options;
    uint8_t solar_sensor;
    uint8_t identity_row;
    uint8_t accessory_paks;
    uint8_t sibling16_bridge;
    const char* battery_save_path;
    const char* password_text_path;
    const char* password_save_path;
    const char* msu1_text;
    NetplayProvider* netplay;
    const ModsHook* mods;  // the descriptor's table (null in this program)
    VuiSbiImportFn sbi_import;

    // game callbacks
    int (*bios_check)(void* user, const char* bios, const char* content, BiosCheckResult* out);
    int (*bios_check_simple)(const char* bios, BiosCheckResult* out);
    void* bios_check_user;
    uint8_t host_persists_media_paths;

    // expected digests and known dumps
    uint32_t expected_crc32;
    uint8_t has_expected_crc32;
    const uint8_t (*expected_sha256)[32];
    int64_t expected_sha256_count;
    const char* const* expected_sha1;
    int64_t expected_sha1_count;
    const KnownDump* known_dumps;
    int32_t known_dump_count;
    const char* content_notice;

    // players, shortcuts, lists
    int32_t player_count;
    int32_t pak_slot_count;
    int32_t default_controller_type;
    const char* const* shortcut_names;
    int32_t shortcut_count;
    int32_t default_shortcut;
    int32_t shortcut_default_keys[8];
    int32_t shortcut_default_pads[8];
    int32_t fast_forward_min;
    int32_t fast_forward_max;
    const char* const* aspect_names;
    int32_t aspect_count;
    int32_t aspect_mask;
    uint8_t aspect_lock;
    const char* const* screen_layout_names;
    int32_t screen_layout_count;
    const char* const* language_names;
    int32_t language_count;
    int32_t view_size_count;

    const ConsoleProfile* profile;

    // message line of the footer (PLAY, mods, netplay)
    char status_line[256];

    // content, verdict and BIOS slot, kept by the media code
    MediaDescriptor media_desc;
    MediaModel media;
    char rom_patch_status[256];

    // settings and the defaults snapshot
    LauncherSettings settings;
    LauncherSettings defaults;
    uint8_t has_defaults;

    // window state
    int32_t page;
    int32_t action;
    int32_t config_player;
    uint8_t skip_launcher_confirm;
    uint8_t restore_defaults_confirm;
    uint8_t setup_open;
    int32_t setup_wizard_step;
    uint8_t toolchain_auto_download;
    uint8_t toolchain_found;
    uint8_t toolchain_update_available;
    uint8_t toolchain_keep_current;
    char toolchain_installed_version[64];
    char toolchain_latest_version[64];
    uint8_t build_done;
    char build_output_dir[512];

    // background job summary (the job itself lives with the job code)
    uint8_t job_running;
    int32_t job_kind;
    float job_progress;
    char job_title[128];

    // netplay lobby block
    char lobby_player_name[64];
    char lobby_server_url[256];
    char lobby_name[96];
    char host_port_text[16];
    char join_port_text[16];
    char detected_address[64];
    char lan_address[64];
    int32_t input_delay;
    int32_t prediction;
    int32_t selected_lobby;
    uint8_t in_lan_lobby;
    uint8_t lobby_connect_started;

    // mods page
    int32_t mod_view;
    int32_t mod_feature_index;
    int32_t mod_package_index;
    char mod_search[96];

    // pads and binding labels
    int32_t pad_instance[8];
    char pad_name[8][64];
    char binding_default_label[24][32];
    char binding_key_label[24][32];
    char binding_pad_label[24][32];
    char binding_alt_label[24][32];
    char hotkey_label[18][32];

    // binding capture, the per-player label tables and the Zapper switches
    // the bindings load fills (launcher/input)
    BindingCapture capture;
    char key_labels[8][24][32];
    char key_alt_labels[8][24][32];
    char pad_labels[8][24][32];
    char camera_labels[12][32];

    // the built-in file browser's own window state lives with the browser

    // Option copies and state of the settings pages (construction clamps
    // them; the other descriptor switches are read through `desc`).
    const char* const* audio_device_names;
    int32_t audio_device_count;
    const char* const* texture_filter_names;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    uint8_t zapper_mouse;
    uint8_t zapper_crosshair;
    uint8_t affine_smoothing_option;
    uint8_t shader_presets;
    uint8_t virtual_stylus;
    uint8_t hotkeys_flag;
    int32_t quality_preset_detected;
    LauncherSettings preset_snapshot;
    uint8_t has_preset_snapshot;
    // Background jobs, the setup wizard and the BIOS dialogs. The flags the
    // media code reads (job_running, setup_open, build_done, status and
    // error texts) live in `media`; the copies above follow them.
    float job_spinner;
    uint8_t job_from_wizard;
    uint8_t bios_not_ready_dialog;
    uint8_t fmv_optimize_confirm;
    uint8_t fmv_timing_confirm;
    uint8_t close_after_job;  // the window was closed while a job ran
    char toolchain_zip_path[512];
    // save media: the game password, memory cards and Transfer Paks
    char password_text[128];
    char password_error[128];
    uint16_t memcard_used_blocks[2];
    uint8_t memcard_created[2];
    uint8_t memcard_formatted[2];
    uint8_t memcard_inspected[2];
    TransferPakInfo tpak_info[4];
    uint8_t tpak_inspected[4];
};

void vui_model_init(LauncherModel* m, const LauncherSettings* settings, const ConsoleDescriptor* d,
                    const char* content_path);
void vui_model_finish(LauncherModel* m, LauncherSettings* out);
void vui_set_page(LauncherModel* m, int page);
void vui_open_controller_config(LauncherModel* m, int player);

// Options, setters and texts (model_options.cpp). Every one tolerates a
// null model: setters do nothing, queries give the neutral value. One tied
// to a descriptor switch does nothing while the switch is off. Texts that
// format a number return a static buffer the next call overwrites.

// Cyclers.
void vui_cycle_antialiasing(LauncherModel* m);
void vui_cycle_aspect_ratio(LauncherModel* m);
void vui_cycle_screen_layout(LauncherModel* m);
void vui_cycle_fmv_filter(LauncherModel* m);
void vui_cycle_sample_rate(LauncherModel* m);
void vui_cycle_presentation_target(LauncherModel* m);
void vui_cycle_language(LauncherModel* m);
void vui_cycle_rewind_buffer(LauncherModel* m);
void vui_cycle_rewind_interval(LauncherModel* m);
void vui_cycle_scaling_filter(LauncherModel* m);
void vui_cycle_screen_model(LauncherModel* m);
void vui_cycle_supersampling(LauncherModel* m);
void vui_cycle_window_size(LauncherModel* m);
void vui_cycle_texture_filter(LauncherModel* m);

// Toggles.
void vui_toggle_affine_smoothing(LauncherModel* m);
void vui_toggle_linear_filter(LauncherModel* m);
void vui_toggle_frame_blend(LauncherModel* m);
void vui_toggle_frame_interpolation(LauncherModel* m);
void vui_toggle_hd_textures(LauncherModel* m);
void vui_toggle_integer_scale(LauncherModel* m);
void vui_toggle_memcard_slot(LauncherModel* m, int slot);
void vui_toggle_mouse_invert_x(LauncherModel* m);
void vui_toggle_mouse_invert_y(LauncherModel* m);
void vui_toggle_msu1(LauncherModel* m);
void vui_toggle_multitap(LauncherModel* m);
void vui_toggle_multitap_analog(LauncherModel* m);
void vui_toggle_perspective_textures(LauncherModel* m);
void vui_toggle_rewind(LauncherModel* m);
void vui_toggle_scanlines(LauncherModel* m);
void vui_toggle_skip_fmv(LauncherModel* m);
void vui_toggle_hq_spu(LauncherModel* m);
void vui_toggle_virtual_stylus(LauncherModel* m);
void vui_toggle_vsync(LauncherModel* m);
void vui_toggle_zapper_mouse(LauncherModel* m);
void vui_toggle_zapper_crosshair(LauncherModel* m);
void vui_toggle_skip_launcher(LauncherModel* m);

// Setters.
void vui_set_audio_device(LauncherModel* m, const char* name);
void vui_set_deadzone(LauncherModel* m, int player, int percent);
void vui_set_fullscreen_mode(LauncherModel* m, int mode);
void vui_set_gyro_sensitivity(LauncherModel* m, float value);
void vui_set_hd_texture_dir(LauncherModel* m, const char* dir);
void vui_select_internal_resolution(LauncherModel* m, int index);
void vui_set_mouse_button_action(LauncherModel* m, int button, int action);
void vui_set_mouse_sensitivity(LauncherModel* m, float value);
void vui_set_keyboard_input_source(LauncherModel* m, bool with_mouse);
void vui_set_msu1_folder(LauncherModel* m, const char* dir);
void vui_set_controller_type(LauncherModel* m, int player, int type);
void vui_select_renderer(LauncherModel* m, int index);
void vui_set_run_ahead(LauncherModel* m, int frames);
void vui_set_window_scale(LauncherModel* m, int scale);
void vui_set_scanline_strength(LauncherModel* m, int percent);
void vui_set_shader_preset(LauncherModel* m, const char* path);
void vui_clear_shader_preset(LauncherModel* m);
void vui_solar_set_country(LauncherModel* m, const char* text);
void vui_solar_set_postal_code(LauncherModel* m, const char* text);
void vui_solar_set_full_sun(LauncherModel* m, int watts);
void vui_solar_set_level(LauncherModel* m, int level);
void vui_solar_set_fixed(LauncherModel* m, int fixed);
void vui_set_player_input_source(LauncherModel* m, int player, int source, int instance, const char* name,
                                 const char* guid);
void vui_derive_controller_type(LauncherModel* m, int player);
void vui_set_vsync_mode(LauncherModel* m, int mode);
void vui_adjust_volume(LauncherModel* m, int step);
void vui_msu1_offer_decline(LauncherModel* m);
void vui_refresh_renderer_name(LauncherModel* m);

// Dialogs and resets.
void vui_ask_restore_defaults(LauncherModel* m);
void vui_restore_defaults(LauncherModel* m);
void vui_close_restore_defaults(LauncherModel* m);
void vui_confirm_skip_launcher(LauncherModel* m);
void vui_cancel_skip_launcher(LauncherModel* m);
void vui_reset_shortcut_bindings(LauncherModel* m);
void vui_restore_player_binding_rows(LauncherModel* m, int player);

// Texts and queries.
const char* vui_hotkey_name(int index);
const char* vui_antialiasing_name(const LauncherModel* m);
int vui_player_binding_count(const LauncherModel* m, int player);
const char* vui_aspect_ratio_name(const LauncherModel* m);
const char* vui_audio_device_name(const LauncherModel* m);
bool vui_has_defaults_snapshot(const LauncherModel* m);
const char* vui_screen_layout_name(const LauncherModel* m);
const char* vui_fmv_filter_name(const LauncherModel* m);
const char* vui_sample_rate_text(const LauncherModel* m);
int vui_internal_resolution_count(const LauncherModel* m);
int vui_internal_resolution_index(const LauncherModel* m);
const char* vui_internal_resolution_name(const LauncherModel* m);
const char* vui_internal_resolution_item_name(const LauncherModel* m, int index);
const char* vui_internal_resolution_note(const LauncherModel* m);
bool vui_has_internal_resolution_list(const LauncherModel* m);
const char* vui_presentation_target_text(const LauncherModel* m);
const char* vui_language_name(const LauncherModel* m);
bool vui_has_multitap_option(const LauncherModel* m);
bool vui_is_multitap_on(const LauncherModel* m);
bool vui_has_multitap_analog_option(const LauncherModel* m);
bool vui_is_multitap_analog_on(const LauncherModel* m);
bool vui_is_netplay_content_ready(const LauncherModel* m);
int vui_lobby_max_players(const LauncherModel* m, int online);
const char* vui_input_source_name(const LauncherModel* m, int player);
const char* vui_quality_preset_name(int preset);
bool vui_has_quality_presets(const LauncherModel* m);
void vui_redetect_quality_preset(LauncherModel* m);
void vui_apply_quality_preset(LauncherModel* m, int preset);
void vui_check_quality_preset_custom(LauncherModel* m);
bool vui_is_render_thread_on(const LauncherModel* m);
bool vui_has_render_thread_option(const LauncherModel* m);
int vui_renderer_count(const LauncherModel* m);
const char* vui_renderer_name(const LauncherModel* m);
const char* vui_renderer_item_name(const LauncherModel* m, int index);
const char* vui_renderer_note(const LauncherModel* m);
bool vui_has_renderer_choice(const LauncherModel* m);
const char* vui_rewind_buffer_text(const LauncherModel* m);
const char* vui_rewind_interval_text(const LauncherModel* m);
const char* vui_scaling_filter_name(const LauncherModel* m);
int vui_scanline_strength(const LauncherModel* m);
const char* vui_screen_model_name(const LauncherModel* m);
const char* vui_supersampling_text(const LauncherModel* m);
const char* vui_texture_filter_text(const LauncherModel* m);
bool vui_stylus_offered(const LauncherModel* m);
bool vui_stylus_enabled(const LauncherModel* m);
int vui_player_port_count(const LauncherModel* m);
const char* vui_vsync_text(const LauncherModel* m);
const char* vui_window_size_text(const LauncherModel* m);
bool vui_config_player_has_pad(const LauncherModel* m);

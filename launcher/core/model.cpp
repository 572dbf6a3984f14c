// Construction and teardown of the launcher model, and its page switch.
#include "model.h"
#include "launcher/core/netplay_services.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "jobs.h"
#include "launcher/core/discs_set.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "launcher/core/save_media.h"

namespace {

bool in_list(int v, std::initializer_list<int> list) {
    for (int x : list)
        if (x == v) return true;
    return false;
}

bool is_netplay_page(int p) { return p == 3 || p == 7 || p == 8 || p == 9; }

void copy_descriptor(LauncherModel* m, const ConsoleDescriptor* d) {
    m->desc = d;
    m->title = d->title ? d->title : "Unknown Game";
    m->region_text = d->region_text ? d->region_text : "";
    m->system_name = d->system_name;
    m->rom_cfg_path = d->rom_cfg_path;
    m->media_noun = d->media_noun ? d->media_noun : "ROM";
    m->boxart_path = d->boxart_path;
    m->credits_text = d->credits_text;
    m->assist_tools = d->assist_tools != 0;
    m->assist_tools_text = d->assist_tools_text;
    m->cartridge_flag = d->cartridge_flag != 0;
    m->msu1_offered = d->msu1_offered != 0;
    m->msu1_text = d->msu1_text;
    m->battery_save_path = d->battery_save_path;
    m->has_battery_save = d->battery_save_path != nullptr;
    m->password_text_path = d->password_text_path;
    m->password_save_path = d->password_save_path;
    m->game_running = d->game_running != 0;
    m->bios_used = d->bios_used != 0;
    m->netplay_on = d->netplay_enabled && d->netplay;
    m->netplay = d->netplay;
    // The one seam through which a mods table reaches the launcher; the game's
    // entry hands none, so in this program it stays null.
    m->mods = d->mods;
    m->setup_jobs = d->setup_jobs != 0;
    m->rom_patch_option = d->rom_patch_option != 0;
    m->mouse_supported = d->mouse_supported != 0;
    m->motion_supported = d->motion_supported != 0;
    m->scaling_filter_option = d->scaling_filter_option != 0;
    m->frame_blend_option = d->frame_blend_option != 0;
    m->run_ahead_option = d->run_ahead_option != 0;
    m->bindings_in_settings = d->bindings_in_settings != 0;
    m->integer_scale_option = d->integer_scale_option != 0;
    m->hd_texture_option = d->hd_texture_option != 0;
    m->zapper_options = d->zapper_options != 0;
    m->solar_sensor = d->solar_sensor != 0;
    m->identity_row = d->identity_row != 0;
    m->accessory_paks = d->accessory_paks != 0;
    m->sbi_import = d->sbi_import;
    m->bios_check = d->bios_check;
    m->bios_check_simple = d->bios_check_simple;
    m->bios_check_user = d->bios_check_user;
    m->host_persists_media_paths = d->host_persists_media_paths != 0;
    m->bios_name = d->bios_name;

    m->expected_crc32 = d->expected_crc32;
    m->has_expected_crc32 = d->has_expected_crc32 != 0;
    if (d->expected_sha256 && d->expected_sha256_count > 0) {
        m->expected_sha256 = d->expected_sha256;
        m->expected_sha256_count = d->expected_sha256_count;
    }
    if (d->expected_sha1 && d->expected_sha1_count > 0) {
        m->expected_sha1 = d->expected_sha1;
        m->expected_sha1_count = d->expected_sha1_count;
    }
    if (d->known_dumps && d->known_dump_count > 0) {
        m->known_dumps = d->known_dumps;
        m->known_dump_count = d->known_dump_count;
    }
    m->content_notice = d->content_notice;
    if (d->media_patterns && d->media_pattern_count > 0) {
        m->media_patterns = d->media_patterns;
        m->media_pattern_count = d->media_pattern_count;
    }
    m->media_filter_name = d->media_filter_name;
    if (d->bios_patterns && d->bios_pattern_count > 0) {
        m->bios_patterns = d->bios_patterns;
        m->bios_pattern_count = d->bios_pattern_count;
    }
    m->bios_filter_name = d->bios_filter_name;

    m->player_count = d->player_count == 0 ? 2 : vui_clamp_int(d->player_count, 1, 8);
    m->view_size_count = (m->netplay_on && d->view_size_names) ? vui_clamp_int(d->view_size_count, 0, 16) : 0;
    m->default_controller_type = vui_clamp_int(d->default_controller_type, 0, 2);
    m->pak_slot_count = vui_clamp_int(d->pak_slot_count, 0, 4);
    m->shortcut_names = d->shortcut_names;
    m->shortcut_count = vui_clamp_int(d->shortcut_count, 0, 8);
    m->default_shortcut =
        (d->default_shortcut >= 1 && d->default_shortcut <= m->shortcut_count) ? d->default_shortcut - 1 : -1;
    m->fast_forward_min = d->fast_forward_min > 0 ? d->fast_forward_min : 2;
    m->fast_forward_max = d->fast_forward_max > m->fast_forward_min ? d->fast_forward_max : m->fast_forward_min;
    m->aspect_names = d->aspect_names;
    m->aspect_count = d->aspect_names ? d->aspect_count : 0;
    m->aspect_mask = d->aspect_mask;
    m->aspect_lock = d->aspect_lock != 0;
    m->screen_layout_names = d->screen_layout_names;
    m->screen_layout_count = d->screen_layout_names ? d->screen_layout_count : 0;
    m->language_names = d->language_names;
    m->language_count = d->language_names ? d->language_count : 0;
    if (d->audio_device_names && d->audio_device_count > 0) {
        m->audio_device_names = d->audio_device_names;
        m->audio_device_count = d->audio_device_count;
    }
    if (d->texture_filter_names && d->texture_filter_values && d->texture_filter_count > 0) {
        m->texture_filter_names = d->texture_filter_names;
        m->texture_filter_values = d->texture_filter_values;
        m->texture_filter_count = d->texture_filter_count;
    }
    m->affine_smoothing_option = d->affine_smoothing_option != 0;
    m->shader_presets = d->shader_presets != 0;
    m->virtual_stylus = d->virtual_stylus != 0;
    m->hotkeys_flag = d->hotkeys_flag != 0;
    m->quality_preset_detected = d->quality_preset_detected;
}

// The media code reads its own view of the descriptor and the profile.
void fill_media(LauncherModel* m, const ConsoleDescriptor* d) {
    MediaDescriptor& md = m->media_desc;
    std::memset(&md, 0, sizeof md);
    if (d) {
        md.title = m->title;
        md.media_noun = m->media_noun;
        md.region_text = d->region_text;
        md.content_notice = d->content_notice;
        md.has_expected_crc32 = d->has_expected_crc32 != 0;
        md.expected_crc32 = d->expected_crc32;
        md.expected_sha256 = m->expected_sha256;
        md.expected_sha256_count = m->expected_sha256_count;
        md.expected_sha1 = m->expected_sha1;
        md.expected_sha1_count = m->expected_sha1_count;
        md.known_dumps = m->known_dumps;
        md.known_dump_count = m->known_dump_count;
        md.identify_unknown = d->identify_unknown;
        md.identify_unknown_user = d->identify_unknown_user;
        md.content_check = d->content_check;
        md.content_check_user = d->content_check_user;
        md.bios_used = d->bios_used != 0;
        md.bios_name = d->bios_name;
        md.bios_check = d->bios_check;
        md.bios_check_user = d->bios_check_user;
        md.bios_check_simple = d->bios_check_simple;
        md.bios_patterns = m->bios_patterns;
        md.bios_pattern_count = m->bios_pattern_count;
        md.bios_filter_name = d->bios_filter_name;
        md.media_patterns = m->media_patterns;
        md.media_pattern_count = m->media_pattern_count;
        md.media_filter_name = d->media_filter_name;
        md.sbi_import = d->sbi_import;
        md.disc_set = d->disc_set;
        md.disc_set_count = d->disc_set_count;
        md.disc_identity = d->disc_identity;
        md.rom_cfg_path = d->rom_cfg_path;
        md.host_persists_media_paths = d->host_persists_media_paths != 0;
        md.persist_media_paths = d->persist_media_paths;
        md.persist_media_paths_multi = d->persist_media_paths_multi;
        md.persist_media_paths_user = d->persist_media_paths_user;
        md.setup_jobs = d->setup_jobs != 0;
        md.build_required = d->setup_jobs && d->build_required;
        md.msu1_offered = d->msu1_offered != 0;
        md.msu1_patch_path = d->msu1_patch_path;
        md.rom_patch_option = d->rom_patch_option != 0;
        md.battery_save_path = d->battery_save_path;
    }
    vui_media_init(&m->media, &md);
    if (m->profile) {
        m->media.disc_profile = m->profile->disc_media != 0;
        m->media.profile_file_patterns = m->profile->file_patterns;
        m->media.profile_file_pattern_count = m->profile->file_pattern_count;
        m->media.profile_file_description = m->profile->file_description;
    }
    m->media.netplay_on = m->netplay_on;
    m->media.rom_patch_enabled = m->settings.rom_patch_enabled;
    vui_copy_text(m->media.rom_patch_path, sizeof m->media.rom_patch_path, m->settings.rom_patch_path);
    vui_copy_text(m->media.bios_path, sizeof m->media.bios_path, m->settings.bios_path);
    m->media.active_disc = m->settings.active_disc;
}

}  // namespace

void vui_model_init(LauncherModel* m, const LauncherSettings* settings, const ConsoleDescriptor* d,
                    const char* content_path) {
    if (!m) return;
    std::memset(m, 0, sizeof *m);

    if (d) {
        copy_descriptor(m, d);
    } else {
        m->title = "Unknown Game";
        m->region_text = "";
        m->media_noun = "ROM";
        m->player_count = 2;
        m->default_shortcut = -1;
        m->fast_forward_min = m->fast_forward_max = 2;
    }
    if (settings) m->settings = *settings;
    LauncherSettings& s = m->settings;

    if (s.view_size < 0 || s.view_size >= m->view_size_count) s.view_size = 0;
    // The disc slot is kept by the media record (none without a disc set).
    if (!in_list(s.rewind_buffer, {50, 100, 150, 200})) s.rewind_buffer = 50;
    if (!in_list(s.rewind_interval, {1, 4, 8, 12, 15})) s.rewind_interval = 15;

    if (m->rom_patch_option) {
        if (!s.rom_patch_path[0]) s.rom_patch_enabled = 0;
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = 0;
    }
    s.rom_patch_output[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;

    if (s.fast_forward_speed < 1) s.fast_forward_speed = m->fast_forward_min;
    s.fast_forward_speed = vui_clamp_int(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);

    // A row the player unbound (code 0) gets the game's default back.
    if (d && d->shortcut_default_keys && d->shortcut_default_pads) {
        int n = m->shortcut_count;
        for (int i = 0; i < 8; ++i) {
            m->shortcut_default_keys[i] = i < n ? d->shortcut_default_keys[i] : 0;
            m->shortcut_default_pads[i] = i < n ? d->shortcut_default_pads[i] : 0;
        }
        for (int i = 0; i < n; ++i) {
            if (s.shortcut_keys[i] == 0) s.shortcut_keys[i] = m->shortcut_default_keys[i];
            if (s.shortcut_pads[i] == 0) s.shortcut_pads[i] = m->shortcut_default_pads[i];
        }
    } else {
        std::memcpy(m->shortcut_default_keys, s.shortcut_keys, sizeof m->shortcut_default_keys);
        std::memcpy(m->shortcut_default_pads, s.shortcut_pads, sizeof m->shortcut_default_pads);
    }

    if (m->scaling_filter_option) {
        s.linear_filter = s.linear_filter != 0;
        s.sharp_fractional = s.sharp_fractional != 0;
        if (s.linear_filter) s.sharp_fractional = 0;
    }
    if (m->frame_blend_option) s.frame_blend = s.frame_blend != 0;
    if (m->run_ahead_option) s.run_ahead = vui_clamp_int(s.run_ahead, 0, 4);

    std::memset(s.netplay_match, 0, sizeof s.netplay_match);
    vui_copy_text(m->lobby_player_name, sizeof m->lobby_player_name, s.player_name);
    if (s.player_name[0]) std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", s.player_name);

    vui_copy_text(m->host_port_text, sizeof m->host_port_text, "7777");
    vui_copy_text(m->join_port_text, sizeof m->join_port_text, "7777");
    vui_copy_text(m->detected_address, sizeof m->detected_address, "Detecting...");
    vui_copy_text(m->lan_address, sizeof m->lan_address, "127.0.0.1");
    m->input_delay = 6;
    m->prediction = 10;
    m->selected_lobby = -1;

    if (d && d->default_settings) {
        m->defaults = *d->default_settings;
        m->has_defaults = 1;
    }

    if (!m->aspect_lock) s.aspect_lock_on = 0;
    for (int i = 0; i < 2; ++i) s.memcard_enabled[i] = s.memcard_enabled[i] >= 0 ? 1 : 0;

    m->profile = vui_find_console_profile(d);
    if (m->profile && m->profile->max_players > 0 && m->player_count > m->profile->max_players)
        m->player_count = m->profile->max_players;

    if (d && d->controller_types) {
        const ConsoleProfile* p = m->profile;
        for (int i = 0; i < 8; ++i) {
            if (d->controller_type_by_source) {
                if (p && p->controller_type_rows && p->controller_type_count > 0) {
                    bool listed = false;
                    for (int k = 0; k < p->controller_type_count; ++k)
                        listed |= p->controller_type_rows[k].id == s.controller_type[i];
                    if (!listed) s.controller_type[i] = p->controller_type_rows[0].id;
                } else {
                    if (s.controller_type[i] == 0) s.controller_type[i] = 1;
                    if (s.input_source[i] == 1) s.controller_type[i] = 2;
                }
            } else {
                s.controller_type[i] = m->default_controller_type;
            }
        }
    }

    vui_save_media_load_paks(m);  // accessory ports: each pak inspected

    if (m->aspect_count > 0) {
        s.aspect_index = vui_clamp_int(s.aspect_index, 0, m->aspect_count - 1);
    } else if (m->aspect_mask) {
        int a = vui_clamp_int(s.aspect_index, 0, 2);
        while (a > 0 && !(m->aspect_mask & (1 << a))) --a;
        s.aspect_index = a;
    }
    s.screen_layout = m->screen_layout_count > 0 ? vui_clamp_int(s.screen_layout, 0, m->screen_layout_count - 1) : 0;

    if (d && d->window_size_option && !in_list(s.window_width, {960, 1280, 1600, 1920})) s.window_width = 960;
    if (d && d->internal_resolution_option) {
        if (s.supersampling <= 0) s.supersampling = 1;
        if (s.supersampling > 4) s.supersampling = 4;
        if (d->internal_resolution_names && d->internal_resolution_values && d->internal_resolution_count > 0) {
            bool known = false;
            for (int i = 0; i < d->internal_resolution_count; ++i)
                known |= d->internal_resolution_values[i] == s.internal_resolution;
            if (!known) s.internal_resolution = d->internal_resolution_values[0];
        }
    }
    if (d && d->screen_model_option) {
        int count = (m->profile && m->profile->screen_models) ? m->profile->screen_model_count : 4;
        s.screen_model = vui_clamp_int(s.screen_model, 0, count - 1);
    }
    if (d && d->texture_filter_option) {
        if (m->texture_filter_count <= 0) {
            s.texture_filter = s.texture_filter != 0;
        } else {
            bool known = false;
            for (int i = 0; i < m->texture_filter_count; ++i) known |= m->texture_filter_values[i] == s.texture_filter;
            if (!known) s.texture_filter = m->texture_filter_values[0];
        }
    }
    if (d && d->fmv_filter_option && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    if (d && d->renderer_option) {
        if (d->renderer_ids) {
            // The saved name decides: the ids may have been reordered since.
            int pick = 0;
            for (int i = 0; i < d->renderer_count; ++i)
                if (d->renderer_ids[i] && std::strcmp(d->renderer_ids[i], s.renderer_name) == 0) {
                    pick = i;
                    break;
                }
            s.renderer_index = pick;
            vui_refresh_renderer_name(m);
        } else if (d->renderer_names) {
            if (s.renderer_index < 0 || s.renderer_index >= d->renderer_count) {
                int pick = 0;
                for (int i = 0; i < d->renderer_count; ++i)
                    if (d->renderer_names[i] && std::strstr(d->renderer_names[i], "OpenGL")) {
                        pick = i;
                        break;
                    }
                s.renderer_index = pick;
            }
        } else {
            s.renderer_index = s.renderer_index != 0;
        }
    }
    if (d && d->frame_interpolation_option && !in_list(s.presentation_target, {0, 90, 120, 144, 165, 240}))
        s.presentation_target = 0;
    if (d && d->vsync_option && (s.vsync_mode < 1 || s.vsync_mode > 3)) s.vsync_mode = 1;
    if (m->language_count > 0) s.language = vui_clamp_int(s.language, 0, m->language_count - 1);
    if (d && d->deadzone_snap) {
        int dz = s.deadzone[0] < 0 ? 0 : (s.deadzone[0] > 54 ? 50 : s.deadzone[0] / 5 * 5);
        s.deadzone[0] = s.deadzone[1] = dz;
    }
    if (m->mouse_supported) {
        if (s.mouse_sensitivity <= 0.0f) {
            s.input_source[0] = 1;
            s.mouse_player = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_button_action[0] = 0;
            s.mouse_button_action[1] = 2;
            s.mouse_button_action[2] = -1;
        } else {
            s.mouse_sensitivity = s.mouse_sensitivity < 0.01f ? 0.01f : (s.mouse_sensitivity > 0.5f ? 0.5f : s.mouse_sensitivity);
        }
    }
    if (m->motion_supported) {
        if (s.gyro_sensitivity <= 0.0f) s.gyro_sensitivity = 1.0f;
        else s.gyro_sensitivity = s.gyro_sensitivity < 0.25f ? 0.25f : (s.gyro_sensitivity > 4.0f ? 4.0f : s.gyro_sensitivity);
    }
    if (m->profile && m->profile->setting_range_flag) {
        if (s.sega_range_setting == 0) s.sega_range_setting = 8;
        else s.sega_range_setting = vui_clamp_int(s.sega_range_setting, 1, 16);
    }

    // Content: the remembered file when there is one, else the game's own path.
    fill_media(m, d);
    m->media.identity_owner = m;
    m->media.identity_fallback = m->profile ? m->profile->identity_fallback : nullptr;
    vui_restore_active_disc(&m->media);
    {
        char remembered[512] = {0};
        const char* chosen = content_path;
        if (d && vui_find_remembered_content(&m->media_desc, content_path, remembered, sizeof remembered))
            chosen = remembered;
        if (chosen && chosen[0]) vui_select_content_file(&m->media, chosen);
        // A file remembered from an earlier run (often a temporary copy) that
        // is gone: say which one, rather than start with nothing selected
        // and no word why.
        char gone[512] = {0};
        if (d && !(chosen && chosen[0]) && vui_find_gone_remembered_content(&m->media_desc, gone, sizeof gone))
            std::snprintf(m->media.verdict_notice, sizeof m->media.verdict_notice,
                          "The last %s played, %s, is no longer there (moved or deleted). Select it again; "
                          "the launcher remembers the new choice.",
                          m->media.disc_profile ? "disc" : "ROM", gone);
        // A game shipped without its cartridge: the player never had a
        // file that moved, they have yet to point at their own copy.
        vui_ask_for_content(&m->media);
        // Back after a PLAY that did not start the game: say why, on the
        // card, until another file is chosen.
        if (d && d->start_notice && d->start_notice[0])
            std::snprintf(m->media.error_text, sizeof m->media.error_text, "The game did not start: %s",
                          d->start_notice);
    }
    vui_save_media_load(m);  // the password and both memory cards

    m->page = VUI_PAGE_DASHBOARD;
    m->action = VUI_ACTION_NONE;
    m->config_player = 0;
    m->setup_open = 0;
    m->setup_wizard_step = 1;
    m->toolchain_auto_download = 1;
    m->job_progress = -1.0f;

    vui_verify_bios(&m->media);

    vui_setup_model_init(m);

    for (int i = 0; i < 8; ++i) m->pad_instance[i] = -1;
    // With the bindings in the settings record the Zapper switches travel there.
    if (m->zapper_options && m->bindings_in_settings) {
        m->zapper_mouse = s.zapper_mouse >= 0;
        m->zapper_crosshair = s.zapper_crosshair >= 0;
    }
    vui_netplay_model_init(m);
}

void vui_model_finish(LauncherModel* m, LauncherSettings* out) {
    if (!m) return;
    vui_copy_text(m->settings.bios_path, sizeof m->settings.bios_path, m->media.bios_path);
    m->settings.active_disc = m->media.active_disc;
    if (out) *out = m->settings;
    vui_save_rom_cfg(&m->media);
}

void vui_set_page(LauncherModel* m, int page) {
    if (!m || page < 0 || page > 9) return;
    // The netplay pages call the provider every frame: without netplay on
    // and a provider they cannot be drawn, so the page stays where it is.
    if (is_netplay_page(page) && !vui_netplay_provider(m)) return;
    const ConsoleDescriptor* d = m->desc;
    if (m->netplay_on && is_netplay_page(page) && !m->netplay_pages_notified) {
        m->netplay_pages_notified = 1;
        if (d && d->netplay_pages_fn) d->netplay_pages_fn(1, page);
    } else if (page == 0 && m->netplay_pages_notified) {
        m->netplay_pages_notified = 0;
        if (d && d->netplay_pages_fn) d->netplay_pages_fn(0, page);
    }
    if (m->page == 3 && page != 3) m->lobby_connect_started = 0;
    m->page = page;
}

void vui_open_controller_config(LauncherModel* m, int player) {
    if (!m) return;
    m->page = VUI_PAGE_CONTROLLER;
    m->config_player = vui_clamp_int(player, 0, 7);
}

// The settings page: its frame of one or two columns, the row functions
// every card uses, and the DISPLAY card with the graphics preset row and the
// shader selector.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/picker_core.h"
#include "page_helpers.h"
#include "pages.h"
#include "run.h"
#include "shader_scan.h"
#include "widgets.h"

namespace {

using vui_pages::desc_of;
using vui_pages::is_profile;
using vui_pages::tip;
using vui_pages::v4;

void checkbox_row(const char* label, const char* id, bool on, const LauncherTheme* t, void (*toggle)(LauncherModel*),
                  LauncherModel* m) {
    vui_draw_row_label_aligned(label, t, ImGui::GetFrameHeight());
    bool v = on;
    if (ImGui::Checkbox(id, &v)) toggle(m);
}

bool checkbox_direct(const char* label, const char* id, int32_t* field, const LauncherTheme* t, float column) {
    vui_draw_row_label_aligned(label, t, column);
    bool v = *field != 0;
    bool changed = ImGui::Checkbox(id, &v);
    if (changed) *field = v ? 1 : 0;
    return changed;
}

bool button_row(const char* label, const char* id_scope, const char* text, float w, const LauncherTheme* t) {
    vui_draw_row_label_aligned(label, t, w);
    if (id_scope) ImGui::PushID(id_scope);
    bool pressed = ImGui::Button(vui_ui_text(text), ImVec2(w, 30));
    if (id_scope) ImGui::PopID();
    return pressed;
}

// A stored value outside the list shows an empty preview and stays as it
// is: a valid saved value that this list does not offer (a window scale of
// 7 or 8) must not be rewritten by merely opening the page.
int combo_choice(const char* id, const char* const* items, const int* values, int count, int current) {
    const char* preview = "";
    for (int i = 0; i < count; ++i)
        if (values[i] == current) preview = items[i];
    int chosen = -1;
    ImGui::SetNextItemWidth(150);
    if (vui_begin_combo(id, vui_ui_text(preview))) {
        for (int i = 0; i < count; ++i)
            if (ImGui::Selectable(vui_ui_text(items[i]), values[i] == current)) chosen = i;
        ImGui::EndCombo();
    }
    return chosen < 0 ? -1 : values[chosen];
}

void muted_wrapped(const char* text, const LauncherTheme* t) {
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(vui_ui_text(text));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

const char* const kVsyncTipSimple =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run "
    "the game fast.";
const char* const kVsyncTipAdvanced =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
    "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game "
    "fast.";
const char* const kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";

void scaling_or_linear_row(LauncherModel* m, const LauncherTheme* t, float button_w, bool allow_texture) {
    if (m->scaling_filter_option) {
        if (button_row("Scaling filter", "scaling_filter", vui_scaling_filter_name(m), button_w, t))
            vui_cycle_scaling_filter(m);
    } else if (allow_texture && desc_of(m).texture_filter_option) {
        if (button_row("Texture filtering", "texture_filter", vui_texture_filter_text(m), 150, t))
            vui_cycle_texture_filter(m);
    } else {
        checkbox_row("Linear filtering", "##filter", m->settings.linear_filter != 0, t, vui_toggle_linear_filter, m);
    }
}

void screen_layout_row(LauncherModel* m, const LauncherTheme* t, float w) {
    if (m->screen_layout_count <= 0) return;
    if (button_row("Screen layout", "screen_layout", vui_screen_layout_name(m), w, t)) vui_cycle_screen_layout(m);
}

void frame_blend_row(LauncherModel* m, const LauncherTheme* t) {
    if (!m->frame_blend_option) return;
    checkbox_row("Frame blending", "##frame_blend", m->settings.frame_blend != 0, t, vui_toggle_frame_blend, m);
    tip(kFrameBlendTip);
}

void affine_row(LauncherModel* m, const LauncherTheme* t) {
    if (!m->affine_smoothing_option) return;
    checkbox_row("Affine background smoothing", "##affine_filter", m->settings.affine_smoothing != 0, t,
                 vui_toggle_affine_smoothing, m);
}

void render_thread_block(LauncherModel* m, const LauncherTheme* t) {
    if (!vui_has_render_thread_option(m)) return;
    checkbox_direct("Render thread", "##render_thread", &m->settings.render_thread, t, 150);
    tip("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see stutter "
        "or glitches. Applies at next launch.");
    bool on = vui_is_render_thread_on(m);
    ImGui::BeginDisabled(!on);
    checkbox_direct("Present thread", "##present_thread", &m->settings.present_thread, t, 150);
    tip("Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
        "thread. Applies at next launch.",
        true);
    checkbox_direct("Smooth motion", "##frame_generation", &m->settings.smooth_motion, t, 150);
    tip("Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one frame "
        "of delay. Needs Render thread. Applies at next launch.",
        true);
    ImGui::EndDisabled();
}

void hd_textures_simple(LauncherModel* m, const LauncherTheme* t) {
    if (!m->hd_texture_option) return;
    bool on = m->settings.hd_textures != 0;
    if (ImGui::Checkbox(vui_ui_text("HD texture pack"), &on)) vui_toggle_hd_textures(m);
    ImGui::SameLine(0, 14);
    const char* dir = m->settings.hd_texture_dir[0] ? m->settings.hd_texture_dir : "(not set)";
    float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - t->space_s);
    char fitted[192];
    vui_fit_text_left_ellipsis(dir, room, fitted, sizeof fitted);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text(fitted));
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 78));
    ImGui::PushID("hd_pack");
    if (ImGui::Button(vui_ui_text("Browse"), ImVec2(78, 30))) {
        vui_request_folder(&m->media, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
            if (path) vui_set_hd_texture_dir(m, path);
        });
    }
    ImGui::PopID();
}

void hd_textures_advanced(LauncherModel* m, const LauncherTheme* t) {
    if (!m->hd_texture_option) return;
    bool on = m->settings.hd_textures != 0;
    if (ImGui::Checkbox(vui_ui_text("HD textures"), &on)) vui_toggle_hd_textures(m);
    ImGui::SameLine(0, 14);
    std::string dir = m->settings.hd_texture_dir;
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    size_t cut = dir.find_last_of("/\\");
    std::string last = dir.empty() ? std::string("(none selected)") : (cut == std::string::npos ? dir : dir.substr(cut + 1));
    char fitted[192];
    vui_fit_text_left_ellipsis(last.c_str(), ImGui::GetContentRegionAvail().x, fitted, sizeof fitted);
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text(fitted));
    if (m->settings.hd_texture_dir[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        ImGui::SetTooltip("%s", m->settings.hd_texture_dir);
}

void rewind_rows(LauncherModel* m, const LauncherTheme* t) {
    if (!desc_of(m).rewind_option) return;
    checkbox_row("Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0, t, vui_toggle_rewind, m);
    tip("Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine snapshots in "
        "memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees that "
        "immediately.");
    ImGui::BeginDisabled(!m->settings.rewind_enabled);
    if (button_row("Rewind buffer", "rewind_buffer", vui_rewind_buffer_text(m), 150, t)) vui_cycle_rewind_buffer(m);
    tip("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
        "state.\nTakes effect on the next launch.",
        true);
    if (button_row("Rewind interval", "rewind_interval", vui_rewind_interval_text(m), 150, t))
        vui_cycle_rewind_interval(m);
    tip("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
        "sparser.\nTakes effect on the next launch.",
        true);
    ImGui::EndDisabled();
}

void simple_layout(LauncherModel* m, const LauncherTheme* t) {
    vui_draw_window_scale_row(m, t);
    render_thread_block(m, t);
    vui_draw_fullscreen_row(m, t);
    screen_layout_row(m, t, 180);
    vui_draw_aspect_ratio_row(m, t);
    if (m->integer_scale_option)
        checkbox_row("Integer scaling", "##intscale", m->settings.integer_scale != 0, t, vui_toggle_integer_scale, m);
    scaling_or_linear_row(m, t, 180, false);
    affine_row(m, t);
    frame_blend_row(m, t);
    if (m->run_ahead_option) vui_draw_run_ahead_row(m, t);
    if (desc_of(m).vsync_option) {
        checkbox_row("VSync", "##vsync", m->settings.vsync_mode != 2, t, vui_toggle_vsync, m);
        tip(kVsyncTipSimple);
    }
    if (m->shader_presets) vui_draw_shader_selector(m, t, 0);
    hd_textures_simple(m, t);
}

void advanced_layout(LauncherModel* m, const LauncherTheme* t) {
    const ConsoleDescriptor& d = desc_of(m);
    LauncherSettings& s = m->settings;
    if (d.window_size_option) {
        if (button_row("Window size", "window_size", vui_window_size_text(m), 150, t)) vui_cycle_window_size(m);
    } else {
        vui_draw_window_scale_row(m, t);
    }
    if (m->integer_scale_option)
        checkbox_row("Integer scaling", "##intscale", s.integer_scale != 0, t, vui_toggle_integer_scale, m);
    if (vui_has_renderer_choice(m)) {
        vui_draw_row_label_aligned("Renderer", t, 150);
        ImGui::SetNextItemWidth(150);
        if (vui_begin_combo("##renderer", vui_ui_text(vui_renderer_name(m)))) {
            int n = vui_renderer_count(m);
            for (int i = 0; i < n; ++i) {
                const char* name = vui_renderer_item_name(m, i);
                if (!*name) continue;
                ImGui::PushID(i);
                if (ImGui::Selectable(vui_ui_text(name), i == s.renderer_index)) vui_select_renderer(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        tip(vui_renderer_name(m));
        if (*vui_renderer_note(m)) muted_wrapped(vui_renderer_note(m), t);
    }
    if (vui_has_internal_resolution_list(m)) {
        vui_draw_row_label_aligned("Internal resolution", t, 150);
        ImGui::SetNextItemWidth(150);
        if (vui_begin_combo("##internal_resolution", vui_ui_text(vui_internal_resolution_name(m)))) {
            int n = vui_internal_resolution_count(m), cur = vui_internal_resolution_index(m);
            for (int i = 0; i < n; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(vui_ui_text(vui_internal_resolution_item_name(m, i)), i == cur))
                    vui_select_internal_resolution(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        tip("Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\nMatch "
            "display uses your monitor's full resolution.\nApplies when the game starts.\nNetplay: your view only; "
            "other players are unaffected.");
        if (*vui_internal_resolution_note(m)) muted_wrapped(vui_internal_resolution_note(m), t);
    } else if (d.internal_resolution_option) {
        if (button_row("Supersampling", "supersampling", vui_supersampling_text(m), 150, t)) vui_cycle_supersampling(m);
        tip("Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality "
            "via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
    }
    if (d.dynamic_resolution_option && s.renderer_index == 1 && s.internal_resolution != 1) {
        checkbox_direct("Dynamic resolution", "##dynamic_resolution", &s.dynamic_resolution, t, 150);
        tip("Steps down when the game misses frame budgets, then returns to full resolution when there is room.");
        if (s.dynamic_resolution) {
            static const char* const names[] = {"Native", "720p", "1080p", "1440p"};
            static const int values[] = {1, 720, 1080, 1440};
            int shown = s.dynamic_resolution_min;
            if (shown != 1 && shown != 1080 && shown != 1440) shown = 720;
            vui_draw_row_label_aligned("Lowest resolution", t, 150);
            int v = combo_choice("##dynamic_resolution_min", names, values, 4, shown);
            if (v >= 0) s.dynamic_resolution_min = v;
        }
    }
    vui_draw_fullscreen_row(m, t);
    screen_layout_row(m, t, 150);
    vui_draw_aspect_ratio_row(m, t);
    scaling_or_linear_row(m, t, 150, true);
    frame_blend_row(m, t);
    if (d.antialiasing_option) {
        if (button_row("Antialiasing", "antialiasing", vui_antialiasing_name(m), 150, t)) vui_cycle_antialiasing(m);
    }
    if (d.fmv_filter_option) {
        bool hard = d.antialiasing_option && s.antialiasing == 0;
        vui_draw_row_label_aligned("FMV filtering", t, 150);
        ImGui::PushID("fmv_filter");
        ImGui::BeginDisabled(hard);
        if (ImGui::Button(vui_ui_text(hard ? "Nearest" : vui_fmv_filter_name(m)), ImVec2(150, 30)))
            vui_cycle_fmv_filter(m);
        ImGui::EndDisabled();
        if (hard) tip("Antialiasing is off, so video is presented with hard pixels.", true);
        ImGui::PopID();
    }
    affine_row(m, t);
    if (m->shader_presets) vui_draw_shader_selector(m, t, 0);
    if (d.perspective_textures_option) {
        checkbox_row("Perspective textures", "##persptex", s.perspective_textures != 0, t,
                     vui_toggle_perspective_textures, m);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", vui_ui_text("Interpolates textures with perspective, which stops large floors and "
                                                "walls from warping as the camera moves.\n\nApplied only to polygons "
                                                "the runtime can prove came from the 3D pipeline, so 2D art and menus "
                                                "are left alone."));
    }
    if (d.screen_model_option) {
        if (button_row("Screen model", "screen_model", vui_screen_model_name(m), 220, t)) vui_cycle_screen_model(m);
    }
    if (d.scanlines_option) {
        vui_draw_row_label("Scanlines", t, 0);
        bool on = s.scanlines != 0;
        if (ImGui::Checkbox("##scanlines", &on)) vui_toggle_scanlines(m);
        tip("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
            "cleanest when the\nwindow is at least twice the console's line count tall.");
        if (s.scanlines) {
            vui_draw_row_label_aligned("Scanline strength", t, 150);
            ImGui::PushID("scanline_strength");
            int v = vui_scanline_strength(m);
            ImGui::SetNextItemWidth(150);
            if (ImGui::SliderInt("##scanline_strength", &v, 1, 100, "%d%%")) vui_set_scanline_strength(m, v);
            ImGui::PopID();
        }
    }
    if (d.frame_interpolation_option && s.renderer_index != 0) {
        checkbox_row("Frame interpolation", "##fi", s.frame_interpolation != 0, t, vui_toggle_frame_interpolation, m);
        if (s.frame_interpolation) {
            if (button_row("Presentation target", "presentation_target", vui_presentation_target_text(m), 150, t))
                vui_cycle_presentation_target(m);
        }
    }
    if (d.vsync_option) {
        static const char* const names[] = {"Off", "On", "Adaptive"};
        static const int values[] = {2, 1, 3};
        vui_draw_row_label_aligned("VSync", t, 150);
        ImGui::SetNextItemWidth(150);
        if (vui_begin_combo("##vsync_mode", vui_ui_text(vui_vsync_text(m)))) {
            for (int i = 0; i < 3; ++i)
                if (ImGui::Selectable(vui_ui_text(names[i]), s.vsync_mode == values[i])) vui_set_vsync_mode(m, values[i]);
            ImGui::EndCombo();
        }
        tip(kVsyncTipAdvanced);
    }
    if (d.skip_fmv_option) checkbox_row("Skip FMVs", "##skipfmv", s.skip_fmv != 0, t, vui_toggle_skip_fmv, m);
    rewind_rows(m, t);
    if (m->run_ahead_option) vui_draw_run_ahead_row(m, t);
    hd_textures_advanced(m, t);
}

}  // namespace

void vui_draw_row_label(const char* label, const LauncherTheme* t, float x) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text(label));
    if (x > 0) ImGui::SameLine(x);
    else ImGui::SameLine(0, t->space_m);
}

void vui_draw_row_label_aligned(const char* label, const LauncherTheme* t, float w) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text(label));
    ImGui::SameLine(0, 0);
    float x = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(x + std::max(t->space_m, ImGui::GetContentRegionAvail().x - w));
}

bool vui_settings_page_two_columns(float available_width, float gap) {
    float need = ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * gap;
    return (available_width - gap) / 2.0f >= need;
}

bool vui_display_has_advanced_options(const LauncherModel* m) {
    const ConsoleDescriptor& d = desc_of(m);
    return d.window_size_option || vui_has_renderer_choice(m) || d.internal_resolution_option ||
           d.antialiasing_option || d.texture_filter_option || d.fmv_filter_option || d.perspective_textures_option ||
           d.screen_model_option || d.scanlines_option || d.frame_interpolation_option || d.skip_fmv_option ||
           d.rewind_option || d.dynamic_resolution_option;
}

bool vui_display_is_extended(const LauncherModel* m) {
    if (!m) return false;
    const ConsoleDescriptor& d = desc_of(m);
    return vui_display_has_advanced_options(m) || m->aspect_count > 0 || m->aspect_mask != 0 || m->shader_presets ||
           m->scaling_filter_option || m->affine_smoothing_option || m->frame_blend_option || d.vsync_option ||
           m->run_ahead_option || m->screen_layout_count > 0 || m->integer_scale_option || m->hd_texture_option;
}

bool vui_audio_is_extended(const LauncherModel* m) {
    return m && (desc_of(m).hq_audio_option || m->language_count > 0 || m->audio_device_count > 0);
}

void vui_draw_settings_page(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    if (m->sibling16_bridge) {
        ImGui::TextDisabled("%s", vui_ui_text("Changes are saved when you press Play or close the launcher."));
        ImGui::Spacing();
    }
    float gap = t->space_m;
    float W = ImGui::GetContentRegionAvail().x;
    bool two = vui_settings_page_two_columns(W, gap);
    float colw = two ? (W - gap) / 2.0f : W;
    vui_settings_two_columns = two;
    bool disp_ext = vui_display_is_extended(m), audio_ext = vui_audio_is_extended(m);
    const char* const* list = m->profile ? m->profile->settings_cards : nullptr;
    const LauncherPageRow* video = vui_find_dashboard_page(list, "video", m);
    const LauncherPageRow* audio = vui_find_dashboard_page(list, "audio", m);
    const LauncherPageRow* hotkeys = vui_find_dashboard_page(list, "hotkeys", m);
    bool psx = is_profile(m, "psx");
    ImVec2 origin = ImGui::GetCursorScreenPos();
    float left_bottom = origin.y, right_bottom = origin.y, right_x = origin.x;
    const ImVec4 clear(0, 0, 0, 0);

    if (video && video->draw) {
        bool grow = disp_ext || !two;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, clear);
        ImGui::BeginChild("set_l", ImVec2(colw, grow ? 0.0f : 240.0f),
                          grow ? ImGuiChildFlags_AutoResizeY : ImGuiChildFlags_None);
        video->draw(m, t);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        left_bottom = ImGui::GetItemRectMax().y;
        if (audio) {
            if (two) ImGui::SameLine(0, gap);
            else ImGui::SetCursorScreenPos(ImVec2(origin.x, left_bottom + gap));
        }
    }
    if (audio && audio->draw) {
        bool grow = audio_ext || !two;
        right_x = ImGui::GetCursorScreenPos().x;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, clear);
        ImGui::BeginChild("set_r", ImVec2(colw, grow ? 0.0f : 240.0f),
                          grow ? ImGuiChildFlags_AutoResizeY : ImGuiChildFlags_None);
        audio->draw(m, t);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        right_bottom = ImGui::GetItemRectMax().y;
    }
    bool extra = false;
    for (const char* const* k = list; k && *k; ++k) {
        const char* key = *k;
        if (!*key || !std::strcmp(key, "video") || !std::strcmp(key, "audio")) continue;
        bool hot = !std::strcmp(key, "hotkeys");
        if (hot && !psx) continue;
        const LauncherPageRow* row = vui_find_dashboard_page(list, key, m);
        if (!row || !row->draw || !(row->placement == 1 || hot)) continue;
        if (audio) {
            ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
            char id[48];
            std::snprintf(id, sizeof id, "set_r_%s", key);
            ImGui::PushStyleColor(ImGuiCol_ChildBg, clear);
            ImGui::BeginChild(id, ImVec2(colw, 0), ImGuiChildFlags_AutoResizeY);
            row->draw(m, t);
            ImGui::EndChild();
            ImGui::PopStyleColor();
            right_bottom = ImGui::GetItemRectMax().y;
        } else {
            row->draw(m, t);
        }
        extra = true;
    }
    if (extra && audio) ImGui::SetCursorScreenPos(ImVec2(origin.x, std::max(left_bottom, right_bottom) + gap));
    if (hotkeys && hotkeys->draw && !psx) hotkeys->draw(m, t);
}

void vui_page_video_draw(LauncherModel* m, const LauncherTheme* t) {
    bool fixed = vui_settings_two_columns && !vui_display_is_extended(m);
    bool shown = ImGui::BeginChild("disp", ImVec2(0, 0),
                                   ImGuiChildFlags_Border | (fixed ? 0 : ImGuiChildFlags_AutoResizeY),
                                   fixed ? (ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) : 0);
    if (shown) vui_draw_display_section(m, t);
    ImGui::EndChild();
}

void vui_page_audio_draw(LauncherModel* m, const LauncherTheme* t) {
    bool fixed = vui_settings_two_columns && !vui_audio_is_extended(m);
    bool shown = ImGui::BeginChild("audio", ImVec2(0, 0),
                                   ImGuiChildFlags_Border | (fixed ? 0 : ImGuiChildFlags_AutoResizeY),
                                   fixed ? (ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) : 0);
    if (shown) vui_draw_audio_section(m, t);
    ImGui::EndChild();
}

void vui_draw_display_section(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    vui_draw_spaced_heading(vui_ui_text("DISPLAY"));
    vui_draw_graphics_preset(m, t);
    if (vui_display_has_advanced_options(m)) advanced_layout(m, t);
    else simple_layout(m, t);
}

void vui_draw_window_scale_row(LauncherModel* m, const LauncherTheme* t) {
    static const char* const names[] = {"1x", "2x", "3x", "4x", "5x", "6x"};
    static const int values[] = {1, 2, 3, 4, 5, 6};
    vui_draw_row_label_aligned("Window scale", t, 150);
    int cur = m->settings.window_scale <= 0 ? 1 : m->settings.window_scale;
    int v = combo_choice("##window_scale", names, values, 6, cur);
    if (v > 0) vui_set_window_scale(m, v);
}

void vui_draw_fullscreen_row(LauncherModel* m, const LauncherTheme* t) {
    static const char* const names[] = {"Off", "Borderless", "Exclusive"};
    static const int values[] = {0, 1, 2};
    vui_draw_row_label_aligned("Fullscreen", t, 150);
    int v = combo_choice("##fullscreen", names, values, 3, m->settings.fullscreen_mode);
    if (v >= 0) vui_set_fullscreen_mode(m, v);
}

void vui_draw_run_ahead_row(LauncherModel* m, const LauncherTheme* t) {
    static const char* const names[] = {"Off", "1 frame", "2 frames", "3 frames", "4 frames"};
    static const int values[] = {0, 1, 2, 3, 4};
    vui_draw_row_label_aligned("Run-ahead", t, 150);
    int v = combo_choice("##run_ahead", names, values, 5, m->settings.run_ahead);
    if (v >= 0) vui_set_run_ahead(m, v);
    tip("Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
        "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
        "netplay,\nwhere a peer's input cannot be predicted.");
}

void vui_draw_aspect_ratio_row(LauncherModel* m, const LauncherTheme* t) {
    if (!(m->aspect_count > 0 || m->aspect_mask != 0)) return;
    const ConsoleDescriptor& d = desc_of(m);
    const char* label = (d.aspect_note && *d.aspect_note) ? d.aspect_note : "Aspect ratio";
    float w = 180;
    if (d.aspect_experimental) w += 8 + ImGui::CalcTextSize("EXPERIMENTAL").x;
    vui_draw_row_label_aligned(label, t, w);
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(vui_ui_text(vui_aspect_ratio_name(m)), ImVec2(180, 30))) vui_cycle_aspect_ratio(m);
    if (d.aspect_experimental) {
        ImGui::SameLine(0, 8);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(t->warn), "%s", vui_ui_text("EXPERIMENTAL"));
    }
    ImGui::PopID();
    if (d.aspect_note2 && *d.aspect_note2) tip(d.aspect_note2);
}

int vui_graphics_preset_entries(const LauncherModel* m, int out[4]) {
    int n = 0;
    if (!vui_has_quality_presets(m)) return 0;
    for (int p = 1; p <= 4; ++p)
        if (m->desc->quality_preset_mask & (1 << (p - 1))) out[n++] = p;
    return n;
}

void vui_draw_graphics_preset(LauncherModel* m, const LauncherTheme* t) {
    if (!vui_has_quality_presets(m)) return;
    vui_check_quality_preset_custom(m);
    const ConsoleDescriptor& d = *m->desc;
    int cur = m->settings.quality_preset;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text("Graphics preset"));
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max(t->space_m, ImGui::GetContentRegionAvail().x - (110 + t->space_s + 92)));
    ImGui::SetNextItemWidth(110);
    const char* preview = cur == 0 ? "Detected" : vui_quality_preset_name(cur);
    if (vui_begin_combo("##quality_preset", vui_ui_text(preview))) {
        int entries[4];
        int n = vui_graphics_preset_entries(m, entries);
        for (int i = 0; i < n; ++i) {
            int p = entries[i];
            char label[64];
            if (p == m->quality_preset_detected)
                std::snprintf(label, sizeof label, "%s (%s)", vui_quality_preset_name(p), "detected");
            else
                std::snprintf(label, sizeof label, "%s", vui_quality_preset_name(p));
            ImGui::PushID(p);
            if (ImGui::Selectable(vui_ui_text(label), cur == p)) vui_apply_quality_preset(m, p);
            ImGui::PopID();
        }
        if (cur == 5) {
            ImGui::BeginDisabled();
            ImGui::Selectable(vui_ui_text("Custom"), true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    tip("Sets every graphics option below for your hardware.\nChange any of them and the preset becomes Custom;\nyour "
        "choices are then kept until you pick a preset again.\nDynamic resolution still steps down if a frame runs "
        "late.");
    ImGui::SameLine(0, t->space_s);
    ImGui::BeginDisabled(!d.quality_preset_detect);
    if (ImGui::Button(vui_ui_text("Re-detect"), ImVec2(92, 0))) vui_redetect_quality_preset(m);
    ImGui::EndDisabled();
    tip("Detect this computer again and apply the preset it suits.", true);
    if (d.quality_preset_summary && *d.quality_preset_summary) {
        char line[320];
        int det = m->quality_preset_detected;
        if (det >= 1 && det <= 4)
            std::snprintf(line, sizeof line, "%s %s: %s", "Detected", vui_quality_preset_name(det),
                          d.quality_preset_summary);
        else
            std::snprintf(line, sizeof line, "%s", d.quality_preset_summary);
        muted_wrapped(line, t);
        int base = m->settings.quality_preset_base;
        if (m->settings.quality_preset == 5 && base >= 1 && base <= 4) {
            std::snprintf(line, sizeof line, "%s %s", "Custom, based on", vui_quality_preset_name(base));
            muted_wrapped(line, t);
        }
    }
}

void vui_draw_shader_selector(LauncherModel* m, const LauncherTheme* t, float x) {
    if (!m || !m->shader_presets) return;
    vui_draw_row_label("Shader", t, x);
    float w = std::max(120.0f, ImGui::GetContentRegionAvail().x - 78 - 72 - 64 - 3 * t->space_s);
    // The folder is read when the page opens and when the combo opens, not
    // on every frame: a large shader tree would stall each frame otherwise.
    static int scanned_frame = -2;
    int frame = ImGui::GetFrameCount();
    if (scanned_frame != frame - 1 && scanned_frame != frame) vui_scan_shader_presets();
    scanned_frame = frame;
    const char* sel = m->settings.shader_preset;
    std::string preview = sel[0] ? "Custom" : "None";
    for (const ShaderPresetEntry& e : vui_shader_presets)
        if (vui_shader_path_matches(e.path.c_str(), sel)) {
            preview = e.name;
            break;
        }
    ImGui::SetNextItemWidth(w);
    bool open = vui_begin_combo("##shader_preset", vui_ui_text(preview.c_str()));
    if (!open && sel[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("%s", sel);
    if (open) {
        if (ImGui::IsWindowAppearing()) vui_scan_shader_presets();
        if (ImGui::Selectable(vui_ui_text("None"), !sel[0])) vui_clear_shader_preset(m);
        bool matched = false;
        for (size_t i = 0; i < vui_shader_presets.size(); ++i) {
            const ShaderPresetEntry& e = vui_shader_presets[i];
            bool is = vui_shader_path_matches(e.path.c_str(), sel);
            matched |= is;
            ImGui::PushID(int(i));
            if (ImGui::Selectable(vui_ui_text(e.name.c_str()), is)) {
                std::string stored = vui_shader_stored_path(e.path.c_str(), m->sibling16_bridge != 0);
                vui_set_shader_preset(m, stored.c_str());
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.path.c_str());
            ImGui::PopID();
        }
        if (sel[0] && !matched) {
            ImGui::BeginDisabled();
            ImGui::Selectable(vui_ui_text("Custom"), true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine(0, t->space_s);
    ImGui::PushID("shader");
    if (ImGui::Button(vui_ui_text("Browse"), ImVec2(78, 30))) {
        vui_request_open_file(&m->media, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                              [m](const char* path) {
                                  if (path) vui_set_shader_preset(m, path);
                              });
    }
    ImGui::SameLine(0, t->space_s);
    if (ImGui::Button(vui_ui_text("Folder"), ImVec2(72, 30))) vui_open_folder_in_shell(vui_shader_folder().c_str());
    tip("Open assets/shaders to add presets.");
    ImGui::SameLine(0, t->space_s);
    ImGui::BeginDisabled(!sel[0]);
    if (ImGui::Button(vui_ui_text("Clear"), ImVec2(64, 30))) vui_clear_shader_preset(m);
    ImGui::EndDisabled();
    ImGui::PopID();
}

// run_window, the back-end loop and the launcher frame.
#include "run.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boot_timing.h"
#include "dbg_script.h"
#include "emoji.h"
#include "launcher/core/save_media.h"
#include "file_browser.h"
#include "frame_input.h"
#include "frame_pacing.h"
#include "imgui_compat.h"
#include "launcher/core/paths_files.h"
#include "launcher/core/picker_core.h"
#include "jobs.h"
#include "mods_job.h"
#include "note.h"
#include "wizard.h"
#include "logic_calls.h"
#include "platform/platform.h"
#include "pages.h"
#include "launcher/pages/controller_pages.h"
#include "mods_page.h"
#include "widgets.h"
#include "ui_probe.h"
#include "sibling16_bridge.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/device_profiles.h"
#include "launcher/input/pad_registry.h"
#include "launcher/core/netplay_handoff.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_services.h"
#include "launcher/pages/netplay_pages.h"

#include <imgui_impl_opengl3_loader.h>

namespace {
LauncherTextures g_textures;
}

const LauncherTextures* vui_textures() { return &g_textures; }

void vui_set_embedded(bool embedded) { vui_set_quit_sdl_on_close(!embedded); }

namespace {
void (*g_ui_text_observer)(const char*) = nullptr;
}

void vui_set_ui_text_observer(void (*fn)(const char*)) { g_ui_text_observer = fn; }

const char* vui_ui_text(const char* text) {
    const char* shown = text ? text : "";
    if (g_ui_text_observer) g_ui_text_observer(shown);
    return shown;
}

uint32_t vui_close_event_type() {
    static uint32_t type = 0;
    if (type == 0) {
        Uint32 t = SDL_RegisterEvents(1);
        if (t != (Uint32)-1) type = t;
    }
    return type;
}

int vui_parse_window_dimension(const char* text) {
    if (!text) return 0;
    const char* p = text;
    if (*p < '0' || *p > '9') return 0;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 100000) return 0;
        ++p;
    }
    for (; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return 0;
    return (v >= 200 && v <= 16384) ? int(v) : 0;
}

bool vui_window_ini_path(const char* config_path, char* out, int size) {
    if (!config_path || !*config_path || !out || size <= 0) return false;
    const char* a = std::strrchr(config_path, '/');
    const char* b = std::strrchr(config_path, '\\');
    const char* sep = a > b ? a : b;
    size_t folder = sep ? size_t(sep - config_path + 1) : 0;
    const char* name = "launcher-window.ini";
    if (folder + std::strlen(name) > 1023 || folder + std::strlen(name) + 1 > size_t(size)) return false;
    std::memcpy(out, config_path, folder);
    std::strcpy(out + folder, name);
    return true;
}

bool vui_read_window_ini(const char* path, int* width, int* height) {
    int w = 0, h = 0;
    FILE* f = path ? plat_open_read_capped(path, 1u << 20, nullptr, nullptr, 0) : nullptr;
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "logical_width=", 14) == 0) w = vui_parse_window_dimension(line + 14);
            else if (std::strncmp(line, "logical_height=", 15) == 0) h = vui_parse_window_dimension(line + 15);
        }
        std::fclose(f);
    }
    if (width) *width = w;
    if (height) *height = h;
    return w > 0 && h > 0;
}

bool vui_write_window_ini(const char* path, int width, int height) {
    if (!path || width < 200 || width > 16384 || height < 200 || height > 16384) return false;
    if (vui_no_save()) return true;
    char text[128];
    int n = std::snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                          width, height);
    // Through the atomic writer: a crash never leaves half a file behind.
    return n > 0 && size_t(n) < sizeof text && plat_write_file_atomic(path, text, size_t(n), nullptr, 0);
}

int run_window(const char* title, LauncherSettings* settings, const ConsoleDescriptor* d, const char* content_path,
               char* result_path, int result_size) {
    vui_set_no_save(d && d->no_save);
    // The desktop chooser helper is looked up once per process, before
    // anything can ask for a file.
    static bool picker_ready = false;
    if (!picker_ready) {
        picker_ready = true;
        vui_picker_init_from_environment();
    }
    if (vui_picker_selftest()) return 2;
    // A match negotiated by another program is answered before any window:
    // accepted, it goes straight to play; refused, the run fails (the reason
    // is on standard error and in the status file).
    int handoff_action = 1;
    if (vui_netplay_launch_handoff(settings, d, content_path, result_path, result_size > 0 ? size_t(result_size) : 0,
                                   &handoff_action))
        return handoff_action == 0 ? 0 : 2;
    vui_boot_mark("vui:run_window:enter");
    int lw = 1100, lh = 880;
    char ini[1024];
    bool have_ini = vui_window_ini_path(d ? d->config_path : nullptr, ini, sizeof ini);
    int rw = 0, rh = 0;
    if (have_ini && vui_read_window_ini(ini, &rw, &rh)) {
        lw = rw;
        lh = rh;
    }
    LauncherWindow win;
    if (!vui_window_open(&win, title ? title : "Launcher", lw, lh)) return 2;
    vui_window_set_icon(&win, d ? d->window_icon : nullptr);

    // The model is large; it lives for exactly this call.
    LauncherModel* m = static_cast<LauncherModel*>(std::calloc(1, sizeof(LauncherModel)));
    if (!m) {
        vui_window_close(&win);
        return 2;
    }
    if (settings && d && !d->game_running) vui_snes_settings_import(settings, d);
    vui_model_init(m, settings, d, content_path);
    m->sibling16_bridge = vui_is_sibling16(d);
    vui_bindings_load_for_console(m, d ? d->config_path : nullptr, d ? d->keybinds_path : nullptr);
    // What the 16-bit bridge compares against when the launcher closes.
    LauncherSettings* snapshot = static_cast<LauncherSettings*>(std::malloc(sizeof(LauncherSettings)));
    if (snapshot) *snapshot = m->settings;
    vui_boot_mark("vui:model+binds_ready");
    LauncherTheme theme;
    vui_launcher_theme_for_console(&theme, d ? d->console_id : nullptr);

    int action = vui_run_launcher_backend(&win, m, &theme);
    // The devices the players leave with are remembered for the game.
    if (action == VUI_ACTION_PLAY || action == VUI_ACTION_RESTART)
        vui_psx_save_pads(m, vui_launcher_pads, vui_launcher_pad_count);
    // A worker still running (the loop can end through a script or a page
    // while a job runs) finishes before its model goes away.
    vui_job_wait(m);

    if (have_ini) vui_write_window_ini(ini, win.logical_width, win.logical_height);
    vui_window_close(&win);
    vui_boot_mark("vui:platform_closed");
    vui_model_finish(m, settings);
    if (snapshot) vui_snes_settings_export(&m->settings, snapshot, d);
    std::free(snapshot);

    int result;
    if (action != VUI_ACTION_PLAY && action != VUI_ACTION_RESTART) {
        if (settings) std::memset(settings->netplay_match, 0, sizeof settings->netplay_match);
        result = 1;
    } else {
        if (result_path && result_size > 0) {
            const char* eff = vui_logic_effective_content_path(m);
            const char* chosen = (eff && *eff) ? eff : (content_path ? content_path : "");
            vui_copy_text(result_path, result_size, chosen);
        }
        result = action == VUI_ACTION_RESTART ? 3 : 0;
    }
    std::free(m);
    return result;
}

namespace {

void load_textures(const LauncherModel* m) {
    g_textures = LauncherTextures{};
    const ConsoleProfile* p = m ? m->profile : nullptr;
    std::string box = vui_asset_path((m && m->boxart_path) ? m->boxart_path : "assets/img/boxart.tga");
    g_textures.boxart = vui_texture_load(box.c_str());
    std::string pad = vui_asset_path((std::string("assets/img/") + ((p && p->pad_picture) ? p->pad_picture : "pad.tga")).c_str());
    unsigned char header[18] = {0};
    if (FILE* f = std::fopen(pad.c_str(), "rb")) {
        if (std::fread(header, 1, 18, f) != 18) header[16] = 0;
        std::fclose(f);
    }
    g_textures.pad = header[16] == 32 ? vui_texture_load(pad.c_str()) : vui_texture_load_keyed(pad.c_str(), 24);
    if (p && p->pad_picture_analog)
        g_textures.pad_analog = vui_texture_load(vui_asset_path((std::string("assets/img/") + p->pad_picture_analog).c_str()).c_str());
    if (p && p->pad_picture_digital)
        g_textures.pad_digital = vui_texture_load(vui_asset_path((std::string("assets/img/") + p->pad_picture_digital).c_str()).c_str());
    const char* brand = (p && p->brand_picture) ? p->brand_picture : "brand_mark.tga";
    g_textures.brand_is_default = !(p && p->brand_picture);
    if (*brand) g_textures.brand = vui_texture_load(vui_asset_path((std::string("assets/img/") + brand).c_str()).c_str());
    if (p && p->wordmark_picture)
        g_textures.wordmark = vui_texture_load(vui_asset_path((std::string("assets/img/") + p->wordmark_picture).c_str()).c_str());
    g_textures.verdict_ok = vui_texture_load(vui_asset_path("assets/img/verdict_ok.tga").c_str());
    g_textures.verdict_warn = vui_texture_load(vui_asset_path("assets/img/verdict_warn.tga").c_str());
    g_textures.verdict_bad = vui_texture_load(vui_asset_path("assets/img/verdict_bad.tga").c_str());
    g_textures.verdict_none = vui_texture_load(vui_asset_path("assets/img/verdict_none.tga").c_str());
    g_textures.memcard = vui_texture_load(vui_asset_path("assets/img/memcard.tga").c_str());
    if (vui_pak_slot_count(m) > 0) {
        static const char* const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                              "cart_green.tga"};
        for (int i = 0; i < 5; ++i)
            g_textures.cart[i] = vui_texture_load(vui_asset_path((std::string("assets/img/") + kCarts[i]).c_str()).c_str());
        g_textures.tpak = vui_texture_load(vui_asset_path("assets/img/tpak_empty.tga").c_str());
    }
    std::string flags = vui_asset_path("assets/img/flags.png");
    if (!vui_flag_sheet_load(flags.c_str()))
        vui_note("[vui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider");
}

void release_textures() {
    LauncherTexture* all[] = {&g_textures.boxart, &g_textures.pad, &g_textures.pad_analog, &g_textures.pad_digital,
                              &g_textures.brand, &g_textures.wordmark, &g_textures.verdict_ok,
                              &g_textures.verdict_warn, &g_textures.verdict_bad, &g_textures.verdict_none,
                              &g_textures.memcard};
    for (LauncherTexture* t : all) vui_texture_release(t);
    for (LauncherTexture& t : g_textures.cart) vui_texture_release(&t);
    vui_texture_release(&g_textures.tpak);
}

// The launcher's fonts. The first picture is drawn with the base font and
// the symbols alone; the complete set (the Japanese font, the outline emoji
// font and the colour emoji: more than half of the start-up's CPU time) is
// built on the pass after it, so that the window does not wait for glyphs
// it seldom shows. Once built, the picture is the one a single complete
// build gave.
struct LauncherFonts {
    std::string base, cjk, symbols, emoji;
    float scale = -1.0f;    // the scale the fonts were last built for
    bool complete = false;  // the complete set is in the atlas
};

void fonts_refresh(LauncherFonts* f, const LauncherWindow* w, const LauncherTheme* t, bool first_shown) {
    bool complete_now = first_shown && !f->complete;
    // New emoji glyphs are only wanted in the complete atlas (before it they
    // are withheld).
    if (w->dpi_scale == f->scale && !complete_now && !(f->complete && vui_emoji_atlas_dirty())) return;
    bool first = f->scale < 0.0f;
    f->scale = w->dpi_scale;
    if (!first_shown) {
        vui_build_first_fonts_and_style(t, f->scale, f->base.c_str(), f->symbols.c_str());
    } else {
        // Looked up here: fontconfig's start costs time the first picture
        // need not wait for.
        if (complete_now)
            f->emoji = vui_outline_emoji_font_path(vui_asset_path("assets/fonts/OpenMoji-black-glyf.ttf").c_str());
        vui_build_fonts_and_style(t, f->scale, f->base.c_str(), f->cjk.c_str(), f->symbols.c_str(),
                                  f->emoji.c_str());
    }
    if (first) vui_boot_mark("vui:fonts_built");
    if (complete_now) {
        f->complete = true;
        vui_boot_mark("vui:fonts_complete");
    }
}

}  // namespace

int vui_run_launcher_backend(LauncherWindow* w, LauncherModel* m, const LauncherTheme* t) {
    if (!w || !w->sdl_window || !m || !t) return VUI_ACTION_QUIT;
    // The mod commit job lives exactly as long as this loop.
    ModJob mod_job;
    vui_mod_loop_begin(&mod_job);
    vui_boot_mark("vui:backend_run:begin");
    vui_set_current_theme(t);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    const char* nav_always_env = std::getenv("QEL_NAV_ALWAYS");
    bool nav_always = nav_always_env && nav_always_env[0] == '1';
    bool pad_pressed = false;
    ImGui_ImplSDL2_InitForOpenGL(w->sdl_window, w->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    vui_boot_mark("vui:imgui_gl_ready");
    load_textures(m);
    vui_boot_mark("vui:textures_loaded");
    LauncherFonts fonts;
    fonts.base = vui_asset_path("assets/fonts/LatoLatin-Regular.ttf");
    fonts.cjk = vui_asset_path("assets/fonts/NotoSansJP-Subset.ttf");
    fonts.symbols = vui_asset_path("assets/fonts/NotoSansSymbols2-Regular.ttf");
    vui_dbg_script_load();
    // Loaded in every build: the list is the user's, whether or not this
    // game offers network play.
    vui_moderation_load(vui_asset_path("").c_str());
    const char* smoke = std::getenv("QEL_SMOKE_FRAMES");
    long frame_limit = smoke ? std::strtol(smoke, nullptr, 10) : 0;
    long frames = 0;
    bool close_requested = false;
    bool first_swap = false;
    bool laid_out = false;
    uint32_t close_type = vui_close_event_type();
    // The first frames lay the pages out: draw them at the frame rate.
    VuiPacing pacing{};
    vui_pacing_note_input(&pacing, SDL_GetTicks64(), true);

    for (;;) {
        // A close while a job runs waits for it: the progress modal says so
        // and the loop keeps collecting the job.
        if (close_requested && m->media.job_running) m->close_after_job = 1;
        // A finished commit is collected before anything else of the pass.
        vui_mod_loop_collect(m, &mod_job, &close_requested);
        vui_mod_loop_note_close(&mod_job, close_requested);
        if (!mod_job.busy && (m->action != VUI_ACTION_NONE || (close_requested && !m->media.job_running))) break;
        if (frame_limit > 0 && ++frames > frame_limit && !close_requested) {
            close_requested = true;
            continue;
        }
        SDL_Event ev;
        bool animating = m->job_running || mod_job.busy || io.WantTextInput || ImGui::IsAnyItemActive() ||
                         ImGui::IsMouseDown(ImGuiMouseButton_Left);
        bool scripted = frame_limit > 0 || vui_dbg_script_active();
        bool have = SDL_WaitEventTimeout(&ev, vui_pacing_wait_ms(&pacing, SDL_GetTicks64(), scripted, animating)) != 0;
        vui_pacing_note_input(&pacing, SDL_GetTicks64(), have);
        while (have) {
            if (w->coord_scale != 1.0f && w->coord_scale > 0.0f) {
                float k = w->coord_scale;
                if (ev.type == SDL_MOUSEMOTION) {
                    ev.motion.x = int(ev.motion.x / k);
                    ev.motion.y = int(ev.motion.y / k);
                    ev.motion.xrel = int(ev.motion.xrel / k);
                    ev.motion.yrel = int(ev.motion.yrel / k);
                } else if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
                    ev.button.x = int(ev.button.x / k);
                    ev.button.y = int(ev.button.y / k);
                }
            }
            if (ev.type == SDL_QUIT || (close_type != 0 && ev.type == close_type)) {
                close_requested = true;
            } else if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE &&
                       ev.window.windowID == SDL_GetWindowID(w->sdl_window)) {
                close_requested = true;
            } else if (mod_job.busy) {
                // While a commit runs only the waiting window sees events.
                ImGui_ImplSDL2_ProcessEvent(&ev);
            } else if (!vui_capture_binding_event(m, &ev)) {
                if (ev.type == SDL_JOYBUTTONDOWN || ev.type == SDL_CONTROLLERBUTTONDOWN) pad_pressed = true;
                ImGui_ImplSDL2_ProcessEvent(&ev);
            }
            have = SDL_PollEvent(&ev) != 0;
        }
        vui_mod_loop_note_close(&mod_job, close_requested);
        vui_window_refresh_metrics(w);
        fonts_refresh(&fonts, w, t, first_swap);
        if (!mod_job.busy) {
            vui_launcher_pad_count = vui_launcher_pads_refresh(vui_launcher_pads, 8, m->motion_supported);
            vui_psx_sync_pads(m, vui_launcher_pads, vui_launcher_pad_count);
            vui_snes_sync_pads(m, vui_launcher_pads, vui_launcher_pad_count);
            vui_capture_poll(m);
        }
        ImGui_ImplOpenGL3_NewFrame();
        // A pad press meant for a capture must not move the UI's focus.
        if (vui_gamepad_nav_enabled({pad_pressed, mod_job.busy != 0, m->media.job_running != 0, vui_capture_armed(m),
                                     vui_auto_map_step}))
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL2_NewFrame();
        if (w->coord_scale != 1.0f && w->logical_width > 0 && w->logical_height > 0) {
            Uint32 flags = SDL_GetWindowFlags(w->sdl_window);
            bool minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
            io.DisplaySize = minimised ? ImVec2(0, 0) : ImVec2(float(w->logical_width), float(w->logical_height));
            io.DisplayFramebufferScale = ImVec2(w->dpi_scale, w->dpi_scale);
            // The platform back end's focused-window fallback reports the
            // pointer in window pixels; this later event wins.
            int gx = 0, gy = 0, wx = 0, wy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            SDL_GetWindowPosition(w->sdl_window, &wx, &wy);
            float mx = 0.0f, my = 0.0f;
            if (vui_focused_mouse_position(SDL_GetCurrentVideoDriver(), SDL_GetKeyboardFocus() == w->sdl_window,
                                           w->coord_scale, gx, gy, wx, wy, &mx, &my))
                io.AddMousePosEvent(mx, my);
        }
        ImGui::NewFrame();
        if (nav_always) vui_compat_keep_nav_cursor_visible();
        if (mod_job.busy) {
            ImGuiViewport* vp = ImGui::GetMainViewport();
            vui_draw_launcher_background(vp->Pos, vp->Size);
            vui_draw_mod_wait_window(&mod_job, t);
        } else {
            vui_draw_launcher_frame(m, t, w->logical_width, w->logical_height);
        }
        ImGui::Render();
        // The first pass lays the pages out and is not shown: a child window
        // that takes its contents' height is measured in that pass and drawn
        // from the next one on, and the window may still be taking the size
        // it was just given. Shown, it was a picture of cards drawn empty and
        // cut off at the old size. The next pass draws the first picture at
        // once: left to the event wait, it came only with the idle heartbeat
        // or the first input whenever the start-up outlasted the lively span
        // set before it.
        if (!laid_out) {
            laid_out = true;
            vui_pacing_owe_frame(&pacing);
            continue;
        }
        bool ui_idle = !ImGui::IsAnyItemActive() &&
                       !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        vui_mod_loop_background_prepare(m, &mod_job, close_requested, ui_idle);
        vui_mod_loop_start_thread(&mod_job, close_requested);
        glViewport(0, 0, w->drawable_width, w->drawable_height);
        glClearColor(t->bg[0], t->bg[1], t->bg[2], t->bg[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // A script acts on the launcher as it stays: its pictures and clicks
        // wait for the complete fonts.
        if (fonts.complete && vui_dbg_script_step(w, m) && m->action == VUI_ACTION_NONE) {
            // A script that ends while a commit runs closes after it.
            if (mod_job.busy) close_requested = true;
            else m->action = VUI_ACTION_QUIT;
        }
        // The window appears with its first picture drawn and only waiting
        // for the swap.
        vui_window_reveal(w);
        vui_window_swap(w);
        if (!first_swap) {
            first_swap = true;
            vui_boot_mark("vui:first_swap");
            // The frames right after the first picture show the layout
            // settling, however long the start-up took.
            vui_pacing_note_input(&pacing, SDL_GetTicks64(), true);
        }
    }

    vui_boot_mark("vui:action_requested");
    vui_launcher_pads_close();
    vui_boot_mark("vui:input_closed");
    release_textures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    vui_set_current_theme(nullptr);
    vui_boot_mark("vui:backend_closed");
    if (m->close_after_job) m->action = VUI_ACTION_NONE;  // the close wins over what the job asked for
    vui_mod_loop_resume_on_close(m);
    if (m->action == VUI_ACTION_NONE) m->action = VUI_ACTION_QUIT;
    vui_mod_loop_end(&mod_job);
    return m->action;
}

namespace {

// Escape cancels the dialog that has the focus, as it does the UI library's
// own popups.
bool escape_pressed() {
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ImGui::IsKeyPressed(ImGuiKey_Escape, false);
}

void draw_modal_skip_launcher(LauncherModel* m) {
    if (m->skip_launcher_confirm && !ImGui::IsPopupOpen("Skip the launcher on boot?"))
        ImGui::OpenPopup("Skip the launcher on boot?");
    ImVec2 c = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(c, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Skip the launcher on boot?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(vui_ui_text(
            "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
            "\"SkipLauncher = 0\" in config.ini to bring it back."));
        ImGui::Separator();
        if (ImGui::Button(vui_ui_text("Cancel"), ImVec2(120, 0)) || escape_pressed()) {
            m->skip_launcher_confirm = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button(vui_ui_text("Skip on Boot"), ImVec2(140, 0))) {
            vui_confirm_skip_launcher(m);
            ImGui::CloseCurrentPopup();
        }
        if (!m->skip_launcher_confirm) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void draw_modal_restore_defaults(LauncherModel* m) {
    if (m->restore_defaults_confirm && !ImGui::IsPopupOpen("Restore default settings?"))
        ImGui::OpenPopup("Restore default settings?");
    ImVec2 c = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(c, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Restore default settings?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(vui_ui_text("This resets display, audio, controller, and launcher choices. Your "
                                           "selected ROM, SRAM, and save states are not changed."));
        ImGui::Separator();
        if (ImGui::Button(vui_ui_text("Cancel"), ImVec2(120, 0)) || escape_pressed()) {
            m->restore_defaults_confirm = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button(vui_ui_text("Restore Defaults"), ImVec2(150, 0))) {
            vui_restore_defaults(m);
            ImGui::CloseCurrentPopup();
        }
        if (!m->restore_defaults_confirm) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

}  // namespace

void vui_draw_launcher_frame(LauncherModel* m, const LauncherTheme* t, int lw, int lh) {
    if (!m || !t) return;
    ImGuiViewport* vp = ImGui::GetMainViewport();
    vui_draw_launcher_background(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // The body scrolls by itself; the frame around it never does (the one
    // item spacing between body and footer would otherwise give the whole
    // window a scrollbar for the footer's empty lower edge).
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    (void)lw;
    (void)lh;
    vui_netplay_route_room(m);
    const LauncherTextures* tx = vui_textures();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float fs = ImGui::GetFontSize();
    float title_size = 1.55f * fs;
    ImVec2 top = ImGui::GetCursorScreenPos();

    // Top bar: brand, title, system name.
    if (tx->brand.gl_name && tx->brand.height > 0) {
        float bw = tx->brand_is_default ? 44.0f : 130.0f, bh = tx->brand_is_default ? 33.0f : 32.0f;
        float k = std::min(bw / float(tx->brand.width), bh / float(tx->brand.height));
        float w = float(tx->brand.width) * k, h = float(tx->brand.height) * k;
        ImVec2 p(top.x, top.y + (title_size - h) * 0.5f);
        dl->AddImage((ImTextureID)(intptr_t)tx->brand.gl_name, p, ImVec2(p.x + w, p.y + h));
        ImGui::Dummy(ImVec2(w, 1));
        ImGui::SameLine(0, 12);
    }
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(vui_ui_text(m->title ? m->title : "(null)"));
    ImGui::SetWindowFontScale(1.0f);
    if (tx->wordmark.gl_name) {
        ImGui::Dummy(ImVec2(0, 2));
        vui_draw_image_fit(&tx->wordmark, 240, 20);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(t->text_muted[0], t->text_muted[1], t->text_muted[2], 1));
        ImGui::TextUnformatted(vui_ui_text(m->system_name));
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    float bar_bottom = ImGui::GetCursorScreenPos().y;

    // Navigation buttons on the right of the bar.
    float content_w = ImGui::GetContentRegionMax().x;
    float win_x = ImGui::GetWindowPos().x;
    ImVec2 after = ImGui::GetCursorScreenPos();
    if (m->page == VUI_PAGE_DASHBOARD) {
        struct Nav { const char* label; int page; };
        Nav navs[5];
        int n = 0;
        navs[n++] = {"Settings", VUI_PAGE_SETTINGS};
        if (m->mods) navs[n++] = {"Mods", VUI_PAGE_MODS};
        // Without a mods table the mods page is only the ROM PATCH section;
        // a game that offers patches must let the player choose one before
        // PLAY, not only after a failed one.
        else if (m->rom_patch_option) navs[n++] = {"ROM Patch", VUI_PAGE_MODS};
        if (m->assist_tools) navs[n++] = {"Assist Tools", VUI_PAGE_ASSIST_TOOLS};
        if (m->credits_text && *m->credits_text) navs[n++] = {"Credits", VUI_PAGE_CREDITS};
        float x = win_x + content_w - (float(n) * 110.0f + float(n - 1) * 6.0f);
        for (int i = 0; i < n; ++i) {
            ImGui::SetCursorScreenPos(ImVec2(x + float(i) * 116.0f, top.y + 6.0f - ImGui::GetStyle().WindowPadding.y + ImGui::GetStyle().WindowPadding.y));
            if (ImGui::Button(vui_ui_text(navs[i].label), ImVec2(110, 34))) vui_set_page(m, navs[i].page);
        }
    } else if (m->page == VUI_PAGE_LOBBY_ROOM) {
        const char* word = vui_ui_text("LOBBY");
        ImVec2 size = ImGui::CalcTextSize(word);
        ImGui::SetCursorScreenPos(ImVec2(win_x + content_w - size.x, top.y + 6.0f + (34.0f - size.y) * 0.5f));
        ImGui::TextColored(ImVec4(t->accent[0], t->accent[1], t->accent[2], t->accent[3]), "%s", word);
    } else {
        if (m->netplay_on && (m->page == VUI_PAGE_LOBBY_LIST || m->page == VUI_PAGE_NETPLAY_LANDING)) {
            ImGui::SetCursorScreenPos(ImVec2(win_x + content_w - 110.0f - 6.0f - 170.0f, top.y + 6.0f));
            vui_draw_netplay_name_button(m);
        }
        ImGui::SetCursorScreenPos(ImVec2(win_x + content_w - 110.0f, top.y + 6.0f));
        if (vui_draw_button("< Back", ImVec2(110, 34)))
            vui_set_page(m, (m->page == VUI_PAGE_LOBBY_LIST || m->page == VUI_PAGE_SIGN_IN) ? VUI_PAGE_NETPLAY_LANDING
                                                                                            : VUI_PAGE_DASHBOARD);
    }
    ImGui::SetCursorScreenPos(ImVec2(after.x, std::max(bar_bottom, top.y + 40.0f)));

    // Rule under the bar.
    ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
    ImVec2 r0 = ImGui::GetCursorScreenPos();
    float rw = ImGui::GetContentRegionAvail().x;
    vui_draw_soft_shadow(dl, r0, ImVec2(r0.x + rw * 0.5f, r0.y + 2), 1.0f, t->accent, 0.6f, 3);
    ImU32 left = ImGui::GetColorU32(ImVec4(t->accent[0], t->accent[1], t->accent[2], t->accent[3] * 0.9f));
    ImU32 right = ImGui::GetColorU32(ImVec4(t->accent[0], t->accent[1], t->accent[2], t->accent[3] * 0.15f));
    dl->AddRectFilledMultiColor(r0, ImVec2(r0.x + rw, r0.y + 2), left, right, right, left);
    ImGui::Dummy(ImVec2(rw, 2));
    ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));

    // Body.
    float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(0, body_h), ImGuiChildFlags_None);
    ImGui::PopStyleColor();
    switch (m->page) {
        case VUI_PAGE_DASHBOARD: vui_draw_dashboard(m, t, lw); break;
        case VUI_PAGE_SETTINGS: vui_draw_settings_page(m, t); break;
        case VUI_PAGE_CONTROLLER: {
            const LauncherPageRow* row =
                vui_find_dashboard_page(m->profile ? m->profile->extra_pages : nullptr, "controller_config", m);
            if (row && row->draw) row->draw(m, t);
            break;
        }
        case VUI_PAGE_LOBBY_LIST: vui_draw_lobby_browser(m, t); break;
        case VUI_PAGE_NETPLAY_LANDING: vui_draw_netplay_mode_page(m, t); break;
        case VUI_PAGE_SIGN_IN: vui_draw_sign_in_page(m, t); break;
        case VUI_PAGE_MODS: vui_draw_mods_page(m, t); break;
        case VUI_PAGE_LOBBY_ROOM: vui_draw_lobby_room(m, t); break;
        case VUI_PAGE_ASSIST_TOOLS: vui_draw_assist_tools_page(m, t); break;
        case VUI_PAGE_CREDITS: {
            ImGui::BeginChild("credits_page", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
            vui_draw_spaced_heading("CREDITS");
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(t->text[0], t->text[1], t->text[2], t->text[3]));
            ImGui::TextWrapped("%s", vui_ui_text((m->credits_text && *m->credits_text)
                                                     ? m->credits_text
                                                     : "Credits have not been supplied for this title."));
            ImGui::PopStyleColor();
            ImGui::EndChild();
            break;
        }
        default:
            // Every page has its case above; a page number outside them draws
            // an empty body, and the bar's Back button leads out of it.
            break;
    }
    ImGui::EndChild();
    vui_draw_launcher_footer(m, t, 92.0f);

    vui_draw_setup_wizard(m, t);
    vui_draw_switch_bios_dialog(m, t);
    vui_draw_bios_not_ready_dialog(m, t);
    vui_draw_fmv_dialogs(m, t);
    draw_modal_skip_launcher(m);
    draw_modal_restore_defaults(m);
    if (vui_builtin_picker_is_open() && !vui_builtin_picker_is_inline()) {
        if (!ImGui::IsPopupOpen("##builtin_picker_modal")) ImGui::OpenPopup("##builtin_picker_modal");
        ImGui::SetNextWindowSize(ImVec2(720, 0));
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        if (ImGui::BeginPopupModal("##builtin_picker_modal", nullptr,
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar)) {
            vui_draw_builtin_picker(m, t);
            if (vui_builtin_picker_is_open() && escape_pressed()) vui_builtin_picker_cancel();
            if (!vui_builtin_picker_is_open()) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
    vui_draw_netplay_dialogs(m, t);
    ImGui::End();
}

// First-run setup: toolchain step, media step, progress modal, disc-set
// locator, the BIOS dialogs and the FMV confirmations. They draw the state
// of the job and media code and call its operations.
#include "wizard.h"

#include <SDL.h>
#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>
#include <string>

#include "disc_panel.h"
#include "file_browser.h"
#include "jobs.h"
#include "launcher/core/discs_set.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/picker_core.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

namespace {

const char* const kToolchainRepo = "https://github.com/kestrune/sabrel-toolchains";
const char* const kToolchainReleases = "https://github.com/kestrune/sabrel-toolchains/releases";
const char* const kRedumper = "https://github.com/superg/redumper";

const char* const kDumpNoteInline =
    "NOTE: this console's games need a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
    "re-release image (.car). Redump-style (multitrack) dumps are the usual source; note the number of tracks the "
    "project requires. The disc-dump tool redumper makes such dumps from the original disc "
    "(https://github.com/superg/redumper). A single-track .bin or .iso cannot be converted to multitrack.";
const char* const kDumpNoteTooltip =
    "This console's games need a .cue + .bin dump of the disc, a .chd compressed dump, or an official re-release "
    "image (.car). Redump-style (multitrack) dumps are the usual source.\n\n"
    "The disc-dump tool redumper makes such dumps from the original disc (https://github.com/superg/redumper). A "
    "single-track .bin or .iso cannot be converted to multitrack.\n\n"
    "Always point Generate at the .cue when one exists.";

bool contains_nocase(const char* hay, const char* needle) {
    size_t n = std::strlen(needle);
    for (const char* p = hay; *p; ++p)
        if (strncasecmp(p, needle, n) == 0) return true;
    return false;
}

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

void tooltip(const char* text, bool allow_disabled = false) {
    if (ImGui::IsItemHovered(allow_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0))
        ImGui::SetTooltip("%s", vui_ui_text(text));
}

void link(const char* label, const char* url) {
    vui_probe(VUI_PROBE_BUTTON, label, nullptr, true);
    if (ImGui::SmallButton(vui_ui_text(label))) {
        // Opening a web page belongs to the desktop; a failure shows nothing.
        SDL_OpenURL(url);
    }
    tooltip(url);
}

const char* noun_of(const LauncherModel* m) { return (m->media_noun && *m->media_noun) ? m->media_noun : "ROM"; }
const char* game_of(const LauncherModel* m) { return (m->title && *m->title) ? m->title : "this game"; }

void path_row(const LauncherTheme* t, bool ok, const char* path, const char* empty, float width) {
    vui_draw_text(ok ? t->ok : t->warn, ok ? "OK" : "Needed");
    ImGui::SameLine();
    char fitted[320];
    vui_fit_text_left_ellipsis(path && *path ? path : empty, width, fitted, sizeof fitted);
    vui_draw_text(path && *path ? t->text : t->text_muted, fitted);
    ImGui::SameLine();
}

void messages(LauncherModel* m, const LauncherTheme* t) {
    if (m->media.status_text[0]) {
        gap(8);
        vui_draw_text(t->ok, m->media.status_text, -1);
    }
    if (m->media.error_text[0]) {
        gap(6);
        vui_draw_text(t->warn, m->media.error_text, -1);
    }
    gap(14);
}

bool disc_profile(const LauncherModel* m) { return m->profile && m->profile->disc_media; }

// Returns true when a job started.
bool toolchain_step(LauncherModel* m, const LauncherTheme* t) {
    bool update = m->toolchain_found && m->toolchain_update_available && !m->toolchain_keep_current;
    char buf[512];
    vui_draw_text(t->accent, update ? "Toolchain update" : "Build tools");
    std::snprintf(buf, sizeof buf,
                  update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                           "install for this session, or install from an offline zip."
                         : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                           "(cmake-clang-v1), or provide a matching zip for offline setup.",
                  game_of(m));
    vui_draw_text(t->text_muted, buf, -1);
    gap(12);
    vui_draw_text(nullptr, "1. Portable toolchain");
    vui_draw_text(t->text_muted,
                  "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles "
                  "(no per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a "
                  "release asset from the repo below).",
                  -1);
    if (update || m->toolchain_installed_version[0] || m->toolchain_latest_version[0]) {
        gap(4);
        std::snprintf(buf, sizeof buf, "Installed: %s   Latest: %s",
                      m->toolchain_installed_version[0] ? m->toolchain_installed_version : "—",
                      m->toolchain_latest_version[0] ? m->toolchain_latest_version : "—");
        vui_draw_text(update ? t->warn : t->ok, buf);
    }
    gap(4);
    vui_draw_text(t->text_muted, "Source / manual download:");
    ImGui::SameLine();
    link("kestrune/sabrel-toolchains", kToolchainRepo);
    gap(6);
    bool autodl = m->toolchain_auto_download != 0;
    const char* box = update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc";
    vui_probe(VUI_PROBE_BUTTON, box, nullptr, true);
    if (ImGui::Checkbox(vui_ui_text(box), &autodl)) {
        m->toolchain_auto_download = autodl;
        if (autodl) m->media.error_text[0] = 0;
    }
    if (!m->toolchain_auto_download) {
        gap(8);
        vui_draw_text(nullptr, "Toolchain zip");
        vui_draw_text(t->text_muted, "Select a cmake-clang-v1-*.zip from the sabrel-toolchains releases.", -1);
        link("Open sabrel-toolchains releases", kToolchainReleases);
        gap(4);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        path_row(t, m->toolchain_zip_path[0] != 0, m->toolchain_zip_path, "(none selected)", 320);
        if (vui_draw_button("Browse zip…##tc", ImVec2(128, 32))) {
            FilePickRequest r;
            r.title = "Select cmake-clang-v1 toolchain zip";
            r.patterns = {"*.zip"};
            r.description = "Toolchain zip archives";
            r.start_path = m->toolchain_zip_path;
            r.on_done = [m](const char* path) {
                if (!path) return;
                vui_copy_text(m->toolchain_zip_path, sizeof m->toolchain_zip_path, path);
                m->media.error_text[0] = 0;
            };
            vui_open_file_picker(&m->media, r);
        }
        ImGui::PopStyleVar();
    }
    messages(m, t);
    bool ready = vui_toolchain_ready(m);
    bool started = false;
    if (vui_draw_button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34), ready)) {
        vui_toolchain_start_install(m);
        started = m->media.job_running;
    }
    if (!ready) tooltip("Enable automatic download or select a toolchain zip", true);
    if (update) {
        ImGui::SameLine();
        if (vui_draw_button("Skip for now##tc_skip", ImVec2(140, 34))) vui_toolchain_keep_current(m);
        tooltip("Keep the installed toolchain for this session.");
    }
    ImGui::SameLine();
    return started;
}

bool track_extension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot && (strcasecmp(dot, ".bin") == 0 || strcasecmp(dot, ".img") == 0);
}

bool media_step(LauncherModel* m, const LauncherTheme* t) {
    MediaModel& md = m->media;
    const ConsoleDescriptor* d = vui_setup_desc(m);
    int family = vui_platform_family_of_name(m->system_name);
    bool confirm_only = vui_setup_is_confirm_only(m);
    bool needs_rebuild = vui_bios_needs_rebuild(m);
    bool generate = !confirm_only && d && (d->prepare_disc || d->prepare_disc_progress);
    bool bios = m->bios_used != 0;
    const char* noun = noun_of(m);
    const char* game = game_of(m);
    char buf[640];

    // Header.
    if (needs_rebuild && vui_can_prepare_bios(m)) {
        vui_draw_text(t->accent, vui_prepare_this_bios_label(m));
        vui_draw_text(t->text_muted, vui_prepare_bios_note(m), -1);
    } else if (needs_rebuild) {
        vui_draw_text(t->accent, "Rebuild required for this BIOS");
        std::snprintf(buf, sizeof buf,
                      "%s was built against a different BIOS. Keep your selection below and choose Generate & "
                      "rebuild to compile this one in (you need a disc image for that), or switch back to OpenBIOS "
                      "to play now.",
                      game);
        vui_draw_text(t->text_muted, buf, -1);
    } else if (confirm_only) {
        if (bios) std::snprintf(buf, sizeof buf, "Confirm BIOS and %s", noun);
        else std::snprintf(buf, sizeof buf, "Confirm %s", noun);
        vui_draw_text(t->accent, buf);
        if (family == 1 && bios)
            std::snprintf(buf, sizeof buf,
                          "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                          "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks "
                          "were cleared from settings.",
                          game);
        else if (bios)
            std::snprintf(buf, sizeof buf,
                          "This build is already ready. Confirm a BIOS image and a playable %s below — previous "
                          "picks were cleared from settings.",
                          noun);
        else
            std::snprintf(buf, sizeof buf,
                          "This build is already ready. Confirm a playable %s below — the previous pick was cleared "
                          "from settings.",
                          noun);
        vui_draw_text(t->text_muted, buf, -1);
    } else {
        vui_draw_text(t->accent, "Setup required");
        if (family == 1 && bios)
            std::snprintf(buf, sizeof buf, "%s needs a %s to launch. You must legally own the dumps.", game, noun);
        else if (family == 2 && bios)
            std::snprintf(buf, sizeof buf,
                          "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both "
                          "below (you must legally own these dumps).",
                          game, noun);
        else if (family == 3)
            std::snprintf(buf, sizeof buf,
                          "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you "
                          "must legally own this dump).",
                          game, noun);
        else if (bios)
            std::snprintf(buf, sizeof buf,
                          "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must "
                          "legally own these dumps).",
                          game, noun);
        else
            std::snprintf(buf, sizeof buf,
                          "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                          "this dump).",
                          game, noun);
        vui_draw_text(t->text_muted, buf, -1);
    }
    gap(10);

    // BIOS block.
    if (bios) {
        const char *heading = "1. BIOS", *empty = "(none selected)", *title = "Select BIOS file",
                   *help = "Browse for a BIOS image required by this console.";
        if (family == 2) {
            heading = "1. GBA BIOS (required)";
            title = "Select GBA BIOS (gba_bios.bin)";
            help = "Select gba_bios.bin (16 KB, SHA-1 beginning 300c20df), dumped from your own Game Boy Advance. "
                   "Setup packages do not ship this BIOS.";
        } else if (family == 1) {
            heading = "1. PlayStation BIOS (optional)";
            empty = "OpenBIOS";
            title = "Select PlayStation BIOS (SCPH1001.BIN)";
            help = "Optional — OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
        }
        vui_draw_text(nullptr, heading);
        vui_draw_text(t->text_muted, help, -1);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        path_row(t, md.bios_usable != 0, md.bios_path, empty, 300);
        if (vui_draw_button("Browse BIOS##setup", ImVec2(120, 32))) vui_pick_bios_file(&md, title, false);
        if (family == 1) {
            ImGui::SameLine();
            bool set = md.bios_path[0] != 0;
            if (vui_draw_button("Use OpenBIOS##setup", ImVec2(128, 32), set)) vui_choose_bios_file(&md, "");
            tooltip(set ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", true);
        }
        ImGui::PopStyleVar();
        if (md.bios_message[0])
            vui_draw_text(md.bios_needs_rebuild || md.bios_needs_prepare ? t->warn : t->text_muted, md.bios_message,
                          -1);
        gap(12);
    }

    // Content block.
    const char* step = bios ? "2" : "1";
    static const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
    if (vui_disc_count(&md) > 1) {
        std::snprintf(buf, sizeof buf, "%s. Disc images (%d)", step, vui_disc_count(&md));
        vui_draw_text(nullptr, buf);
        vui_draw_disc_set_locator(m, t, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                                  kDumpNoteTooltip);
    } else {
        std::snprintf(buf, sizeof buf, "%s. %s image", step, noun);
        vui_draw_text(nullptr, buf);
        if (family == 1) {
            vui_draw_text(t->text_muted, kDumpNoteInline, -1);
            link("Open redumper", kRedumper);
        } else {
            vui_draw_text(t->text_muted, family == 2   ? "Select your verified Game Boy Advance ROM (.gba)."
                                         : family == 3 ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                       : "Select your game ROM file.",
                          -1);
        }
        bool needed = !md.content_selected || std::strcmp(md.content_size_text, "--") == 0 ||
                      (disc_profile(m) && (md.disc_info.status == 0 || md.disc_info.status == 3));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        path_row(t, !needed, md.content_path, "(none selected)", 360);
        std::snprintf(buf, sizeof buf, "Browse %s##setup", noun);
        if (vui_draw_button(buf, ImVec2(128, 32))) {
            char title[128];
            if (family == 1) std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", noun);
            else std::snprintf(title, sizeof title, "Select %s", noun);
            if (m->media_pattern_count > 0)
                vui_pick_content_file(&md, title, m->media_patterns, m->media_pattern_count, m->media_filter_name,
                                      false);
            else if (m->profile)
                vui_pick_content_file(&md, title, m->profile->file_patterns, m->profile->file_pattern_count,
                                      m->profile->file_description, false);
            else
                vui_pick_content_file(&md, title, nullptr, 0, nullptr, false);
        }
        ImGui::PopStyleVar();
        if (disc_profile(m)) vui_draw_disc_panel(m, t, ImGui::GetContentRegionAvail().x);
        if (family == 1 && md.content_selected && track_extension(md.content_path)) {
            std::snprintf(buf, sizeof buf,
                          "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                          "discs are handled correctly.",
                          std::strrchr(md.content_path, '.'));
            vui_draw_text(t->warn, buf, -1);
        }
    }

    // Generate step.
    bool started = false;
    if (generate) {
        gap(12);
        const char* gstep = bios ? "3" : "2";
        if (d->setup_text_b && *d->setup_text_b) std::snprintf(buf, sizeof buf, "%s. %s", gstep, d->setup_text_b);
        else std::snprintf(buf, sizeof buf, "%s. %s", gstep,
                           family == 1 ? "Generate from disc" : "Convert raw dump (optional)");
        vui_draw_text(nullptr, buf);
        const char* help = (d->setup_text_a && *d->setup_text_a) ? d->setup_text_a
                           : family == 1
                               ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) "
                                 "with the local SDK, then verifies digests against the game identity. Always point "
                                 "Generate at the .cue when one exists."
                               : "If your disc image is a raw dump that this game cannot boot directly, convert it "
                                 "here. Output is written next to the game.";
        vui_draw_text(t->text_muted, help, -1);
        const char* label = (d->setup_progress_name && *d->setup_progress_name) ? d->setup_progress_name
                            : (d->build_after_sources && d->rebuild) ? "Generate & rebuild…"
                            : family == 1                            ? "Prepare disc…"
                                                                     : "Convert raw dump…";
        if (d->setup_flag_a) {
            bool ok = md.content_selected && md.content_path[0] && std::strcmp(md.content_size_text, "--") != 0;
            if (vui_draw_button(label, ImVec2(240, 32), ok)) {
                char path[512];
                vui_copy_text(path, sizeof path, md.content_path);
                vui_disc_prepare_start(m, path);
            }
            if (!ok) {
                std::snprintf(buf, sizeof buf, "Select a verified %s first", noun);
                tooltip(buf, true);
            }
        } else if (vui_draw_button(label, ImVec2(240, 32))) {
            FilePickRequest r;
            if (family == 1) {
                r.title = "Select disc (.cue/.bin/.car)";
                r.patterns = {"*.cue", "*.bin", "*.car"};
                r.description = "PlayStation disc (.cue/.bin/.car)";
            } else {
                r.title = "Select raw disc dump to convert";
                r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
                r.description = "Disc dump";
            }
            r.on_done = [m](const char* path) {
                if (path) vui_disc_prepare_start(m, path);
            };
            vui_open_file_picker(&md, r);
        }
        if (md.job_running) return true;
    }
    messages(m, t);

    // Buttons.
    if (d && d->toolchain_required) {
        if (vui_draw_button("Back", ImVec2(100, 34))) {
            m->setup_wizard_step = 0;
            m->toolchain_keep_current = 0;
            md.status_text[0] = md.error_text[0] = 0;
        }
        ImGui::SameLine();
    }
    if (needs_rebuild && !generate) {
        const char* reason = vui_bios_rebuild_blocked_reason(m);
        if (vui_draw_button(vui_can_prepare_bios(m) ? vui_prepare_bios_label(m) : "Generate & rebuild",
                            ImVec2(220, 34), !reason)) {
            vui_start_bios_rebuild(m);
            started = md.job_running;
        }
        if (reason) tooltip(reason, true);
        ImGui::SameLine();
        if (vui_draw_button("Use OpenBIOS", ImVec2(130, 34))) vui_choose_bios_file(&md, "");
        tooltip("Play now with the bundled OpenBIOS (no rebuild).");
        ImGui::SameLine();
    } else if (d && d->build_required) {
        if (vui_setup_can_confirm(&md) && m->action != VUI_ACTION_RESTART) {
            vui_setup_confirm(&md);
            m->setup_open = md.setup_open;
            ImGui::CloseCurrentPopup();
        }
    } else {
        if (confirm_only) {
            if (bios) std::snprintf(buf, sizeof buf, "Confirm BIOS and %s", noun);
            else std::snprintf(buf, sizeof buf, "Confirm %s", noun);
        } else {
            std::snprintf(buf, sizeof buf, "Continue to launcher");
        }
        bool ok = vui_setup_can_confirm(&md);
        if (vui_draw_button(buf, ImVec2(220, 34), ok)) {
            vui_setup_confirm(&md);
            m->setup_open = md.setup_open;
            ImGui::CloseCurrentPopup();
        }
        char hint[160];
        if (!ok && vui_setup_confirm_hint(m, hint, sizeof hint)) tooltip(hint, true);
        ImGui::SameLine();
    }
    return started;
}

struct WrapCtx {
    float wrap;
};
float wrapped_height(const char* text, void* ctx) {
    return ImGui::CalcTextSize(text, nullptr, false, static_cast<WrapCtx*>(ctx)->wrap).y;
}

}  // namespace

int vui_platform_family_of_name(const char* name) {
    if (!name || !*name) return 0;
    if (contains_nocase(name, "PLAYSTATION") || contains_nocase(name, "PSX") || contains_nocase(name, "PS1")) return 1;
    if (contains_nocase(name, "GAME BOY ADVANCE") || contains_nocase(name, "GBA")) return 2;
    if (contains_nocase(name, "SUPER NINTENDO") || contains_nocase(name, "SNES")) return 3;
    return 0;
}

const char* vui_setup_confirm_hint(const LauncherModel* m, char* buf, size_t size) {
    if (!m || !buf || size == 0 || vui_setup_can_confirm(&m->media)) return nullptr;
    const MediaModel& md = m->media;
    if (!md.content_selected) std::snprintf(buf, size, "Select a %s first", noun_of(m));
    else if (md.job_running) std::snprintf(buf, size, "Wait for the current job to finish");
    else if (m->bios_used && md.bios_needs_prepare)
        std::snprintf(buf, size, "%s",
                      vui_can_prepare_bios(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                              : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
    else if (m->bios_used && !md.bios_usable) std::snprintf(buf, size, "BIOS check required");
    else if (m->netplay_on && disc_profile(m) && !md.disc_info.tracks_ok)
        std::snprintf(buf, size, "Disc mount / track layout not accepted");
    else return nullptr;
    return buf;
}

void vui_cut_to_two_lines(const char* text, float max_height, float (*height)(const char* text, void* ctx), void* ctx,
                          char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    out[0] = 0;
    if (!text || !height) return;
    if (height(text, ctx) <= max_height) {
        vui_copy_text(out, out_size, text);
        return;
    }
    // Too tall: first at most 259 bytes, never ending inside a character.
    char base[260];
    size_t n = std::strlen(text);
    if (n > sizeof base - 1) n = sizeof base - 1;
    while (n > 0 && n < std::strlen(text) && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(base, text, n);
    base[n] = 0;
    // Bisection over the character starts: the longest prefix that fits
    // with "…" after it.
    std::vector<size_t> starts;
    for (size_t k = 0; k <= n; ++k)
        if (k == n || (static_cast<unsigned char>(base[k]) & 0xC0) != 0x80) starts.push_back(k);
    char probe[270];
    auto fits = [&](size_t k) {
        std::snprintf(probe, sizeof probe, "%.*s…", int(k), base);
        return height(probe, ctx) <= max_height;
    };
    size_t lo = 0, hi = starts.size() - 1;  // starts[lo] (the empty prefix) is taken as fitting
    while (lo < hi) {
        size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(starts[mid])) lo = mid;
        else hi = mid - 1;
    }
    std::snprintf(out, out_size, "%.*s…", int(starts[lo]), base);
}

void vui_draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    if (!ImGui::IsPopupOpen("Setup progress")) ImGui::OpenPopup("Setup progress");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    if (!ImGui::BeginPopupModal("Setup progress", nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_AlwaysAutoResize))
        return;
    vui_probe(VUI_PROBE_POPUP, "Setup progress", nullptr, true);
    const ConsoleDescriptor* d = vui_setup_desc(m);
    const char* title = m->job_title[0] ? m->job_title
                        : (d && d->setup_progress_name && *d->setup_progress_name) ? d->setup_progress_name
                                                                                    : "Setup";
    vui_draw_text(t->accent, title);
    char buf[300];
    std::snprintf(buf, sizeof buf, "Please wait — %s is working. Do not close this window.", game_of(m));
    vui_draw_text(t->text_muted, buf, -1);
    gap(14);
    const char* line = m->media.status_text[0] ? m->media.status_text : "Working…";
    bool warning = std::strncmp(line, "WARNING", 7) == 0 || std::strstr(line, "Do not close") ||
                   std::strstr(line, "DO NOT");
    float fs = ImGui::GetFontSize();
    WrapCtx ctx{ImGui::GetContentRegionAvail().x};
    char shown[300];
    vui_cut_to_two_lines(line, 2 * fs + 1, wrapped_height, &ctx, shown, sizeof shown);
    float y0 = ImGui::GetCursorPosY();
    vui_draw_text(warning ? t->warn : t->accent, shown, -1);
    ImGui::SetCursorPosY(y0 + 2 * fs + 1);
    gap(8);
    ImGui::ProgressBar(m->job_progress >= 0.0f ? m->job_progress : m->job_spinner, ImVec2(-1, 14), "");
    if (m->media.error_text[0]) {
        gap(8);
        vui_draw_text(t->warn, m->media.error_text, -1);
    }
    if (m->close_after_job) {
        gap(8);
        vui_draw_text(t->warn, "Closing when this job finishes.", -1);
    }
    ImGui::EndPopup();
}

void vui_draw_setup_wizard(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->setup_jobs) return;
    if (m->setup_open) m->media.setup_open = 1;  // the footer opens it through the model's copy
    if (!m->media.setup_open && !m->media.job_running) return;
    vui_poll_job(m);
    if (m->media.job_running) {
        vui_draw_setup_progress_modal(m, t);
        return;
    }
    if (!m->media.setup_open) return;
    const char* name = "First-run setup";
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(vui_builtin_picker_is_open() ? 720.0f : 640.0f, 0));
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->WorkSize.y * 0.92f));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) return;
    vui_probe(VUI_PROBE_POPUP, name, nullptr, true);
    if (vui_builtin_picker_is_open()) {
        vui_draw_builtin_picker(m, t);
        ImGui::EndPopup();
        return;
    }
    const ConsoleDescriptor* d = vui_setup_desc(m);
    bool started = (d && d->toolchain_required && m->setup_wizard_step == 0) ? toolchain_step(m, t) : media_step(m, t);
    if (started) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        vui_draw_setup_progress_modal(m, t);
        return;
    }
    if (vui_draw_button("Quit", ImVec2(100, 34))) m->action = VUI_ACTION_QUIT;
    ImGui::EndPopup();
}

void vui_draw_disc_set_locator(LauncherModel* m, const LauncherTheme* t, const char* const* patterns, int count,
                               const char* description, const char* note) {
    if (!m || !t) return;
    MediaModel& md = m->media;
    int discs = vui_disc_count(&md), located = vui_located_disc_count(&md);
    char buf[600];
    std::snprintf(buf, sizeof buf, "%d of %d located", located, discs);
    vui_draw_text(located == discs ? t->ok : t->warn, buf);
    ImGui::SameLine();
    vui_draw_text(t->text_muted, "- all discs are required.");
    ImGui::SameLine();
    vui_draw_text(t->text_muted, "(?)");
    if (note && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(32 * ImGui::GetFontSize());
        ImGui::TextUnformatted(note);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle& st = ImGui::GetStyle();
    float h = float(discs) * (ImGui::GetFrameHeight() + st.ItemSpacing.y) + 2 * st.WindowPadding.y;
    ImGui::BeginChild("##setup_discs", ImVec2(0, h), ImGuiChildFlags_Border, ImGuiWindowFlags_NoScrollbar);
    std::vector<std::string> pats(patterns, patterns + (patterns ? count : 0));
    for (int i = 0; i < discs; ++i) {
        ImGui::PushID(i);
        vui_draw_text(t->text, vui_disc_label(&md, i));
        ImGui::SameLine(72);
        float room = ImGui::GetContentRegionAvail().x - 88 - 12;
        char fitted[320];
        if (vui_disc_is_located(&md, i)) {
            vui_fit_text_left_ellipsis(vui_disc_path(&md, i), room, fitted, sizeof fitted);
            vui_draw_text(t->text, fitted);
            tooltip(vui_disc_path(&md, i));
        } else if (vui_disc_default_file_name(&md, i)[0]) {
            vui_fit_text_left_ellipsis(vui_disc_default_file_name(&md, i), room, fitted, sizeof fitted);
            vui_draw_text(t->text_muted, fitted);
            std::snprintf(buf, sizeof buf, "Look for a file named:\n%s", vui_disc_default_file_name(&md, i));
            tooltip(buf);
        } else {
            vui_draw_text(t->text_muted, "(not selected)");
        }
        ImGui::SameLine();
        float rest = ImGui::GetContentRegionAvail().x;
        if (rest > 88) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + rest - 88);
        if (vui_draw_button("Browse", ImVec2(88, 0))) {
            std::snprintf(buf, sizeof buf, "Select %s (.cue/.bin/.car/.chd)", vui_disc_label(&md, i));
            MediaModel* mm = &md;
            vui_request_open_file(mm, buf, pats, description, [mm, i](const char* path) {
                if (path) vui_set_disc_path(mm, i, path);
            });
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    bool some = located > 0 && located < discs;
    if (vui_draw_button("Find other discs", ImVec2(150, 28), some)) {
        int found = vui_find_other_discs(&md);
        if (found > 0) std::snprintf(md.status_text, sizeof md.status_text, "Located %d more disc image(s).", found);
        else vui_copy_text(md.status_text, sizeof md.status_text,
                           "No sibling disc images found next to the one you picked -- browse for them.");
    }
    if (located == 0) tooltip("Pick one disc first, then this looks for the rest.", true);
}

namespace {

void bios_dialog(LauncherModel* m, const LauncherTheme* t, bool is_switch) {
    MediaModel& md = m->media;
    const char* name = is_switch ? "Switch BIOS?" : "BIOS not ready to Play";
    bool flag = is_switch ? md.bios_switch_pending : m->bios_not_ready_dialog;
    if (flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    vui_probe(VUI_PROBE_POPUP, name, nullptr, true);
    const char* text = vui_can_prepare_bios(m) ? vui_prepare_bios_note(m)
                       : is_switch ? "This retail BIOS is not compiled into the current build yet. Generate & rebuild "
                                     "will emit its BIOS C and rebuild the game binary with your current disc and "
                                     "toolchain. OpenBIOS switches never need this — use Use OpenBIOS instead."
                                   : "The selected retail BIOS is not compiled into this build. Generate & rebuild "
                                     "with it (same disc and toolchain), switch to OpenBIOS to Play without "
                                     "rebuilding, or cancel and keep the current selection.";
    vui_draw_text(nullptr, text, is_switch ? 420.0f : 440.0f);
    gap(8);
    const char* shown = is_switch ? md.bios_pending_path : md.bios_path;
    if (shown[0]) {
        vui_draw_text(t->text_muted, is_switch ? "Selected:" : "Current selection:");
        vui_draw_text(nullptr, shown, -1);
    } else {
        vui_draw_text(t->text_muted, is_switch ? "Selected: OpenBIOS" : "Current selection: OpenBIOS");
    }
    if (md.bios_message[0]) {
        gap(6);
        vui_draw_text(t->warn, md.bios_message, -1);
    }
    gap(12);
    const ConsoleDescriptor* d = vui_setup_desc(m);
    bool disc_cb = d && (d->prepare_disc || d->prepare_disc_progress);
    bool has_content = md.content_selected && md.content_path[0];
    bool enabled = vui_can_prepare_bios(m) || (has_content && disc_cb);
    if (vui_draw_button(vui_can_prepare_bios(m) ? vui_prepare_bios_label(m) : "Generate & rebuild…", ImVec2(200, 32),
                        enabled)) {
        if (is_switch) vui_accept_bios_switch(m);
        else vui_bios_not_ready_prepare(m);
    }
    if (!enabled)
        tooltip(disc_cb && has_content ? "Generate is unavailable."
                : disc_cb            ? "Select a disc image first"
                                     : "Generate is unavailable (project/SDK not found).\nLaunch from Ostrel Launcher, "
                                       "or run the game from its source tree (src/current).",
                true);
    ImGui::SameLine();
    if (vui_draw_button("Use OpenBIOS", ImVec2(130, 32))) {
        if (is_switch) {
            vui_cancel_bios_switch(m);
            vui_choose_bios_file(&md, "");
        } else {
            vui_bios_not_ready_use_builtin(m);
        }
    }
    ImGui::SameLine();
    if (vui_draw_button("Cancel", ImVec2(100, 32))) {
        if (is_switch) vui_cancel_bios_switch(m);
        else vui_close_bios_not_ready_dialog(m);
    }
    if (!(is_switch ? md.bios_switch_pending : m->bios_not_ready_dialog)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void fmv_dialog(LauncherModel* m, const LauncherTheme* t, bool optimize) {
    const char* name = optimize ? "Optimize FMV Playback?" : "Apply FMV Timing Opt?";
    uint8_t& flag = optimize ? m->fmv_optimize_confirm : m->fmv_timing_confirm;
    if (flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    vui_probe(VUI_PROBE_POPUP, name, nullptr, true);
    if (optimize) {
        vui_draw_text(nullptr,
                      "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window "
                      "open — do not close or interact with it), then rebuild the game with those profiles. Existing "
                      "generated C is reused; the setup wizard is not run.",
                      460);
        vui_draw_text(t->warn,
                      "Expect several minutes. Keep this launcher open until training finishes, then the optimized "
                      "binary relaunches.",
                      460);
        vui_draw_text(t->text_muted, "Each peer may run this independently for rollback netplay. Digests must still match.",
                      460);
        if (vui_draw_button("Start training", ImVec2(160, 32))) vui_start_fmv_optimize_job(m);
    } else {
        vui_draw_text(nullptr,
                      "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
                      "rebuilds. It does not disable load-delay and does not run PGO training.",
                      460);
        vui_draw_text(t->warn,
                      "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
                      460);
        vui_draw_text(t->text_muted, "Both peers need the same load_charge_batch setting for matching rollback digests.",
                      460);
        if (vui_draw_button("Generate & rebuild", ImVec2(180, 32))) vui_start_fmv_timing_job(m);
    }
    ImGui::SameLine();
    if (vui_draw_button("Cancel", ImVec2(100, 32))) flag = 0;
    if (!flag) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

void vui_draw_switch_bios_dialog(LauncherModel* m, const LauncherTheme* t) {
    if (m && t) bios_dialog(m, t, true);
}
void vui_draw_bios_not_ready_dialog(LauncherModel* m, const LauncherTheme* t) {
    if (m && t) bios_dialog(m, t, false);
}
void vui_draw_fmv_dialogs(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    fmv_dialog(m, t, true);
    fmv_dialog(m, t, false);
}

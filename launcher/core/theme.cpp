// Colour themes by console, the font atlas and the UI style built from them.
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "boot_timing.h"
#include "emoji.h"
#include "imgui_compat.h"
#include "note.h"
#include "window.h"

namespace {

void set4(float* dst, float r, float g, float b, float a = 1.0f) {
    dst[0] = r; dst[1] = g; dst[2] = b; dst[3] = a;
}

// Rows bg..text_muted; columns ps, gba, nds, n64, nes, gb, gbc, ge.
const float kConsoleColours[13][8][3] = {
    {{0.039f,0.047f,0.078f},{0.047f,0.043f,0.09f},{0.035f,0.043f,0.055f},{0.075f,0.078f,0.086f},{0.051f,0.055f,0.063f},{0.043f,0.055f,0.031f},{0.055f,0.039f,0.063f},{0.035f,0.047f,0.075f}},  // bg
    {{0.063f,0.078f,0.122f},{0.082f,0.075f,0.145f},{0.059f,0.071f,0.086f},{0.106f,0.11f,0.122f},{0.086f,0.094f,0.106f},{0.071f,0.09f,0.051f},{0.09f,0.063f,0.102f},{0.059f,0.082f,0.129f}},  // bg_mid
    {{0.071f,0.094f,0.149f},{0.094f,0.086f,0.165f},{0.075f,0.086f,0.102f},{0.098f,0.102f,0.114f},{0.098f,0.106f,0.118f},{0.082f,0.102f,0.059f},{0.102f,0.071f,0.114f},{0.067f,0.094f,0.149f}},  // panel
    {{0.11f,0.153f,0.251f},{0.145f,0.133f,0.247f},{0.114f,0.133f,0.157f},{0.145f,0.153f,0.169f},{0.149f,0.161f,0.18f},{0.122f,0.153f,0.086f},{0.157f,0.106f,0.176f},{0.106f,0.153f,0.235f}},  // panel_raised
    {{0.086f,0.114f,0.18f},{0.118f,0.11f,0.2f},{0.094f,0.11f,0.129f},{0.125f,0.129f,0.145f},{0.125f,0.137f,0.153f},{0.098f,0.125f,0.071f},{0.129f,0.09f,0.145f},{0.082f,0.114f,0.176f}},  // control
    {{0.129f,0.176f,0.271f},{0.161f,0.149f,0.271f},{0.133f,0.165f,0.192f},{0.176f,0.184f,0.204f},{0.173f,0.188f,0.212f},{0.141f,0.176f,0.098f},{0.18f,0.125f,0.204f},{0.122f,0.173f,0.263f}},  // control_hover
    {{0.157f,0.196f,0.282f},{0.204f,0.188f,0.325f},{0.204f,0.235f,0.267f},{0.204f,0.212f,0.235f},{0.2f,0.216f,0.239f},{0.18f,0.22f,0.125f},{0.235f,0.161f,0.263f},{0.149f,0.204f,0.298f}},  // border
    {{0.18f,0.49f,1.0f},{0.463f,0.427f,0.945f},{0.078f,0.788f,0.886f},{0.878f,0.227f,0.184f},{0.898f,0.196f,0.153f},{0.545f,0.675f,0.059f},{0.859f,0.239f,0.616f},{0.09f,0.635f,0.902f}},  // accent
    {{0.102f,0.353f,0.839f},{0.325f,0.29f,0.741f},{0.047f,0.553f,0.667f},{0.686f,0.145f,0.114f},{0.659f,0.118f,0.09f},{0.376f,0.51f,0.098f},{0.643f,0.157f,0.451f},{0.055f,0.451f,0.702f}},  // accent_deep
    {{1.0f,1.0f,1.0f},{1.0f,1.0f,1.0f},{0.02f,0.043f,0.055f},{1.0f,1.0f,1.0f},{1.0f,1.0f,1.0f},{0.043f,0.055f,0.031f},{1.0f,1.0f,1.0f},{1.0f,1.0f,1.0f}},  // on_accent
    {{0.18f,0.49f,1.0f},{0.463f,0.427f,0.945f},{0.329f,0.573f,0.929f},{0.204f,0.451f,0.878f},{0.898f,0.196f,0.153f},{0.604f,0.361f,1.0f},{0.604f,0.361f,1.0f},{0.09f,0.635f,0.902f}},  // heading
    {{0.91f,0.925f,0.961f},{0.922f,0.918f,0.957f},{0.925f,0.941f,0.957f},{0.929f,0.933f,0.945f},{0.925f,0.925f,0.933f},{0.914f,0.929f,0.878f},{0.937f,0.918f,0.945f},{0.914f,0.929f,0.961f}},  // text
    {{0.494f,0.541f,0.639f},{0.525f,0.51f,0.647f},{0.557f,0.596f,0.639f},{0.541f,0.557f,0.596f},{0.541f,0.557f,0.588f},{0.545f,0.573f,0.475f},{0.596f,0.541f,0.62f},{0.498f,0.545f,0.643f}},  // text_muted
};
const int kScanlines[8] = {0, 0, 0, 0, 1, 0, 0, 1};

bool starts_with_ci(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix) {
        if (!*s || std::tolower((unsigned char)*s) != *prefix) return false;
    }
    return true;
}

ImVec4 v4(const float* c) { return ImVec4(c[0], c[1], c[2], c[3]); }

bool readable(const char* path) {
    if (!path || !*path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

LauncherTheme* vui_launcher_theme_default(LauncherTheme* t) {
    if (!t) return t;
    std::memset(t, 0, sizeof *t);
    set4(t->bg, 0.039f, 0.051f, 0.086f);
    set4(t->bg_mid, 0.071f, 0.09f, 0.145f);
    set4(t->panel, 0.078f, 0.102f, 0.157f);
    set4(t->panel_raised, 0.125f, 0.165f, 0.243f);
    set4(t->control, 0.106f, 0.137f, 0.208f);
    set4(t->control_hover, 0.145f, 0.188f, 0.278f);
    set4(t->border, 0.169f, 0.208f, 0.314f);
    set4(t->accent, 0.604f, 0.361f, 1.0f);
    set4(t->accent_deep, 0.431f, 0.247f, 0.812f);
    set4(t->on_accent, 1, 1, 1);
    set4(t->heading, 0.604f, 0.361f, 1.0f);
    set4(t->text, 0.925f, 0.933f, 0.965f);
    set4(t->text_muted, 0.529f, 0.565f, 0.659f);
    set4(t->ok, 0.275f, 0.89f, 0.608f);
    set4(t->warn, 0.961f, 0.698f, 0.235f);
    set4(t->focus, 0.22f, 0.882f, 0.902f);
    set4(t->scanline, 0, 0, 0, 0.18f);
    t->space_xs = 4; t->space_s = 8; t->space_m = 16; t->space_l = 24;
    t->rounding_control = 6; t->rounding_panel = 14;
    t->font_size = 18; t->focus_width = 2.5f;
    t->scanlines = 1;
    return t;
}

LauncherTheme* vui_launcher_theme_for_console(LauncherTheme* t, const char* id) {
    if (!t) return t;
    vui_launcher_theme_default(t);
    if (!id) return t;
    int col = -1;
    if (starts_with_ci(id, "ps")) col = 0;
    else if (starts_with_ci(id, "gba")) col = 1;
    else if (starts_with_ci(id, "nds")) col = 2;
    else if (starts_with_ci(id, "n64")) col = 3;
    else if (starts_with_ci(id, "nes")) col = 4;
    else if (starts_with_ci(id, "gbc")) col = 6;
    else if (starts_with_ci(id, "gb")) col = 5;
    else if (starts_with_ci(id, "ge")) col = 7;
    if (col < 0) return t;
    float* rows[13] = {t->bg, t->bg_mid, t->panel, t->panel_raised, t->control, t->control_hover, t->border,
                       t->accent, t->accent_deep, t->on_accent, t->heading, t->text, t->text_muted};
    for (int r = 0; r < 13; ++r) set4(rows[r], kConsoleColours[r][col][0], kConsoleColours[r][col][1],
                                      kConsoleColours[r][col][2]);
    t->scanlines = kScanlines[col];
    return t;
}

void vui_add_font_if_present(const char* path, float size, float density, const uint32_t* ranges) {
    if (!ranges || !readable(path)) return;
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 2;
    cfg.MergeMode = true;
    cfg.PixelSnapH = true;
    cfg.RasterizerDensity = density > 0.0f ? density : 1.0f;
    ImGui::GetIO().Fonts->AddFontFromFileTTF(path, size, &cfg, reinterpret_cast<const ImWchar*>(ranges));
}

namespace {

// The base font and the fonts merged into it, all at the theme's size. A
// path that is empty or cannot be read adds nothing.
ImFont* add_fonts(const LauncherTheme* t, float density, const char* base, const char* cjk, const char* symbols,
                  const char* emoji) {
    static_assert(sizeof(ImWchar) == sizeof(uint32_t), "the launcher's glyph ranges are 32-bit code points");
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    static const ImWchar base_ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 2;
    cfg.RasterizerDensity = density;
    ImFont* font = readable(base) ? io.Fonts->AddFontFromFileTTF(base, t->font_size, &cfg, base_ranges) : nullptr;
    if (!font) {
        ImFontConfig def;
        def.SizePixels = t->font_size;
        def.RasterizerDensity = density;
        font = io.Fonts->AddFontDefault(&def);
    }
    if (readable(cjk)) {
        ImFontConfig c;
        c.OversampleH = c.OversampleV = 2;
        c.RasterizerDensity = density;
        c.MergeMode = true;
        c.PixelSnapH = false;
        io.Fonts->AddFontFromFileTTF(cjk, t->font_size, &c, io.Fonts->GetGlyphRangesJapanese());
    }
    static const uint32_t symbol_ranges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF,
                                             0x25A0, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
    static const uint32_t emoji_ranges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
    vui_add_font_if_present(symbols, t->font_size, density, symbol_ranges);
    vui_add_font_if_present(emoji, t->font_size, density, emoji_ranges);
    return font;
}

void upload_atlas() {
    // A build without a renderer (headless tests) keeps the atlas in memory.
    if (ImGui::GetIO().BackendRendererUserData) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}

void apply_style(const LauncherTheme* t) {
    ImGuiStyle st;
    ImGui::StyleColorsDark(&st);
    st.WindowPadding = ImVec2(t->space_l, t->space_l);
    st.WindowRounding = st.ChildRounding = t->rounding_panel;
    st.ChildBorderSize = 1;
    st.FramePadding = ImVec2(t->space_m, t->space_s);
    st.FrameRounding = st.GrabRounding = t->rounding_control;
    st.FrameBorderSize = 1;
    st.ItemSpacing = ImVec2(t->space_m, t->space_s);
    ImVec4* c = st.Colors;
    c[ImGuiCol_Text] = v4(t->text);
    c[ImGuiCol_TextDisabled] = v4(t->text_muted);
    c[ImGuiCol_WindowBg] = v4(t->bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = v4(t->panel);
    c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = v4(t->border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = v4(t->control);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
        c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = v4(t->control_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = v4(t->accent);
    vui_compat_set_text_link_color(v4(t->heading));
    c[ImGuiCol_NavCursor] = v4(t->focus);
    ImGui::GetStyle() = st;
}

}  // namespace

void vui_build_fonts_and_style(const LauncherTheme* t, float dpi_scale, const char* base, const char* cjk,
                               const char* symbols, const char* emoji) {
    if (!t || !ImGui::GetCurrentContext()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* font = add_fonts(t, dpi_scale > 0.0f ? dpi_scale : 1.0f, base, cjk, symbols, emoji);
    vui_rebuild_emoji_glyphs(atlas, font, t->font_size);
    atlas->Build();
    vui_emoji_finish_atlas(atlas);
    static bool reported = false;
    if (!reported) {
        reported = true;
        vui_note("[vui] color emoji backend: %s; flags: %s", vui_emoji_backend_name(),
                 vui_flag_sheet_loaded() ? "bundled sheet" : "provider");
    }
    upload_atlas();
    apply_style(t);
}

void vui_build_first_fonts_and_style(const LauncherTheme* t, float dpi_scale, const char* base,
                                     const char* symbols) {
    if (!t || !ImGui::GetCurrentContext()) return;
    // Neither the colour emoji font nor fontconfig is touched: the emoji
    // stay plain text until the complete build.
    vui_emoji_withhold_glyphs();
    add_fonts(t, dpi_scale > 0.0f ? dpi_scale : 1.0f, base, nullptr, symbols, nullptr);
    ImGui::GetIO().Fonts->Build();
    upload_atlas();
    apply_style(t);
}

#include "widgets.h"

#include <imgui_internal.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "model.h"
#include "pages.h"

namespace {
ImVec4 v4(const float* c, float alpha_factor = 1.0f) { return ImVec4(c[0], c[1], c[2], c[3] * alpha_factor); }
const LauncherTheme& theme() {
    static LauncherTheme fallback;
    static bool init = false;
    if (const LauncherTheme* t = vui_current_theme()) return *t;
    if (!init) {
        vui_launcher_theme_default(&fallback);
        init = true;
    }
    return fallback;
}
}  // namespace

ImU32 vui_color_with_alpha(const float* c, float factor) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3] * factor));
}

void vui_draw_soft_shadow(ImDrawList* dl, ImVec2 mn, ImVec2 mx, float rounding, const float* colour, float factor,
                          int layers) {
    if (!dl || !colour || layers <= 0) return;
    for (int n = layers; n >= 1; --n) {
        float d = 2.0f * float(n);
        float a = colour[3] * factor * 0.1f * float(layers - n + 1) / float(layers);
        dl->AddRectFilled(ImVec2(mn.x - d, mn.y - d), ImVec2(mx.x + d, mx.y + d),
                          ImGui::ColorConvertFloat4ToU32(ImVec4(colour[0], colour[1], colour[2], a)), rounding + d);
    }
}

bool vui_draw_card_button(const char* id, const char* text, ImVec2 size, bool enabled, bool play_icon) {
    const LauncherTheme& t = theme();
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool pressed, hovered;
    if (enabled) {
        pressed = ImGui::InvisibleButton(id, size);
        hovered = ImGui::IsItemHovered();
    } else {
        ImGui::BeginDisabled();
        pressed = ImGui::InvisibleButton(id, size);
        hovered = false;
    }
    ImGuiContext& g = *ImGui::GetCurrentContext();
    bool focused = g.NavId == ImGui::GetItemID() && !g.NavDisableHighlight;
    // The tile paints straight onto the draw list, which skips the style's
    // alpha; scale every colour by it so a disabled tile (inside the disabled
    // block the alpha is the theme's disabled alpha) reads as dimmed like any
    // other disabled control.
    const float fade = ImGui::GetStyle().Alpha;
    auto faded = [fade](const float* c, float* out) {
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out[3] = c[3] * fade;
    };
    float accent[4], accent_deep[4], focus[4], on_accent[4];
    faded(t.accent, accent);
    faded(t.accent_deep, accent_deep);
    faded(t.focus, focus);
    faded(t.on_accent, on_accent);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + size.x, p.y + size.y);
    vui_draw_soft_shadow(dl, p, q, t.rounding_control, accent, hovered ? 1.6f : 1.0f, 6);
    dl->AddRectFilled(p, q, ImGui::ColorConvertFloat4ToU32(v4(accent_deep)), t.rounding_control);
    dl->PushClipRect(p, q, true);
    ImU32 top = ImGui::ColorConvertFloat4ToU32(v4(accent)), bottom = ImGui::ColorConvertFloat4ToU32(v4(accent_deep));
    dl->AddRectFilledMultiColor(ImVec2(p.x + 1, p.y + 1), ImVec2(q.x - 1, q.y - 1), top, top, bottom, bottom);
    dl->PopClipRect();
    dl->AddRect(p, q, vui_color_with_alpha(accent, hovered ? 0.9f : 0.5f), t.rounding_control, 0, 1.0f);
    if (focused)
        dl->AddRect(ImVec2(p.x - 2, p.y - 2), ImVec2(q.x + 2, q.y + 2), ImGui::ColorConvertFloat4ToU32(v4(focus)),
                    t.rounding_control + 2, 0, t.focus_width);
    float icon = play_icon ? 11.0f : 0.0f, gap = play_icon ? 10.0f : 0.0f;
    float tw = ImGui::CalcTextSize(text ? text : "").x;
    float x = p.x + (size.x - (gap + icon + tw)) * 0.5f;
    float yc = p.y + size.y * 0.5f;
    ImU32 on = ImGui::ColorConvertFloat4ToU32(v4(on_accent));
    if (play_icon) dl->AddTriangleFilled(ImVec2(x, yc - 6.05f), ImVec2(x, yc + 6.05f), ImVec2(x + 11, yc), on);
    dl->AddText(ImVec2(x + icon + gap, yc - ImGui::GetFontSize() * 0.5f), on, text ? text : "");
    if (!enabled) ImGui::EndDisabled();
    return pressed && enabled;
}

void vui_draw_spaced_heading(const char* text) {
    const LauncherTheme& t = theme();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float s = ImGui::GetFontSize();
    ImU32 col = ImGui::ColorConvertFloat4ToU32(v4(t.heading));
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * s), ImVec2(p.x + 3, p.y + 0.9f * s), col, 1.5f);
    float x = p.x + 10;
    for (const char* c = text ? text : ""; *c; ++c) {
        char one[2] = {*c, 0};
        dl->AddText(ImVec2(x, p.y), col, one);
        x += ImGui::CalcTextSize(one).x + 2.2f;
    }
    ImGui::Dummy(ImVec2(x - p.x, s));
}

void vui_boxart_layout(int tw, int th, float height, float max_width, float* w, float* h, float* shift) {
    float H = height, W = max_width, width;
    if (tw > 0 && th > 0) {
        width = H * float(tw) / float(th);
        if (width > W) {
            width = W;
            H = W * float(th) / float(tw);
        }
    } else {
        width = W < 0.72f * H ? W : 0.72f * H;
    }
    if (w) *w = width;
    if (h) *h = H;
    if (shift) *shift = (W - width) * 0.5f;
}

void vui_draw_boxart(const LauncherTexture* tex, float height, float max_width) {
    const LauncherTheme& t = theme();
    bool have = tex && tex->gl_name && tex->width > 0 && tex->height > 0;
    float w = 0, h = 0, shift = 0;
    vui_boxart_layout(have ? tex->width : 0, have ? tex->height : 0, height, max_width, &w, &h, &shift);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shift);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + w, p.y + h);
    if (have) {
        dl->AddImageRounded((ImTextureID)(intptr_t)tex->gl_name, p, q, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4);
        dl->AddRect(p, q, ImGui::ColorConvertFloat4ToU32(v4(t.border)), 4, 0, 1);
    } else {
        dl->AddRectFilled(p, q, ImGui::ColorConvertFloat4ToU32(v4(t.panel_raised)), 6);
        dl->AddRect(p, q, ImGui::ColorConvertFloat4ToU32(v4(t.border)), 6, 0, 1);
        float l = 0.52f * w, u = 1.04f * l;
        float cx = p.x + w * 0.5f, cy = p.y + h * 0.5f;
        float lx = cx - l * 0.5f, ly = cy - u * 0.5f;
        dl->AddRectFilled(ImVec2(lx, ly), ImVec2(lx + l, ly + u), ImGui::ColorConvertFloat4ToU32(v4(t.accent_deep)),
                          0.1f * l);
        for (int i = 0; i < 3; ++i) {
            float rx = lx + (0.2f + 0.24f * float(i)) * l;
            dl->AddRectFilled(ImVec2(rx, ly - 0.05f * u), ImVec2(rx + 0.12f * l, ly + 0.1f * u),
                              ImGui::ColorConvertFloat4ToU32(v4(t.accent)), 0.03f * l);
        }
        dl->AddRectFilled(ImVec2(lx + 0.16f * l, ly + 0.3f * u), ImVec2(lx + l - 0.16f * l, ly + u - 0.16f * u),
                          ImGui::ColorConvertFloat4ToU32(v4(t.panel)), 0.04f * l);
    }
    ImGui::Dummy(ImVec2(w, h));
}

void vui_draw_image_fit(const LauncherTexture* tex, float width, float height) {
    if (tex && tex->gl_name && tex->width > 0 && tex->height > 0) {
        float k = std::min(width / float(tex->width), height / float(tex->height));
        ImGui::Image((ImTextureID)(intptr_t)tex->gl_name, ImVec2(float(tex->width) * k, float(tex->height) * k));
    } else {
        ImGui::Dummy(ImVec2(width, height));
    }
}

void vui_draw_verdict_icon(bool ok, const LauncherTheme* th) {
    const LauncherTheme& t = th ? *th : theme();
    float s = ImGui::GetFontSize();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float c = p.y + 0.5f * s;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImU32 col = ImGui::ColorConvertFloat4ToU32(v4(ok ? t.ok : t.warn));
    if (ok) {
        dl->AddLine(ImVec2(p.x + 0.16f * s, c), ImVec2(p.x + 0.40f * s, c + 0.26f * s), col, 2);
        dl->AddLine(ImVec2(p.x + 0.40f * s, c + 0.26f * s), ImVec2(p.x + 0.84f * s, c - 0.26f * s), col, 2);
    } else {
        dl->AddLine(ImVec2(p.x + 0.22f * s, c - 0.24f * s), ImVec2(p.x + 0.78f * s, c + 0.24f * s), col, 2);
        dl->AddLine(ImVec2(p.x + 0.78f * s, c - 0.24f * s), ImVec2(p.x + 0.22f * s, c + 0.24f * s), col, 2);
    }
    ImGui::Dummy(ImVec2(s, s));
}

namespace {
float imgui_measure(const char* s) { return ImGui::CalcTextSize(s).x; }
}  // namespace

char* vui_fit_text_left_ellipsis(const char* text, float width, char* out, size_t out_size,
                                 float (*measure)(const char*)) {
    if (!out || out_size == 0) return out;
    if (!measure) measure = imgui_measure;
    static const char kEllipsis[] = "\xE2\x80\xA6";
    const char* s = text ? text : "";
    size_t len = std::strlen(s);
    auto put = [&](const char* v) {
        size_t n = std::strlen(v);
        if (n > out_size - 1) n = out_size - 1;
        std::memcpy(out, v, n);
        out[n] = 0;
    };
    if (measure(s) <= width) {
        put(s);
        return out;
    }
    char candidate[320];
    // Drop one whole code point at a time, so the kept tail is valid UTF-8.
    for (size_t i = 1; i < len; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        std::snprintf(candidate, sizeof candidate, "%s%s", kEllipsis, s + i);
        if (std::strlen(s + i) + 3 >= sizeof candidate) continue;
        if (measure(candidate) <= width) {
            put(candidate);
            return out;
        }
    }
    put(kEllipsis);
    return out;
}

const LauncherPageRow* vui_find_dashboard_page(const char* const* allowed, const char* key, LauncherModel* m) {
    if (!allowed || !key) return nullptr;
    bool listed = false;
    for (const char* const* a = allowed; *a; ++a) listed |= std::strcmp(*a, key) == 0;
    if (!listed) return nullptr;
    for (const LauncherPageRow* r = vui_page_table; r->key; ++r)
        if (std::strcmp(r->key, key) == 0) return (!r->is_visible || r->is_visible(m)) ? r : nullptr;
    return nullptr;
}

char* vui_string_to_lower(char* s) {
    if (!s) return s;
    for (char* c = s; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
    return s;
}

bool vui_begin_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
    const ImGuiStyle& st = ImGui::GetStyle();
    // The list window takes its padding when it begins, inside the call.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(st.WindowPadding.x, st.ItemSpacing.y * 0.5f));
    bool open = ImGui::BeginCombo(label, preview, flags);
    ImGui::PopStyleVar();
    return open;
}

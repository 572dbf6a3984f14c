// The process-wide emoji glyph cache, the atlas hand-over and the two text
// conversions with the edit callback built on them.
#include <imgui.h>

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emoji.h"

namespace {

struct EmojiEntry {
    std::string sequence;
    uint32_t codepoint = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool valid = false;
    int32_t rect_id = -1;
};

struct EmojiGlyphCache {
    std::vector<EmojiEntry> entries;
    std::unordered_map<std::string, int> index;
    // Clusters that could not be rasterised at the current size. They get no
    // code point, so unrenderable text from anyone cannot use up the entries;
    // the oldest is forgotten when the set is full.
    std::unordered_set<std::string> failed;
    std::deque<std::string> failed_order;
    int32_t pixel_size = 0;
    int64_t pixel_bytes = 0;
    bool atlas_dirty = false;
    // The atlas being drawn holds no emoji glyphs (vui_emoji_withhold_glyphs).
    bool withheld = false;
    ImFont* glyph_font = nullptr;
};

EmojiGlyphCache g_cache;
VuiEmojiRasterFn g_raster_override = nullptr;

bool rasterize_into(EmojiEntry& e, int px) {
    VuiEmojiImage img{0, 0, nullptr};
    const uint8_t* b = reinterpret_cast<const uint8_t*>(e.sequence.data());
    if (!vui_emoji_rasterize(b, e.sequence.size(), px, &img)) return false;
    e.width = img.width;
    e.height = img.height;
    e.pixels.assign(img.pixels, img.pixels + size_t(img.width) * size_t(img.height) * 4);
    vui_emoji_image_free(&img);
    e.valid = true;
    return true;
}

void remember_failure(const std::string& seq) {
    if (g_cache.failed.count(seq)) return;
    if (g_cache.failed_order.size() >= VUI_EMOJI_MAX_FAILED) {
        g_cache.failed.erase(g_cache.failed_order.front());
        g_cache.failed_order.pop_front();
    }
    g_cache.failed.insert(seq);
    g_cache.failed_order.push_back(seq);
}

bool is_private_plane(uint32_t cp) { return cp >= 0xF0000 && cp <= 0xFFFFD; }

void append_cp(std::string& out, uint32_t cp) {
    uint8_t u[4];
    int n = vui_utf8_encode(cp, u);
    out.append(reinterpret_cast<const char*>(u), size_t(n));
}

}  // namespace

bool vui_emoji_rasterize(const uint8_t* b, size_t n, int px, VuiEmojiImage* img) {
    if (!img) return false;
    *img = VuiEmojiImage{0, 0, nullptr};
    if (!b || n == 0 || px <= 0) return false;
    char f = 0, s = 0;
    bool ok;
    if (vui_flag_letters(b, n, &f, &s) && vui_flag_sheet_has_flag(f, s)) ok = vui_flag_sheet_render(f, s, px, img);
    else if (g_raster_override) ok = g_raster_override(b, n, px, img);
    else ok = vui_emoji_backend_available() && vui_emoji_render_font(b, n, px, img);
    if (ok && (img->width <= 0 || img->height <= 0 || img->width > 1024 || img->height > 1024 || !img->pixels)) {
        vui_emoji_image_free(img);
        ok = false;
    }
    return ok;
}

void vui_emoji_set_rasterizer(VuiEmojiRasterFn fn) { g_raster_override = fn; }

void vui_emoji_reset_for_tests(int pixel_size) {
    g_cache = EmojiGlyphCache();
    g_cache.pixel_size = pixel_size;
    vui_flag_sheet_unload();
}

uint32_t vui_emoji_glyph_for_sequence(const uint8_t* b, size_t n) {
    if (g_cache.pixel_size <= 0 || g_cache.withheld || !b || n == 0) return 0;
    std::string seq(reinterpret_cast<const char*>(b), n);
    auto it = g_cache.index.find(seq);
    if (it != g_cache.index.end()) {
        const EmojiEntry& e = g_cache.entries[size_t(it->second)];
        return e.valid ? e.codepoint : 0;
    }
    if (g_cache.failed.count(seq)) return 0;
    if (g_cache.entries.size() >= VUI_EMOJI_MAX_ENTRIES || g_cache.pixel_bytes > VUI_EMOJI_PIXEL_BUDGET - 1) return 0;
    EmojiEntry e;
    e.sequence = seq;
    if (!rasterize_into(e, g_cache.pixel_size)) {
        remember_failure(seq);
        return 0;
    }
    e.codepoint = VUI_EMOJI_FIRST_CODEPOINT + uint32_t(g_cache.entries.size());
    g_cache.pixel_bytes += int64_t(e.pixels.size());
    g_cache.atlas_dirty = true;
    g_cache.index.emplace(seq, int(g_cache.entries.size()));
    g_cache.entries.push_back(std::move(e));
    return g_cache.entries.back().codepoint;
}

void vui_emoji_withhold_glyphs() {
    g_cache.withheld = true;
    // The font the glyphs were attached to belongs to the atlas being replaced.
    g_cache.glyph_font = nullptr;
}

void vui_rebuild_emoji_glyphs(ImFontAtlas* atlas, ImFont* base_font, float s) {
    g_cache.withheld = false;
    g_cache.glyph_font = base_font;
    int n = int(s + 0.5f);
    if (n != g_cache.pixel_size) {
        g_cache.pixel_size = n;
        g_cache.pixel_bytes = 0;
        g_cache.failed.clear();
        g_cache.failed_order.clear();
        for (EmojiEntry& e : g_cache.entries) {
            e.pixels.clear();
            e.pixels.shrink_to_fit();
            e.valid = false;
            e.width = e.height = 0;
            if (g_cache.pixel_bytes < VUI_EMOJI_PIXEL_BUDGET && n > 0 && rasterize_into(e, n))
                g_cache.pixel_bytes += int64_t(e.pixels.size());
        }
    }
    for (EmojiEntry& e : g_cache.entries) {
        e.rect_id = -1;
        if (!base_font || !atlas || !e.valid) continue;
        e.rect_id = atlas->AddCustomRectFontGlyph(base_font, ImWchar(e.codepoint), e.width, e.height,
                                                  float(e.width + 1), ImVec2(0.0f, (s - float(e.height)) * 0.5f));
    }
}

void vui_emoji_finish_atlas(ImFontAtlas* atlas) {
    bool any = false;
    for (const EmojiEntry& e : g_cache.entries) any |= e.rect_id >= 0;
    if (atlas && any) {
        unsigned char* px = nullptr;
        int aw = 0, ah = 0;
        atlas->GetTexDataAsRGBA32(&px, &aw, &ah);
        for (const EmojiEntry& e : g_cache.entries) {
            if (e.rect_id < 0 || !px || e.rect_id >= atlas->CustomRects.Size) continue;
            const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(e.rect_id);
            if (!r->IsPacked()) continue;
            int rows = e.height < int(r->Height) ? e.height : int(r->Height);
            int cols = e.width < int(r->Width) ? e.width : int(r->Width);
            for (int y = 0; y < rows; ++y)
                std::memcpy(px + (size_t(r->Y + y) * size_t(aw) + r->X) * 4, e.pixels.data() + size_t(y) * e.width * 4,
                            size_t(cols) * 4);
            if (g_cache.glyph_font)
                if (const ImFontGlyph* g = g_cache.glyph_font->FindGlyphNoFallback(ImWchar(e.codepoint)))
                    const_cast<ImFontGlyph*>(g)->Colored = 1;
        }
    }
    g_cache.atlas_dirty = false;
}

bool vui_emoji_atlas_dirty() { return g_cache.atlas_dirty; }
int vui_emoji_pixel_size() { return g_cache.pixel_size; }
int vui_emoji_entry_count() { return int(g_cache.entries.size()); }
int64_t vui_emoji_pixel_bytes() { return g_cache.pixel_bytes; }

bool vui_emoji_entry(uint32_t cp, int* w, int* h, const uint8_t** px, int* rect_id) {
    if (cp < VUI_EMOJI_FIRST_CODEPOINT || cp - VUI_EMOJI_FIRST_CODEPOINT >= g_cache.entries.size()) return false;
    const EmojiEntry& e = g_cache.entries[cp - VUI_EMOJI_FIRST_CODEPOINT];
    if (w) *w = e.width;
    if (h) *h = e.height;
    if (px) *px = e.pixels.empty() ? nullptr : e.pixels.data();
    if (rect_id) *rect_id = e.rect_id;
    return true;
}

// ---- conversions ------------------------------------------------------------

namespace {

// Display text, stopping before a piece would pass `limit` bytes.
std::string to_display(std::string_view text, size_t limit) {
    std::string out;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size(), at = 0;
    auto copy_plain = [&](size_t from, size_t to) -> bool {
        while (from < to) {
            uint32_t cp = 0;
            size_t len = vui_utf8_decode(t + from, to - from, &cp);
            // Private-use code points already in the text would show as
            // whichever emoji holds that number.
            if (len == 4 && is_private_plane(cp)) {
                if (out.size() + 3 > limit) return false;
                append_cp(out, 0xFFFD);
            } else {
                if (out.size() + len > limit) return false;
                out.append(text.data() + from, len);
            }
            from += len;
        }
        return true;
    };
    while (at < n) {
        size_t start = 0, len = 0;
        if (!vui_emoji_next_cluster(t, n, at, &start, &len)) {
            copy_plain(at, n);
            break;
        }
        if (!copy_plain(at, start)) break;
        uint32_t cp = vui_emoji_glyph_for_sequence(t + start, len);
        if (cp) {
            if (out.size() + 4 > limit) break;
            append_cp(out, cp);
        } else if (!copy_plain(start, start + len)) {
            break;
        }
        at = start + len;
    }
    return out;
}

std::string to_stored(std::string_view text, size_t limit) {
    std::string out;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size(), at = 0;
    while (at < n) {
        uint32_t cp = 0;
        size_t len = vui_utf8_decode(t + at, n - at, &cp);
        std::string_view piece(text.data() + at, len);
        if (len == 4 && cp >= VUI_EMOJI_FIRST_CODEPOINT && cp - VUI_EMOJI_FIRST_CODEPOINT < g_cache.entries.size())
            piece = g_cache.entries[cp - VUI_EMOJI_FIRST_CODEPOINT].sequence;
        if (out.size() + piece.size() > limit) break;
        out.append(piece);
        at += len;
    }
    return out;
}

void write_out(const std::string& s, char* out) {
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = 0;
}

}  // namespace

std::string vui_emoji_display_string(std::string_view text) { return to_display(text, SIZE_MAX); }
std::string vui_emoji_stored_string(std::string_view text) { return to_stored(text, SIZE_MAX); }

void vui_emoji_to_display_text(const char* text, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    write_out(to_display(text ? text : "", out_size - 1), out);
}

void vui_display_text_to_emoji(const char* text, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    write_out(to_stored(text ? text : "", out_size - 1), out);
}

bool vui_emoji_edit_rewrite(std::string_view buf, size_t buf_size, size_t cursor, std::string* text,
                            size_t* new_cursor) {
    // Stored text can be far longer than display text, so the round trip is
    // made without any length limit; a result that does not fit the field
    // leaves the field as the user typed it.
    std::string display = to_display(to_stored(buf, SIZE_MAX), SIZE_MAX);
    if (display == buf || display.size() >= buf_size) return false;
    if (cursor > buf.size()) cursor = buf.size();
    std::string before = to_display(to_stored(buf.substr(0, cursor), SIZE_MAX), SIZE_MAX);
    if (text) *text = std::move(display);
    if (new_cursor) *new_cursor = before.size();
    return true;
}

int vui_emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit || !data->Buf) return 0;
    std::string text;
    size_t cursor = 0;
    int pos = data->CursorPos < 0 ? 0 : data->CursorPos;
    if (!vui_emoji_edit_rewrite(std::string_view(data->Buf, size_t(data->BufTextLen)), size_t(data->BufSize),
                                size_t(pos), &text, &cursor))
        return 0;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, text.data(), text.data() + text.size());
    data->CursorPos = data->SelectionStart = data->SelectionEnd = int(cursor);
    return 0;
}

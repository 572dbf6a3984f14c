// The colour emoji font backend: the colour emoji font found through
// fontconfig (or named by KESTRUNE_EMOJI_FONT), clusters shaped by
// HarfBuzz (flags, keycaps, skin tones, tag flags and joiner chains are
// ligatures of the font), glyphs loaded in colour from the font's bitmap
// strike by FreeType, composited and scaled down to the pixel size.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "emoji.h"

#if defined(KES_HAVE_EMOJI_FONT)
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#endif

namespace {

struct Backend {
    bool tried = false;
    bool available = false;
#if defined(KES_HAVE_EMOJI_FONT)
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* hb_font = nullptr;
    int strike_height = 0;  // the line height of the selected strike, in pixels
    int ascender = 0;
#endif
};
Backend g_backend;

#if defined(KES_HAVE_EMOJI_FONT)

std::string find_font_file() {
    if (const char* env = std::getenv("KESTRUNE_EMOJI_FONT")) return env;
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("emoji:color=true"));
    if (!pat) return path;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    if (match) {
        FcChar8* file = nullptr;
        FcBool color = FcFalse;
        // fontconfig always answers with some font; only a colour one will do.
        if (FcPatternGetBool(match, FC_COLOR, 0, &color) == FcResultMatch && color &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    // Nothing else in the program uses fontconfig: its caches go now.
    FcFini();
    return path;
}

void close_backend() {
    if (g_backend.hb_font) hb_font_destroy(g_backend.hb_font);
    if (g_backend.face) FT_Done_Face(g_backend.face);
    if (g_backend.library) FT_Done_FreeType(g_backend.library);
    g_backend.hb_font = nullptr;
    g_backend.face = nullptr;
    g_backend.library = nullptr;
}

bool open_backend() {
    std::string file = find_font_file();
    if (file.empty()) return false;
    if (FT_Init_FreeType(&g_backend.library) != 0) return false;
    if (FT_New_Face(g_backend.library, file.c_str(), 0, &g_backend.face) != 0) {
        close_backend();
        return false;
    }
    FT_Face f = g_backend.face;
    if (!FT_HAS_COLOR(f)) {
        close_backend();
        return false;
    }
    if (f->num_fixed_sizes > 0) {
        // The largest strike: it is scaled down to the UI's pixel size.
        int best = 0;
        for (int i = 1; i < f->num_fixed_sizes; ++i)
            if (f->available_sizes[i].height > f->available_sizes[best].height) best = i;
        if (FT_Select_Size(f, best) != 0) {
            close_backend();
            return false;
        }
        g_backend.strike_height = f->available_sizes[best].height;
    } else {
        if (FT_Set_Pixel_Sizes(f, 0, 128) != 0) {
            close_backend();
            return false;
        }
        g_backend.strike_height = int(f->size->metrics.height >> 6);
    }
    g_backend.ascender = int(f->size->metrics.ascender >> 6);
    if (g_backend.strike_height <= 0) {
        close_backend();
        return false;
    }
    g_backend.hb_font = hb_ft_font_create_referenced(f);
    if (!g_backend.hb_font) {
        close_backend();
        return false;
    }
    return true;
}

bool render(const uint8_t* bytes, size_t length, int p, VuiEmojiImage* img) {
    FT_Face f = g_backend.face;
    hb_buffer_t* buf = hb_buffer_create();
    if (!hb_buffer_allocation_successful(buf)) {
        hb_buffer_destroy(buf);
        return false;
    }
    hb_buffer_add_utf8(buf, reinterpret_cast<const char*>(bytes), int(length), 0, int(length));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(g_backend.hb_font, buf, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    int64_t advance = 0;
    bool ok = count > 0;
    for (unsigned i = 0; i < count && ok; ++i) {
        if (info[i].codepoint == 0) ok = false;  // .notdef: the font cannot draw it
        advance += pos[i].x_advance;
    }
    int cw = int((advance + 63) / 64), ch = g_backend.strike_height;
    if (!ok || cw <= 0 || cw > 16 * 1024) {
        hb_buffer_destroy(buf);
        return false;
    }
    int out_w = int(std::ceil(double(advance) / 64.0 * p / ch));
    if (out_w <= 0 || out_w > 1024 || p > 1024) {
        hb_buffer_destroy(buf);
        return false;
    }
    // Premultiplied canvas, one line high, as wide as the shaped run.
    std::vector<uint8_t> canvas(size_t(cw) * size_t(ch) * 4, 0);
    int64_t pen = 0;
    for (unsigned i = 0; i < count && ok; ++i) {
        if (FT_Load_Glyph(f, info[i].codepoint, FT_LOAD_COLOR) != 0) {
            ok = false;
            break;
        }
        FT_GlyphSlot g = f->glyph;
        if (g->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) {
            ok = false;
            break;
        }
        const FT_Bitmap& bm = g->bitmap;
        int gx = int((pen + pos[i].x_offset) / 64) + g->bitmap_left;
        int gy = g_backend.ascender - g->bitmap_top - int(pos[i].y_offset / 64);
        for (unsigned y = 0; y < bm.rows; ++y) {
            int cy = gy + int(y);
            if (cy < 0 || cy >= ch) continue;
            const uint8_t* row = bm.buffer + int64_t(y) * bm.pitch;
            for (unsigned x = 0; x < bm.width; ++x) {
                int cx = gx + int(x);
                if (cx < 0 || cx >= cw) continue;
                uint8_t r, gr, b, a;
                if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
                    b = row[x * 4], gr = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
                } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    r = gr = b = a = row[x];
                } else {
                    continue;
                }
                uint8_t* d = canvas.data() + (size_t(cy) * size_t(cw) + size_t(cx)) * 4;
                // Source over destination, premultiplied.
                int inv = 255 - a;
                d[0] = uint8_t(r + d[0] * inv / 255);
                d[1] = uint8_t(gr + d[1] * inv / 255);
                d[2] = uint8_t(b + d[2] * inv / 255);
                d[3] = uint8_t(a + d[3] * inv / 255);
            }
        }
        pen += pos[i].x_advance;
    }
    hb_buffer_destroy(buf);
    if (!ok) return false;
    // Straight alpha, then the area average to the pixel size.
    for (size_t i = 0; i < canvas.size(); i += 4) {
        int a = canvas[i + 3];
        if (a > 0 && a < 255)
            for (int c = 0; c < 3; ++c) {
                int v = canvas[i + c] * 255 / a;
                canvas[i + c] = uint8_t(v > 255 ? 255 : v);
            }
    }
    uint8_t* px = new (std::nothrow) uint8_t[size_t(out_w) * size_t(p) * 4];
    if (!px) return false;
    vui_box_filter_rgba(canvas.data(), cw, ch, cw * 4, px, out_w, p);
    img->width = out_w;
    img->height = p;
    img->pixels = px;
    return true;
}

#endif

}  // namespace

void vui_emoji_backend_probe() {
    if (g_backend.tried) return;
    g_backend.tried = true;
#if defined(KES_HAVE_EMOJI_FONT)
    if (!open_backend()) return;
    g_backend.available = true;
    static const uint8_t kGrin[] = {0xF0, 0x9F, 0x98, 0x80};
    VuiEmojiImage img{0, 0, nullptr};
    g_backend.available = vui_emoji_render_font(kGrin, sizeof kGrin, 16, &img);
    vui_emoji_image_free(&img);
    if (!g_backend.available) close_backend();
#endif
}

bool vui_emoji_backend_available() {
    vui_emoji_backend_probe();
    return g_backend.available;
}

const char* vui_emoji_backend_name() { return vui_emoji_backend_available() ? "freetype" : "none"; }

bool vui_emoji_render_font(const uint8_t* bytes, size_t length, int p, VuiEmojiImage* img) {
    if (!img) return false;
    *img = VuiEmojiImage{0, 0, nullptr};
#if defined(KES_HAVE_EMOJI_FONT)
    if (!g_backend.face || !g_backend.hb_font || !bytes || length == 0 || length > 4096 || p <= 0) return false;
    return render(bytes, length, p, img);
#else
    (void)bytes, (void)length, (void)p;
    return false;
#endif
}

// Tests choose another font through the environment and probe again.
void vui_emoji_backend_reset_for_tests() {
#if defined(KES_HAVE_EMOJI_FONT)
    close_backend();
#endif
    g_backend = Backend();
}

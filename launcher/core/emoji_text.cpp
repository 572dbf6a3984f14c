// Emoji clusters in UTF-8 text, the flag sheet and the box filter.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "emoji.h"
#include "window.h"

// ---- UTF-8 ------------------------------------------------------------------

size_t vui_utf8_decode(const uint8_t* b, size_t n, uint32_t* cp) {
    uint32_t dummy;
    if (!cp) cp = &dummy;
    if (!b || n == 0) return 0;
    uint8_t c = b[0];
    size_t need;
    uint32_t v;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        need = 1, v = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2, v = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3, v = c & 0x07;
    } else {
        *cp = 0xFFFD;
        return 1;
    }
    if (n < need + 1) {
        *cp = 0xFFFD;
        return 1;
    }
    for (size_t i = 1; i <= need; ++i) {
        if ((b[i] & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (b[i] & 0x3F);
    }
    *cp = v;
    return need + 1;
}

int vui_utf8_encode(uint32_t cp, uint8_t out[4]) {
    if (cp < 0x80) {
        out[0] = uint8_t(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = uint8_t(0xC0 | (cp >> 6));
        out[1] = uint8_t(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = uint8_t(0xE0 | (cp >> 12));
        out[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = uint8_t(0xF0 | ((cp >> 18) & 0x07));
    out[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (cp & 0x3F));
    return 4;
}

// ---- code point sets --------------------------------------------------------

namespace {

struct Range {
    uint32_t lo, hi;
};

const Range kPresentation[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

const Range kTextStyle[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23ED, 0x23EF}, {0x23F1, 0x23F2},
    {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FC},
    {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x265F, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B},
    {0x267E, 0x267E}, {0x2692, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A7}, {0x26B0, 0x26B1},
    {0x26C8, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D3}, {0x26E9, 0x26F1}, {0x26F4, 0x26F4}, {0x26F7, 0x26F9},
    {0x2702, 0x2704}, {0x2708, 0x2709}, {0x270C, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714},
    {0x2716, 0x2716}, {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x2763, 0x2764}, {0x27A1, 0x27A1}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

template <size_t N>
bool in_ranges(const Range (&r)[N], uint32_t cp) {
    size_t lo = 0, hi = N;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (cp < r[mid].lo) hi = mid;
        else if (cp > r[mid].hi) lo = mid + 1;
        else return true;
    }
    return false;
}

bool is_regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool is_tone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }

}  // namespace

bool vui_is_emoji_presentation(uint32_t cp) { return in_ranges(kPresentation, cp); }
bool vui_is_emoji_text_style(uint32_t cp) { return in_ranges(kTextStyle, cp); }

// ---- clusters ---------------------------------------------------------------

size_t vui_emoji_cluster_length(const uint8_t* b, size_t n) {
    if (!b || n == 0) return 0;
    uint32_t c = 0;
    size_t pos = vui_utf8_decode(b, n, &c);
    // The code point at pos, or 0 at the end of the text.
    auto peek = [&](size_t at, uint32_t* cp) -> size_t {
        if (at >= n) return 0;
        return vui_utf8_decode(b + at, n - at, cp);
    };
    uint32_t next = 0;
    size_t len;
    if (is_regional(c)) {
        if ((len = peek(pos, &next)) && is_regional(next)) return pos + len;
        return pos;
    }
    if (c == '#' || c == '*' || (c >= '0' && c <= '9')) {
        size_t at = pos;
        if ((len = peek(at, &next)) && next == 0xFE0F) at += len;
        if ((len = peek(at, &next)) && next == 0x20E3) return at + len;
        return 0;
    }
    if (vui_is_emoji_presentation(c) || is_tone(c)) {
        if ((len = peek(pos, &next)) && next == 0xFE0F) pos += len;
        if (!is_tone(c) && (len = peek(pos, &next)) && is_tone(next)) pos += len;
        size_t at = pos;
        while ((len = peek(at, &next)) && next >= 0xE0020 && next <= 0xE007E) at += len;
        if (at > pos && (len = peek(at, &next)) && next == 0xE007F) pos = at + len;
        return pos;
    }
    if (vui_is_emoji_text_style(c)) {
        if (!((len = peek(pos, &next)) && next == 0xFE0F)) return 0;
        pos += len;
        if ((len = peek(pos, &next)) && is_tone(next)) pos += len;
        return pos;
    }
    return 0;
}

bool vui_emoji_next_cluster(const uint8_t* t, size_t n, size_t from, size_t* start, size_t* cluster_length) {
    if (!t) return false;
    size_t at = from;
    while (at < n) {
        size_t len = vui_emoji_cluster_length(t + at, n - at);
        if (len == 0) {
            at += vui_utf8_decode(t + at, n - at, nullptr);
            continue;
        }
        size_t end = at + len;
        while (end < n) {
            uint32_t cp = 0;
            size_t jl = vui_utf8_decode(t + end, n - end, &cp);
            if (cp != 0x200D) break;
            size_t more = vui_emoji_cluster_length(t + end + jl, n - end - jl);
            if (more == 0) break;
            end += jl + more;
        }
        if (start) *start = at;
        if (cluster_length) *cluster_length = end - at;
        return true;
    }
    return false;
}

bool vui_flag_letters(const uint8_t* b, size_t n, char* first, char* second) {
    if (!b || n != 8) return false;
    if (b[0] != 0xF0 || b[1] != 0x9F || b[2] != 0x87 || b[4] != 0xF0 || b[5] != 0x9F || b[6] != 0x87) return false;
    if (b[3] < 0xA6 || b[3] > 0xBF || b[7] < 0xA6 || b[7] > 0xBF) return false;
    if (first) *first = char('A' + (b[3] - 0xA6));
    if (second) *second = char('A' + (b[7] - 0xA6));
    return true;
}

// ---- flag sheet -------------------------------------------------------------

namespace {

struct FlagSheet {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, cell_w = 0, cell_h = 0;
    bool present[26][26] = {};
    bool loaded = false;
};
FlagSheet g_sheet;

// A sheet is an asset image; anything past this is not one.
constexpr int kSheetMaxSide = 26 * 1024;

}  // namespace

bool vui_flag_sheet_set_pixels(const uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 25 || h <= 25 || w % 26 || h % 26 || w > kSheetMaxSide || h > kSheetMaxSide) return false;
    FlagSheet s;
    s.pixels.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
    s.width = w;
    s.height = h;
    s.cell_w = w / 26;
    s.cell_h = h / 26;
    for (int r = 0; r < 26; ++r)
        for (int c = 0; c < 26; ++c) {
            bool any = false;
            for (int y = r * s.cell_h; y < (r + 1) * s.cell_h && !any; ++y) {
                const uint8_t* row = s.pixels.data() + (size_t(y) * size_t(w) + size_t(c * s.cell_w)) * 4;
                for (int x = 0; x < s.cell_w; ++x)
                    if (row[x * 4 + 3]) {
                        any = true;
                        break;
                    }
            }
            s.present[r][c] = any;
        }
    s.loaded = true;
    g_sheet = std::move(s);
    return true;
}

bool vui_flag_sheet_load(const char* path) {
    int w = 0, h = 0;
    unsigned char* px = vui_image_load_rgba(path, &w, &h);
    if (!px) return false;
    bool ok = vui_flag_sheet_set_pixels(px, w, h);
    vui_image_free(px);
    return ok;
}

bool vui_flag_sheet_loaded() { return g_sheet.loaded; }
void vui_flag_sheet_unload() { g_sheet = FlagSheet(); }

void vui_flag_sheet_cell_size(int* w, int* h) {
    if (w) *w = g_sheet.cell_w;
    if (h) *h = g_sheet.cell_h;
}

bool vui_flag_sheet_has_flag(char a, char b) {
    if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z' || !g_sheet.loaded) return false;
    return g_sheet.present[a - 'A'][b - 'A'];
}

void vui_box_filter_rgba(const uint8_t* src, int sw, int sh, int stride, uint8_t* dst, int dw, int dh) {
    for (int y = 0; y < dh; ++y) {
        int y0 = int(int64_t(y) * sh / dh);
        int y1 = int(int64_t(y + 1) * sh / dh);
        if (y1 < y0 + 1) y1 = y0 + 1;
        if (y1 > sh) y1 = sh;
        for (int x = 0; x < dw; ++x) {
            int x0 = int(int64_t(x) * sw / dw);
            int x1 = int(int64_t(x + 1) * sw / dw);
            if (x1 < x0 + 1) x1 = x0 + 1;
            if (x1 > sw) x1 = sw;
            double sa = 0, sr = 0, sg = 0, sb = 0;
            int count = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) {
                    const uint8_t* p = src + size_t(yy) * size_t(stride) + size_t(xx) * 4;
                    double a = p[3] / 255.0;
                    sa += a;
                    sr += p[0] * a;
                    sg += p[1] * a;
                    sb += p[2] * a;
                    ++count;
                }
            uint8_t* o = dst + (size_t(y) * size_t(dw) + size_t(x)) * 4;
            if (count == 0 || sa <= 0.0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            o[3] = uint8_t(int(sa / count * 255.0 + 0.5));
            o[0] = uint8_t(int(sr / sa + 0.5));
            o[1] = uint8_t(int(sg / sa + 0.5));
            o[2] = uint8_t(int(sb / sa + 0.5));
        }
    }
}

bool vui_flag_sheet_render(char a, char b, int h, VuiEmojiImage* img) {
    if (!img) return false;
    *img = VuiEmojiImage{0, 0, nullptr};
    if (h <= 0 || h > 1024 || !vui_flag_sheet_has_flag(a, b)) return false;
    if (a >= 'a') a = char(a - 'a' + 'A');
    if (b >= 'a') b = char(b - 'a' + 'A');
    int w = int(double(h) * g_sheet.cell_w / g_sheet.cell_h + 0.5);
    if (w <= 0 || w > 1024) return false;
    uint8_t* px = new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 4];
    if (!px) return false;
    const uint8_t* cell = g_sheet.pixels.data() +
                          (size_t(a - 'A') * size_t(g_sheet.cell_h) * size_t(g_sheet.width) +
                           size_t(b - 'A') * size_t(g_sheet.cell_w)) * 4;
    vui_box_filter_rgba(cell, g_sheet.cell_w, g_sheet.cell_h, g_sheet.width * 4, px, w, h);
    img->width = w;
    img->height = h;
    img->pixels = px;
    return true;
}

void vui_emoji_image_free(VuiEmojiImage* img) {
    if (!img) return;
    delete[] img->pixels;
    img->pixels = nullptr;
    img->width = img->height = 0;
}

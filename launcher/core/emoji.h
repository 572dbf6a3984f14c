// Colour emoji in launcher text. The UI font atlas draws monochrome glyphs
// only, so each distinct emoji cluster found in UTF-8 text is rasterised
// once into an RGBA image, given a private-use code point from U+F0000 up
// and registered as a custom glyph of the base font. Text is turned into
// display text (clusters replaced by their code points) before drawing and
// back into stored text (clusters restored) before saving or sending.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ImFont;
struct ImFontAtlas;
struct ImGuiInputTextCallbackData;

// Hand-over record of one rasterised image: straight-alpha RGBA.
struct VuiEmojiImage {
    int32_t width;
    int32_t height;
    uint8_t* pixels;  // width * height * 4 bytes, released by vui_emoji_image_free
};

size_t vui_utf8_decode(const uint8_t* bytes, size_t length, uint32_t* code_point);
int vui_utf8_encode(uint32_t code_point, uint8_t out[4]);
bool vui_is_emoji_presentation(uint32_t cp);
bool vui_is_emoji_text_style(uint32_t cp);
size_t vui_emoji_cluster_length(const uint8_t* bytes, size_t length);
bool vui_emoji_next_cluster(const uint8_t* text, size_t length, size_t from, size_t* start, size_t* cluster_length);
bool vui_flag_letters(const uint8_t* bytes, size_t length, char* first, char* second);

// Flag sheet: 26 x 26 cells, row = first letter, column = second letter.
bool vui_flag_sheet_load(const char* path);
// Takes a decoded image (copied); false when its sides are not multiples of
// 26 above 25 or it is too large.
bool vui_flag_sheet_set_pixels(const uint8_t* rgba, int width, int height);
bool vui_flag_sheet_loaded();
void vui_flag_sheet_unload();
void vui_flag_sheet_cell_size(int* width, int* height);
bool vui_flag_sheet_has_flag(char first, char second);
bool vui_flag_sheet_render(char first, char second, int pixel_height, VuiEmojiImage* image);
// Area-average scaling of a straight-alpha RGBA image, colours weighted by
// alpha; dst is dst_w * dst_h * 4 bytes.
void vui_box_filter_rgba(const uint8_t* src, int src_w, int src_h, int src_stride, uint8_t* dst, int dst_w, int dst_h);

// Colour emoji font backend.
void vui_emoji_backend_probe();
bool vui_emoji_backend_available();
const char* vui_emoji_backend_name();  // "freetype" when available, else "none"
bool vui_emoji_render_font(const uint8_t* bytes, size_t length, int pixel_size, VuiEmojiImage* image);
bool vui_emoji_rasterize(const uint8_t* bytes, size_t length, int pixel_size, VuiEmojiImage* image);
void vui_emoji_image_free(VuiEmojiImage* image);

// Glyph cache.
enum { VUI_EMOJI_MAX_ENTRIES = 1024, VUI_EMOJI_MAX_FAILED = 256 };
constexpr uint32_t VUI_EMOJI_FIRST_CODEPOINT = 0xF0000;
constexpr int64_t VUI_EMOJI_PIXEL_BUDGET = 8 * 1024 * 1024;
uint32_t vui_emoji_glyph_for_sequence(const uint8_t* bytes, size_t length);
void vui_rebuild_emoji_glyphs(ImFontAtlas* atlas, ImFont* base_font, float font_size);
// For an atlas built without the emoji glyphs: until the next glyph rebuild
// every cluster maps to 0 (plain text) and nothing is rasterised, even where
// an earlier atlas held the glyph.
void vui_emoji_withhold_glyphs();
// After the atlas is built: copies every rasterised emoji into its
// rectangle, marks its glyph coloured (text colour does not tint it) and
// clears atlas_dirty.
void vui_emoji_finish_atlas(ImFontAtlas* atlas);
bool vui_emoji_atlas_dirty();
int vui_emoji_pixel_size();
int vui_emoji_entry_count();
int64_t vui_emoji_pixel_bytes();
// Entry of a code point, for the atlas and the tests; false when none.
bool vui_emoji_entry(uint32_t code_point, int* width, int* height, const uint8_t** pixels, int* rect_id);

// Conversions. Both always terminate out when out_size > 0 and never write
// more than out_size bytes.
void vui_emoji_to_display_text(const char* text, char* out, size_t out_size);
void vui_display_text_to_emoji(const char* text, char* out, size_t out_size);
std::string vui_emoji_display_string(std::string_view text);
std::string vui_emoji_stored_string(std::string_view text);
int vui_emoji_input_callback(ImGuiInputTextCallbackData* data);
// The callback's decision on a field's text, without the UI library: true
// and the new text and cursor when the field must be rewritten.
bool vui_emoji_edit_rewrite(std::string_view buffer, size_t buffer_size, size_t cursor, std::string* text,
                            size_t* new_cursor);

// The outline emoji font file merged into the UI font: the file named by
// KESTRUNE_OUTLINE_EMOJI_FONT when set (used as given), else `bundled` when
// it can be read, else the outline emoji font fontconfig finds; empty when
// there is none.
std::string vui_outline_emoji_font_path(const char* bundled);

// For tests: a replacement for the font backend (null restores it), and a
// return to the empty state (cache, failures, sheet, backend probe).
typedef bool (*VuiEmojiRasterFn)(const uint8_t* bytes, size_t length, int pixel_size, VuiEmojiImage* image);
void vui_emoji_set_rasterizer(VuiEmojiRasterFn fn);
void vui_emoji_reset_for_tests(int pixel_size);
void vui_emoji_backend_reset_for_tests();

// Colour emoji in launcher text: UTF-8, clusters, flag letters, the flag
// sheet and its box filter, the glyph cache and the two conversions, with a
// fake rasteriser that counts its calls.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emoji.h"
#include "tests/support/prerequisite.h"
#include "window.h"

// The file's own names: a batch compiles it with its neighbours.
namespace emoji_test {

namespace {

// Turns code points into UTF-8 with the encoder under test. Utf8DecodeAndEncode checks that
// encoder against the decoder, and the decoder against literal bytes.
std::string u8(std::initializer_list<uint32_t> cps) {
    std::string s;
    for (uint32_t cp : cps) {
        uint8_t b[4];
        int n = vui_utf8_encode(cp, b);
        s.append(reinterpret_cast<char*>(b), size_t(n));
    }
    return s;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Counts every call of the fake, failed ones included, so a test can tell a cache hit from a new
// drawing.
int g_raster_calls = 0;
std::string g_fail_prefix;  // sequences starting with it cannot be drawn
// Stands in for the font: draws a px by px square filled with 0x7F, so sizes and byte totals are
// easy to predict. A refused sequence leaves img untouched. The pixels come from new[] and pass to
// whoever receives the image.
bool counting_raster(const uint8_t* b, size_t n, int px, VuiEmojiImage* img) {
    ++g_raster_calls;
    std::string seq(reinterpret_cast<const char*>(b), n);
    if (!g_fail_prefix.empty() && seq.compare(0, g_fail_prefix.size(), g_fail_prefix) == 0) return false;
    img->width = px;
    img->height = px;
    img->pixels = new uint8_t[size_t(px) * px * 4];
    std::memset(img->pixels, 0x7F, size_t(px) * px * 4);
    return true;
}

// Sets the pixel size to 18 directly, so clusters can be looked up without a font build, and puts
// the counting fake in place of the font. Entries start empty, which is why the tests can expect
// the first cluster at U+F0000. The fake is removed again afterwards so that it does not leak into
// other tests.
struct LauncherEmoji : ::testing::Test {
    void SetUp() override {
        vui_emoji_reset_for_tests(18);
        vui_emoji_set_rasterizer(counting_raster);
        g_raster_calls = 0;
        g_fail_prefix.clear();
    }
    void TearDown() override {
        vui_emoji_set_rasterizer(nullptr);
        vui_emoji_reset_for_tests(0);
    }
};

}  // namespace

TEST_F(LauncherEmoji, Utf8DecodeAndEncode) {
    // The columns are the input bytes, the decoded code point and the bytes consumed. Malformed
    // input yields U+FFFD and consumes one byte, so a decoding loop always moves on and can pick
    // up again at the next byte.
    struct Case {
        std::vector<uint8_t> in;
        uint32_t cp;
        size_t len;
    } cases[] = {
        {{'A'}, 'A', 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xE2, 0x9D, 0xA4}, 0x2764, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xF0, 0x9F, 0x98}, 0xFFFD, 1},          // cut off by the end
        {{0xE2, 0x41, 0xA4}, 0xFFFD, 1},          // not a continuation byte
        {{0x80}, 0xFFFD, 1},                      // stray continuation byte
        {{0xFF}, 0xFFFD, 1},
        {{0xC0, 0x80}, 0, 2},                     // overlong forms are not rejected
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(vui_utf8_decode(c.in.data(), c.in.size(), &cp), c.len);
        EXPECT_EQ(cp, c.cp);
    }
    // Empty input returns 0 and accepts null for both pointers, so a loop must test for the end
    // itself and not rely on progress.
    EXPECT_EQ(vui_utf8_decode(nullptr, 0, nullptr), 0u);
    // Values at the edges of the encoded lengths: 0x7FF is the last with two bytes, 0x800 the
    // first with three, 0xFFFF the last with three, 0x10000 the first with four and 0x10FFFF the
    // highest code point.
    for (uint32_t cp : {0x41u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0xF0000u, 0x10FFFFu}) {
        uint8_t b[4];
        int n = vui_utf8_encode(cp, b);
        uint32_t back = 0;
        EXPECT_EQ(vui_utf8_decode(b, size_t(n), &back), size_t(n));
        EXPECT_EQ(back, cp);
    }
}

TEST_F(LauncherEmoji, ClusterTable) {
    // Start and length count bytes, not code points: the joined family is 4 + 3 + 4 + 3 + 4 = 18.
    // Parts that do not complete a sequence stay outside the cluster: a joiner followed by 'x'
    // leaves only the 4 bytes of the man, and a tag run without its end mark leaves 4 + 3 = 7, the
    // flag and its U+FE0F.
    struct Case {
        const char* name;
        std::string text;
        size_t start, length;  // length 0: no cluster
    } cases[] = {
        {"keycap with FE0F", u8({'1', 0xFE0F, 0x20E3}), 0, 7},
        {"keycap without FE0F", u8({'1', 0x20E3}), 0, 4},
        {"digit alone", "1", 0, 0},
        {"digit and FE0F only", u8({'#', 0xFE0F}), 0, 0},
        {"flag pair", u8({0x1F1EB, 0x1F1F7}), 0, 8},
        {"third indicator starts anew", u8({0x1F1EB, 0x1F1F7, 0x1F1EA}), 0, 8},
        {"heart alone is text", u8({0x2764}), 0, 0},
        {"heart with FE0F", u8({0x2764, 0xFE0F}), 0, 6},
        {"thumbs up with tone", u8({0x1F44D, 0x1F3FD}), 0, 8},
        {"family joined", u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), 0, 18},
        {"joiner without a cluster after it", u8({0x1F468, 0x200D, 'x'}), 0, 4},
        {"tag flag", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), 0, 28},
        {"tag run without its end", u8({0x1F3F4, 0xFE0F, 0xE0067, 0xE0062, 0xE0065}), 0, 7},
        {"text-style with tone", u8({0x261D, 0xFE0F, 0x1F3FB}), 0, 10},
        {"after plain text", "ab" + u8({0x1F600}) + "c", 2, 4},
        {"lone tone", u8({0x1F3FF}), 0, 4},
        {"plain text only", "hello", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is a start and length that no row expects, so a call that returned true without
        // setting them would be noticed.
        size_t start = 99, len = 99;
        bool found = vui_emoji_next_cluster(bytes(c.text), c.text.size(), 0, &start, &len);
        EXPECT_EQ(found, c.length != 0);
        if (found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(len, c.length);
        }
    }
    // Searching from byte 8 skips the first pair of 4-byte indicators. Pairing depends on where
    // the search starts, so callers must continue at the end of the previous cluster.
    std::string three = u8({0x1F1EB, 0x1F1F7, 0x1F1EA});
    size_t start = 0, len = 0;
    ASSERT_TRUE(vui_emoji_next_cluster(bytes(three), three.size(), 8, &start, &len));
    EXPECT_EQ(start, 8u);
    EXPECT_EQ(len, 4u) << "a lone indicator is a cluster of its own";
}

// The letter is the distance from U+1F1E6, which stands for A: 0x1F1EB - 0x1F1E6 = 5 gives F. The
// text must be exactly two indicators; one, three, a foreign second code point or a trailing byte
// is refused.
TEST_F(LauncherEmoji, FlagLetters) {
    char a = 0, b = 0;
    std::string fr = u8({0x1F1EB, 0x1F1F7});
    EXPECT_TRUE(vui_flag_letters(bytes(fr), fr.size(), &a, &b));
    EXPECT_EQ(a, 'F');
    EXPECT_EQ(b, 'R');
    std::string az = u8({0x1F1E6, 0x1F1FF});
    EXPECT_TRUE(vui_flag_letters(bytes(az), az.size(), &a, &b));
    EXPECT_EQ(std::string({a, b}), "AZ");
    for (const std::string& bad : {u8({0x1F1EB}), u8({0x1F1EB, 0x1F1F7, 0x1F1EA}), u8({0x1F1EB, 0x1F600}), fr + "x"})
        EXPECT_FALSE(vui_flag_letters(bytes(bad), bad.size(), &a, &b));
}

TEST_F(LauncherEmoji, FlagSheetCellsPresenceAndBoxFilter) {
    // The sheet is a grid of 26 by 26 cells, one for each pair of letters: 520 / 26 = 20 wide and
    // 390 / 26 = 15 high.
    const int W = 520, H = 390, cw = 20, ch = 15;
    std::vector<uint8_t> sheet(size_t(W) * H * 4, 0);
    // The first letter picks the row and the second the column, so F R and R F are different
    // cells. Returns the address of the pixel's red byte; alpha is 3 bytes further.
    auto at = [&](int row, int col, int x, int y) { return &sheet[(size_t(row * ch + y) * W + col * cw + x) * 4]; };
    // Cell (F, R): column 0 opaque with red 30, 60, 90 down rows 0..2;
    // column 1 transparent; columns 8..10 of rows 0..2: alpha 51 red 100,
    // alpha 204 red 200, alpha 0.
    const int F = 'F' - 'A', R = 'R' - 'A';
    for (int y = 0; y < 3; ++y) {
        uint8_t* p = at(F, R, 0, y);
        p[0] = uint8_t(30 * (y + 1)), p[3] = 255;
        // Alpha 51 is 0.2 and 204 is 0.8 of 255, so the two together weigh exactly 1 in each row
        // and the expected average below comes out whole.
        at(F, R, 8, y)[0] = 100, at(F, R, 8, y)[3] = 51;
        at(F, R, 9, y)[0] = 200, at(F, R, 9, y)[3] = 204;
    }
    ASSERT_TRUE(vui_flag_sheet_set_pixels(sheet.data(), W, H));
    int cell_w = 0, cell_h = 0;
    vui_flag_sheet_cell_size(&cell_w, &cell_h);
    EXPECT_EQ(cell_w, 20);
    EXPECT_EQ(cell_h, 15);
    // A cell counts as a flag when it has something opaque in it: (F, R) was painted above, (R, F)
    // is still fully transparent. Lower-case letters are accepted, and a digit is refused before
    // it can index outside the grid.
    EXPECT_TRUE(vui_flag_sheet_has_flag('F', 'R'));
    EXPECT_TRUE(vui_flag_sheet_has_flag('f', 'r'));
    EXPECT_FALSE(vui_flag_sheet_has_flag('R', 'F'));
    EXPECT_FALSE(vui_flag_sheet_has_flag('F', '1'));

    VuiEmojiImage img{};
    // The width follows the cell's shape: 18 * 20 / 15 = 24.
    ASSERT_TRUE(vui_flag_sheet_render('F', 'R', 18, &img));
    EXPECT_EQ(img.width, 24);
    EXPECT_EQ(img.height, 18);
    vui_emoji_image_free(&img);
    // Freeing also clears the record, so the same img can be used for the next render.
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.width, 0);

    // Height 5: width (int)(5 * 20 / 15 + 0.5) = 7; each output row covers 3
    // source rows. Pixel (0, 0) covers columns 0..1: alpha 3 of 6 opaque,
    // (int)(0.5 * 255 + 0.5) = 128, red (30 + 60 + 90) / 3 = 60. Pixel
    // (3, 0) covers columns 8..10: alpha sum 3 * (0.2 + 0.8) over 9 pixels,
    // (int)(1/3 * 255 + 0.5) = 85, red (100 * 0.2 + 200 * 0.8) / 1 = 180.
    ASSERT_TRUE(vui_flag_sheet_render('F', 'R', 5, &img));
    ASSERT_EQ(img.width, 7);
    EXPECT_EQ(img.pixels[3], 128);
    EXPECT_EQ(img.pixels[0], 60);
    // Colour is averaged with alpha as the weight, so a nearly transparent pixel hardly shifts it.
    // A plain average of the two reds would give 150 instead of 180.
    const uint8_t* p3 = img.pixels + 3 * 4;
    EXPECT_EQ(p3[3], 85);
    EXPECT_EQ(p3[0], 180);
    // Pixel 6 covers source columns 17..19, where nothing was painted. The alpha sum is 0 there,
    // so there is no weight to divide the colour by.
    EXPECT_EQ(img.pixels[6 * 4 + 3], 0) << "an empty box is transparent";
    vui_emoji_image_free(&img);

    // A flag the sheet has is drawn from it, without the font rasteriser.
    std::string fr = u8({0x1F1EB, 0x1F1F7});
    // The width tells the two sources apart: the sheet gives 24 at this height, the fake font
    // would give a square of 18.
    ASSERT_TRUE(vui_emoji_rasterize(bytes(fr), fr.size(), 18, &img));
    EXPECT_EQ(img.width, 24);
    EXPECT_EQ(g_raster_calls, 0);
    vui_emoji_image_free(&img);
}

TEST_F(LauncherEmoji, FlagSheetAcceptance) {
    // Both sides must be non-zero multiples of 26, so that every cell has whole pixels. 26 by 26,
    // one pixel per cell, is the smallest sheet.
    struct Case {
        int w, h;
        bool ok;
    } cases[] = {{520, 390, true}, {26, 26, true}, {25, 26, false}, {520, 389, false}, {27, 52, false}, {0, 0, false}};
    for (const Case& c : cases) {
        // The 4 spare bytes keep the pointer valid for the 0 by 0 row, so that row is refused for
        // its size and not for a null pointer.
        std::vector<uint8_t> px(size_t(c.w) * c.h * 4 + 4, 0);
        EXPECT_EQ(vui_flag_sheet_set_pixels(px.data(), c.w, c.h), c.ok) << c.w << "x" << c.h;
    }
    // A sheet file on disk: 32-bit TGA, 26 x 26, only cell (J, P) opaque.
    std::string path = testing::TempDir() + "/kes_flags_test.tga";
    {
        std::ofstream f(path, std::ios::binary);
        // Type 2 is uncompressed true colour; the two 26s are the low bytes of width and height,
        // followed by 32 bits per pixel. Descriptor 0x28 means 8 alpha bits and rows stored from
        // the top. Without the top-origin bit, the row written for J would be read counting from
        // the bottom.
        uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 26, 0, 32, 0x28};
        f.write(reinterpret_cast<char*>(head), 18);
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 26; ++x) {
                // TGA stores blue, green, red, alpha. Only alpha differs here, and each pixel is a
                // whole cell.
                uint8_t px[4] = {0, 0, 0, uint8_t((y == 'J' - 'A' && x == 'P' - 'A') ? 255 : 0)};
                f.write(reinterpret_cast<char*>(px), 4);
            }
    }
    // The loop above left an accepted sheet behind. Unloading it makes sure that what is found
    // afterwards came from the file.
    vui_flag_sheet_unload();
    EXPECT_FALSE(vui_flag_sheet_loaded());
    ASSERT_TRUE(vui_flag_sheet_load(path.c_str()));
    EXPECT_TRUE(vui_flag_sheet_loaded());
    EXPECT_TRUE(vui_flag_sheet_has_flag('J', 'P'));
    EXPECT_FALSE(vui_flag_sheet_has_flag('P', 'J'));
    EXPECT_FALSE(vui_flag_sheet_load("/nonexistent/flags.png"));
    EXPECT_TRUE(vui_flag_sheet_loaded()) << "a failed load keeps the earlier sheet";
    std::remove(path.c_str());
}

TEST_F(LauncherEmoji, EachClusterIsRasterisedOncePerSize) {
    // Three clusters but only two different ones, so two drawings. Code points are handed out in
    // order of first appearance: U+F0000 for the face, U+F0001 for the heart.
    std::string text = "hi " + u8({0x1F600}) + " and " + u8({0x1F600}) + u8({0x2764, 0xFE0F});
    std::string display = vui_emoji_display_string(text);
    EXPECT_EQ(g_raster_calls, 2);
    EXPECT_EQ(display, "hi " + u8({0xF0000}) + " and " + u8({0xF0000, 0xF0001}));
    EXPECT_TRUE(vui_emoji_atlas_dirty());
    EXPECT_EQ(vui_emoji_display_string(text), display);
    EXPECT_EQ(g_raster_calls, 2) << "known clusters are looked up, not drawn again";
    // The way back relies on the entry table: each mapped code point is replaced by the sequence
    // it was made for, here including the heart's U+FE0F.
    EXPECT_EQ(vui_emoji_stored_string(display), text);

    // The size is rounded to whole pixels before it is compared, so 18.2 is still 18 and the
    // existing images stay.
    vui_rebuild_emoji_glyphs(nullptr, nullptr, 18.2f);  // same pixel size
    EXPECT_EQ(g_raster_calls, 2);
    vui_rebuild_emoji_glyphs(nullptr, nullptr, 24.0f);
    EXPECT_EQ(g_raster_calls, 4) << "a new size draws every entry again";
    // Two square images of 24 by 24 at 4 bytes per pixel, 4608 in all. The images of the old size
    // no longer count.
    EXPECT_EQ(vui_emoji_pixel_bytes(), 2 * 24 * 24 * 4);
    int w = 0;
    // Entries keep their code points across a change of size, so text already converted remains
    // valid. Outputs the caller does not need may be null.
    ASSERT_TRUE(vui_emoji_entry(0xF0001, &w, nullptr, nullptr, nullptr));
    EXPECT_EQ(w, 24);
}

TEST_F(LauncherEmoji, NothingIsLookedUpBeforeTheFirstFontBuild) {
    // Undoes the fixture's size of 18. At size 0 a lookup answers 0 without drawing or making an
    // entry, and the conversion passes the text through unchanged.
    vui_emoji_reset_for_tests(0);
    std::string grin = u8({0x1F600});
    EXPECT_EQ(vui_emoji_glyph_for_sequence(bytes(grin), grin.size()), 0u);
    EXPECT_EQ(vui_emoji_display_string(grin), grin);
    EXPECT_EQ(g_raster_calls, 0);
}

// The first picture's atlas is built without the emoji; a glyph that an
// earlier window's atlas held must not be drawn from it (it would show as
// the fallback box), and a new cluster must not start the emoji font.
TEST_F(LauncherEmoji, TheFirstPicturesAtlasDrawsEmojiAsText) {
    ImGuiContext* ctx = ImGui::CreateContext();
    LauncherTheme theme;
    vui_launcher_theme_default(&theme);
    std::string grin = u8({0x1F600}), heart = u8({0x2764, 0xFE0F});
    // Gives the face an entry before the first build, so the test covers a known cluster as well
    // as a new one, the heart.
    ASSERT_EQ(vui_emoji_glyph_for_sequence(bytes(grin), grin.size()), 0xF0000u);

    vui_build_first_fonts_and_style(&theme, 1.0f, "", "");
    EXPECT_EQ(vui_emoji_display_string(grin + heart), grin + heart);
    // The one call is the lookup made before the build; neither the face nor the heart added
    // another.
    EXPECT_EQ(g_raster_calls, 1) << "no cluster is drawn for an atlas without emoji";
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(ImWchar(0xF0000)), nullptr);

    // The full build turns emoji on again. The face keeps its image, as the size is still 18, so
    // only the heart is drawn and the count goes from 1 to 2.
    vui_build_fonts_and_style(&theme, 1.0f, "", "", "", "");
    EXPECT_EQ(vui_emoji_display_string(grin + heart), u8({0xF0000, 0xF0001}));
    EXPECT_EQ(g_raster_calls, 2);
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(ImWchar(0xF0000)), nullptr);
    ImGui::DestroyContext(ctx);
}

TEST_F(LauncherEmoji, The1025thClusterStaysText) {
    // The three ranges hold 848 + 128 + 256 = 1232 code points, enough to overrun the table of
    // 1024. Each is 4 bytes long in UTF-8, hence the literal 4 in the lookups.
    std::vector<std::string> clusters;
    for (uint32_t cp = 0x1F300; cp <= 0x1F64F; ++cp) clusters.push_back(u8({cp}));
    for (uint32_t cp = 0x1F680; cp <= 0x1F6FF; ++cp) clusters.push_back(u8({cp}));
    for (uint32_t cp = 0x1F900; cp <= 0x1F9FF; ++cp) clusters.push_back(u8({cp}));
    ASSERT_GT(clusters.size(), 1025u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(vui_emoji_glyph_for_sequence(bytes(clusters[size_t(i)]), 4), 0xF0000u + uint32_t(i));
    // Index 1024 is the 1025th cluster. A full table answers 0, which the conversion takes as
    // leaving the original bytes in place; no earlier entry is pushed out for it.
    EXPECT_EQ(vui_emoji_glyph_for_sequence(bytes(clusters[1024]), 4), 0u);
    EXPECT_EQ(vui_emoji_display_string(clusters[1024]), clusters[1024]);
    EXPECT_EQ(vui_emoji_entry_count(), 1024);
    EXPECT_EQ(vui_emoji_glyph_for_sequence(bytes(clusters[5]), 4), 0xF0005u) << "known clusters still answer";
}

TEST_F(LauncherEmoji, UndrawableClustersUseNoCodePoints) {
    // A peer's text full of clusters the font cannot draw.
    g_fail_prefix = u8({0x1F9D1});
    // 5 tones times 400 code points make 2000 different failing sequences, almost twice the
    // table's 1024 places. If failures took places, the face below could get no code point.
    for (uint32_t tone = 0; tone < 5; ++tone)
        for (uint32_t cp = 0x1F300; cp < 0x1F300 + 400; ++cp) {
            std::string s = u8({0x1F9D1, 0x1F3FB + tone, 0x200D, cp});
            EXPECT_EQ(vui_emoji_glyph_for_sequence(bytes(s), s.size()), 0u);
        }
    EXPECT_EQ(vui_emoji_entry_count(), 0);
    std::string grin = u8({0x1F600});
    EXPECT_EQ(vui_emoji_glyph_for_sequence(bytes(grin), grin.size()), 0xF0000u) << "emoji still work afterwards";
    // A recent failure is remembered: it is not drawn again on every frame.
    std::string bad = u8({0x1F9D1, 0x1F3FF, 0x200D, 0x1F300 + 399});
    int calls = g_raster_calls;
    EXPECT_EQ(vui_emoji_glyph_for_sequence(bytes(bad), bad.size()), 0u);
    EXPECT_EQ(g_raster_calls, calls);
}

TEST_F(LauncherEmoji, PrivateUseTextNeverShowsAnEmoji) {
    std::string grin = u8({0x1F600});
    // U+F0000 must belong to a live entry here, otherwise the test would not show that a foreign
    // U+F0000 is kept from drawing the face.
    ASSERT_EQ(vui_emoji_glyph_for_sequence(bytes(grin), grin.size()), 0xF0000u);
    // Text from outside that already holds the code point of an entry.
    std::string text = "a" + u8({0xF0000}) + "b" + u8({0xFFFFD}) + u8({0xE000});
    // Code points of the range used for entries become U+FFFD, whether an entry exists (U+F0000)
    // or not (U+FFFFD). U+E000 lies in a different private use area and passes through.
    EXPECT_EQ(vui_emoji_display_string(text), "a" + u8({0xFFFD}) + "b" + u8({0xFFFD}) + u8({0xE000}));
}

TEST_F(LauncherEmoji, ConversionsStopAtTheBufferAndTerminate) {
    std::string text = "ab" + u8({0x1F600}) + "cd" + u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}) + "\xC3\xA9";
    std::string display = vui_emoji_display_string(text);
    ASSERT_EQ(display, "ab" + u8({0xF0000}) + "cd" + u8({0xF0001}) + "\xC3\xA9");
    // The display text is 2 + 4 + 2 + 4 + 2 = 14 bytes, so the sizes run from nothing at all to
    // one byte more than the text and its terminator need.
    for (size_t size = 0; size <= display.size() + 2; ++size) {
        SCOPED_TRACE(size);
        // The 8 bytes beyond size are guards: a write past the limit lands in them and changes a
        // '#' instead of damaging other memory.
        std::vector<char> out(size + 8, '#');
        vui_emoji_to_display_text(text.c_str(), out.data(), size);
        for (size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << "wrote past out_size";
        // With size 0 not even a terminator may be written, so there is no string to read back.
        if (size == 0) continue;
        std::string got(out.data());
        ASSERT_LT(got.size(), size);
        EXPECT_EQ(display.compare(0, got.size(), got), 0) << "a prefix of the display text";
        // A mapped code point that does not fit ends the output before it.
        if (size == 4 || size == 5 || size == 6) { EXPECT_EQ(got, "ab"); }
        // 7 is the first size with room for the glyph: 2 bytes of text, 4 of the code point and
        // the terminator. A code point is written whole or not at all.
        if (size == 7) { EXPECT_EQ(got, "ab" + u8({0xF0000})); }

        std::vector<char> back(size + 8, '#');
        // This direction grows the text, because the family's 4 bytes become 18 again. The stored
        // form is 28 bytes, more than the largest buffer here, so every round checks a cut-off
        // result.
        vui_display_text_to_emoji(display.c_str(), back.data(), size);
        for (size_t i = size; i < back.size(); ++i) ASSERT_EQ(back[i], '#') << "wrote past out_size";
        std::string b(back.data());
        EXPECT_EQ(text.compare(0, b.size(), b), 0) << "a prefix of the stored text";
    }
    // Room for one byte holds just the terminator.
    char one = 'x';
    vui_emoji_to_display_text(text.c_str(), &one, 1);
    EXPECT_EQ(one, 0);
}

TEST_F(LauncherEmoji, EveryFullyQualifiedEmojiRoundTrips) {
    std::ifstream in("/usr/share/unicode/emoji/emoji-test.txt");
    if (!in) TEST_MISSING("emoji-test.txt (unicode-data) is not installed");
    std::string line;
    // whole counts lines that form exactly one cluster, toned_text_style the known exceptions;
    // anything else goes to not_one, whose first member is named in the failure message.
    int lines = 0, whole = 0, toned_text_style = 0;
    std::vector<std::string> not_one;
    while (std::getline(in, line)) {
        // The code points stand before the semicolon as hexadecimal words separated by spaces.
        size_t semi = line.find(';');
        if (line.empty() || line[0] == '#' || semi == std::string::npos) continue;
        if (line.find("; fully-qualified") == std::string::npos) continue;
        std::istringstream hex(line.substr(0, semi));
        std::string text, word;
        while (hex >> word) text += u8({uint32_t(std::stoul(word, nullptr, 16))});
        ++lines;
        size_t start = 0, len = 0;
        uint32_t first = 0, second = 0;
        // The first two code points decide whether a line is one of the known exceptions. n1 is
        // the length of the first, so the second decode starts right after it.
        size_t n1 = vui_utf8_decode(bytes(text), text.size(), &first);
        vui_utf8_decode(bytes(text) + n1, text.size() - n1, &second);
        if (vui_emoji_next_cluster(bytes(text), text.size(), 0, &start, &len) && start == 0 && len == text.size())
            ++whole;
        else if (vui_is_emoji_text_style(first) && second >= 0x1F3FB && second <= 0x1F3FF)
            ++toned_text_style;  // a text-style base needs U+FE0F; the tone alone is the cluster
        else if (first == 0x1F7F0 && text.size() == 4)
            ++toned_text_style;  // the heavy equals sign lies outside the presentation set
        else
            not_one.push_back(line.substr(0, semi));
        // The brackets show that plain text on both sides survives and does not join the cluster.
        std::string framed = "<" + text + ">";
        std::string display = vui_emoji_display_string(framed);
        char out[512];
        vui_emoji_to_display_text(framed.c_str(), out, sizeof out);
        // The string version and the buffer version of the conversion must agree. 512 bytes leave
        // room for any single sequence, so truncation plays no part.
        ASSERT_EQ(display, out);
        char back[512];
        vui_display_text_to_emoji(out, back, sizeof back);
        // Holds for lines after the table has filled up too: their clusters stay as text in both
        // directions.
        ASSERT_EQ(std::string(back), framed) << line;
    }
    // Guards against a file that opens but is hardly parsed, where every per-line check would pass
    // for lack of lines.
    EXPECT_GT(lines, 3000);
    EXPECT_EQ(whole + toned_text_style, lines) << "first not one cluster: " << (not_one.empty() ? "" : not_one[0]);
    EXPECT_LT(toned_text_style, 40);
    // The list has more clusters than the table has places, so the table must end up exactly full.
    EXPECT_EQ(vui_emoji_entry_count(), 1024);
}

TEST_F(LauncherEmoji, EditCallbackKeepsLongStoredText) {
    // One family is 18 bytes stored but 4 bytes displayed. 63 of them take 63 * 4 = 252 bytes in
    // the field and 63 * 18 = 1134 when stored.
    std::string family = u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    std::string stored;
    for (int i = 0; i < 63; ++i) stored += family;
    std::string display = vui_emoji_display_string(stored);
    ASSERT_EQ(display.size(), 252u);
    ASSERT_EQ(vui_emoji_stored_string(display).size(), 63u * 18u) << "stored text is longer than 1,024 bytes";

    // The cursor is a byte offset and must be moved with the text. After the pasted family it
    // stands at 2 + 18 = 20 and ends at 2 + 4 = 6; a cursor before the cluster stays put, and one
    // past the end is clamped. Glyphs already in the field are kept. No rewrite happens when
    // nothing changes or when the result lacks room: 60 + 4 bytes and the terminator need 65, but
    // the size is 64.
    struct Case {
        const char* name;
        std::string buffer;
        size_t size, cursor;
        bool rewrite;
        std::string text;
        size_t new_cursor;
    } cases[] = {
        {"63 family glyphs in a 256-byte field", display, 256, 252, false, "", 0},
        {"a pasted cluster", "ab" + family + "c", 64, 20, true, "ab" + u8({0xF0000}) + "c", 6},
        {"cursor inside plain text", "ab" + family + "c", 64, 1, true, "ab" + u8({0xF0000}) + "c", 1},
        {"cursor past the end", "x" + family, 64, 500, true, "x" + u8({0xF0000}), 5},
        {"result does not fit", std::string(60, 'a') + u8({0x1F600}), 64, 0, false, "", 0},
        {"plain text", "hello", 64, 5, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        size_t cursor = 0;
        EXPECT_EQ(vui_emoji_edit_rewrite(c.buffer, c.size, c.cursor, &text, &cursor), c.rewrite);
        // The outputs are checked only after a rewrite; otherwise the caller keeps its own text
        // and cursor.
        if (c.rewrite) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(cursor, c.new_cursor);
        }
    }

    // Through the UI library's callback record.
    ImGuiContext* ctx = ImGui::CreateContext();
    char field[256];
    std::snprintf(field, sizeof field, "ab%sc", family.c_str());
    ImGuiInputTextCallbackData data;
    data.Ctx = ctx;
    data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    data.Buf = field;
    data.BufTextLen = int(std::strlen(field));
    data.BufSize = int(sizeof field);
    // The cursor starts at the end, 2 + 18 + 1 = 21. After the rewrite the end is 2 + 4 + 1 = 7,
    // and both selection ends must move there, since the old offsets would point past the shorter
    // text.
    data.CursorPos = data.BufTextLen;
    EXPECT_EQ(vui_emoji_input_callback(&data), 0);
    EXPECT_EQ(std::string(field), "ab" + u8({0xF0000}) + "c");
    EXPECT_EQ(data.CursorPos, 7);
    EXPECT_EQ(data.SelectionStart, 7);
    EXPECT_EQ(data.SelectionEnd, 7);
    ImGui::DestroyContext(ctx);
}

}  // namespace emoji_test

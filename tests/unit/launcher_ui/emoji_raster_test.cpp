// The colour emoji font backend on the system's colour emoji font (Debian's
// Noto Color Emoji: one bitmap strike 136 wide and 128 high), and the font
// build that puts its images into the UI atlas.
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emoji.h"
#include "window.h"
#include "tests/support/prerequisite.h"

namespace {

// The expected sizes in this test program come from this font's strike, so another colour font at
// the same path could fail them without a fault in the backend.
const char* kFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// Builds test input from code points through the launcher's own encoder. Four bytes hold the
// longest UTF-8 form, and n says how many of them were filled.
std::string u8(std::initializer_list<uint32_t> cps) {
    std::string s;
    for (uint32_t cp : cps) {
        uint8_t b[4];
        int n = vui_utf8_encode(cp, b);
        s.append(reinterpret_cast<char*>(b), size_t(n));
    }
    return s;
}

// The backend choice and the emoji cache outlive a single test, so both are reset before and after
// each one. The environment variable is cleared ahead of the backend reset, because the next
// choice of font depends on it.
struct LauncherEmojiRaster : ::testing::Test {
    void SetUp() override {
        if (access(kFont, R_OK) != 0) TEST_MISSING("fonts-noto-color-emoji is not installed");
        unsetenv("KESTRUNE_EMOJI_FONT");
        vui_emoji_backend_reset_for_tests();
        vui_emoji_reset_for_tests(0);
    }
    void TearDown() override {
        unsetenv("KESTRUNE_EMOJI_FONT");
        vui_emoji_backend_reset_for_tests();
        vui_emoji_reset_for_tests(0);
    }
    // Drops the return value on purpose: img starts zeroed, so a failure shows up as null pixels.
    // On success the caller owns the pixels and frees them with vui_emoji_image_free.
    static VuiEmojiImage render(const std::string& s, int px) {
        VuiEmojiImage img{};
        vui_emoji_rasterize(reinterpret_cast<const uint8_t*>(s.data()), s.size(), px, &img);
        return img;
    }
};

}  // namespace

TEST_F(LauncherEmojiRaster, SizesOfTheStrikeScaledToThePixelHeight) {
    ASSERT_TRUE(vui_emoji_backend_available());
    EXPECT_STREQ(vui_emoji_backend_name(), "freetype");
    // The height equals the requested pixel size, and the width keeps the 136 to 128 ratio,
    // rounded up: 18 * 136 / 128 = 19.125 gives 20, while 16 gives exactly 17. A sequence that
    // failed to form a ligature would come out wider than one glyph.
    struct Case {
        const char* name;
        std::string text;
        int px, w, h;
    } cases[] = {
        {"grinning face at 18", u8({0x1F600}), 18, 20, 18},
        {"grinning face at 16", u8({0x1F600}), 16, 17, 16},
        {"flag F R: one ligature", u8({0x1F1EB, 0x1F1F7}), 18, 20, 18},
        {"family: one ligature", u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), 18, 20, 18},
        {"keycap", u8({'1', 0xFE0F, 0x20E3}), 18, 20, 18},
        {"thumbs up with tone", u8({0x1F44D, 0x1F3FD}), 18, 20, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VuiEmojiImage img = render(c.text, c.px);
        ASSERT_NE(img.pixels, nullptr);
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        vui_emoji_image_free(&img);
    }
}

TEST_F(LauncherEmojiRaster, ColourAndStraightAlpha) {
    VuiEmojiImage img = render(u8({0x1F600}), 18);
    ASSERT_NE(img.pixels, nullptr);
    int opaque = 0, coloured = 0, edge = 0;
    long edge_peak = 0;
    for (int i = 0; i < img.width * img.height; ++i) {
        const uint8_t* p = img.pixels + i * 4;
        // The spread between the strongest and weakest channel measures colour: grey or white text
        // would give about 0, yellow a large value because its blue is low.
        int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        if (p[3] == 255) {
            ++opaque;
            if (hi - lo > 100) ++coloured;
        } else if (p[3] > 0 && p[3] < 96) {
            ++edge;
            edge_peak += hi;
        }
    }
    EXPECT_GT(opaque, 100);
    EXPECT_GT(coloured * 2, opaque) << "the yellow face is drawn in colour, not tinted text";
    ASSERT_GT(edge, 0);
    // Premultiplied colours of faint edge pixels would stay below their alpha.
    EXPECT_GT(edge_peak / edge, 150) << "colours are straight, not premultiplied";
    vui_emoji_image_free(&img);
}

TEST_F(LauncherEmojiRaster, UndrawableTextFailsWithNothingAllocated) {
    ASSERT_TRUE(vui_emoji_backend_available());
    for (const std::string& s : {std::string("A"), u8({0xF0000})}) {
        // Starts with junk values, so the checks below prove that a failing call clears all three
        // fields. The fake pointer is only compared, never read.
        VuiEmojiImage img{7, 7, reinterpret_cast<uint8_t*>(1)};
        EXPECT_FALSE(vui_emoji_render_font(reinterpret_cast<const uint8_t*>(s.data()), s.size(), 18, &img));
        EXPECT_EQ(img.pixels, nullptr);
        EXPECT_EQ(img.width, 0);
        EXPECT_EQ(img.height, 0);
    }
}

TEST_F(LauncherEmojiRaster, MissingFontMeansNoBackend) {
    setenv("KESTRUNE_EMOJI_FONT", "/nonexistent/emoji.ttf", 1);
    vui_emoji_backend_reset_for_tests();
    EXPECT_FALSE(vui_emoji_backend_available());
    EXPECT_STREQ(vui_emoji_backend_name(), "none");
    VuiEmojiImage img = render(u8({0x1F600}), 18);
    EXPECT_EQ(img.pixels, nullptr);
    // A font without colour glyphs is no emoji font either.
    setenv("KESTRUNE_EMOJI_FONT", "/usr/share/fonts/truetype/lato/Lato-Regular.ttf", 1);
    // The reset has to follow the change of the variable, otherwise the choice made for the
    // earlier path would still be in force.
    vui_emoji_backend_reset_for_tests();
    EXPECT_STREQ(vui_emoji_backend_name(), "none");
}

TEST_F(LauncherEmojiRaster, HeadlessFontBuildPutsTheEmojiIntoTheAtlas) {
    ImGuiContext* ctx = ImGui::CreateContext();
    LauncherTheme theme;
    vui_launcher_theme_default(&theme);
    // The first build sets the pixel size, which the fixture left at 0. Only then can the lookup
    // below make an entry, and the second build packs that entry into the atlas and clears the
    // dirty flag.
    vui_build_fonts_and_style(&theme, 1.0f, "", "", "", "");
    EXPECT_EQ(vui_emoji_pixel_size(), 18);
    std::string grin = u8({0x1F600});
    uint32_t cp = vui_emoji_glyph_for_sequence(reinterpret_cast<const uint8_t*>(grin.data()), grin.size());
    ASSERT_EQ(cp, 0xF0000u);
    EXPECT_TRUE(vui_emoji_atlas_dirty());
    vui_build_fonts_and_style(&theme, 1.0f, "", "", "", "");
    EXPECT_FALSE(vui_emoji_atlas_dirty());

    int w = 0, h = 0, rect = -1;
    const uint8_t* px = nullptr;
    ASSERT_TRUE(vui_emoji_entry(cp, &w, &h, &px, &rect));
    ASSERT_GE(rect, 0);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* tex = nullptr;
    int aw = 0, ah = 0;
    atlas->GetTexDataAsRGBA32(&tex, &aw, &ah);
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(rect);
    ASSERT_TRUE(r->IsPacked());
    EXPECT_EQ(int(r->Width), w);
    EXPECT_EQ(int(r->Height), h);
    // Compared row by row because the strides differ: an atlas row is aw pixels long, an image row
    // only w. Both hold 4 bytes per pixel.
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(tex + (size_t(r->Y + y) * aw + r->X) * 4, px + size_t(y) * w * 4, size_t(w) * 4), 0)
            << "row " << y;
    // The lookup without fallback returns null for an absent glyph, so a missing emoji cannot pass
    // as the fallback box.
    const ImFontGlyph* g = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(ImWchar(cp));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Colored) << "the text colour must not tint a colour glyph";
    EXPECT_FLOAT_EQ(g->AdvanceX, float(w + 1));
    ImGui::DestroyContext(ctx);
}

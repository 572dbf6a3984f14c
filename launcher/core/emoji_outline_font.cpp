// The outline emoji font: the font whose monochrome emoji glyphs are merged
// into the UI font, so that emoji in plain text (file names, text being
// typed) draw as outlines instead of the missing-glyph mark. Named by
// KESTRUNE_OUTLINE_EMOJI_FONT, else the copy beside the program, else the
// first outline font with emoji that fontconfig knows.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emoji.h"

#if defined(KES_HAVE_EMOJI_FONT)
#include <fontconfig/fontconfig.h>
#endif

namespace {

bool readable(const std::string& path) {
    if (path.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

#if defined(KES_HAVE_EMOJI_FONT)
std::string find_outline_font() {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("emoji:color=false"));
    FcCharSet* wanted = FcCharSetCreate();
    if (pat && wanted) {
        FcCharSetAddChar(wanted, 0x1F600);
        FcPatternAddCharSet(pat, FC_CHARSET, wanted);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res = FcResultNoMatch;
        // fontconfig ranks every font; the first that is not a colour font
        // and really holds the faces is the one.
        FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
        for (int i = 0; set && i < set->nfont && path.empty(); ++i) {
            FcPattern* f = set->fonts[i];
            FcBool color = FcFalse;
            FcCharSet* cs = nullptr;
            FcChar8* file = nullptr;
            if (FcPatternGetBool(f, FC_COLOR, 0, &color) == FcResultMatch && color) continue;
            if (FcPatternGetCharSet(f, FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, 0x1F600))
                continue;
            if (FcPatternGetString(f, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
        }
        if (set) FcFontSetDestroy(set);
    }
    if (wanted) FcCharSetDestroy(wanted);
    if (pat) FcPatternDestroy(pat);
    FcFini();
    return path;
}
#else
std::string find_outline_font() { return std::string(); }
#endif

}  // namespace

std::string vui_outline_emoji_font_path(const char* bundled) {
    if (const char* env = std::getenv("KESTRUNE_OUTLINE_EMOJI_FONT")) return env;
    if (bundled && readable(bundled)) return bundled;
    return find_outline_font();
}

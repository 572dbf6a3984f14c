// The save, memory-card, Transfer Pak and identity cards: their layout
// rules, texts and page-table predicates, and headless frames of the cards
// drawn with the UI library (no window, no renderer).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cards.h"
#include "launcher/core/save_media.h"
#include "model.h"
#include "pages.h"
#include "run.h"

// The file's own names: a batch compiles it with its neighbours.
namespace save_cards_test {

namespace {

LauncherModel g_model;

float seven_per_byte(const char* s) { return 7.0f * float(std::strlen(s)); }

// One frame of a 1100 x 880 UI with a full-size window, in which `draw`
// runs; the child windows it opened are listed by name afterwards.
template <class F>
std::vector<std::string> headless_frame(F draw, float width = 1100, float height = 880) {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.IniFilename = nullptr;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
    std::vector<std::string> names;
    for (ImGuiWindow* win : ctx->Windows)
        if (win->Active || win->WasActive) names.push_back(win->Name);
    ImGui::DestroyContext(ctx);
    return names;
}

// Windows whose own id (the last part of the name) begins with `id`.
int count_named(const std::vector<std::string>& names, const char* id) {
    int n = 0;
    for (const std::string& s : names) {
        size_t slash = s.rfind('/');
        n += slash != std::string::npos && s.compare(slash + 1, std::strlen(id), id) == 0;
    }
    return n;
}

}  // namespace

TEST(LauncherSaveCards, MemoryCardGrid) {
    struct Case {
        float aw;
        int slots;
        float width;
        int per_row;
    } cases[] = {
        {700, 2, 300, 2},
        {500, 2, 300, 1},
        {250, 2, 250, 1},  // narrower than a card, one per row: the full width
        {250, 1, 250, 1},
        {608, 2, 300, 2},  // exactly two cards and the gap
        {607, 2, 300, 1},
    };
    for (const Case& c : cases) {
        VuiCardGrid g = vui_memory_card_grid(c.aw, 8, c.slots);
        EXPECT_FLOAT_EQ(g.card_width, c.width) << c.aw;
        EXPECT_EQ(g.per_row, c.per_row) << c.aw;
    }
}

TEST(LauncherSaveCards, PakCardGrid) {
    struct Case {
        float aw;
        int cards;
        float width;
        int per_row;
    } cases[] = {
        {1000, 4, (1000 - 2 * 16) / 3.0f, 3},
        {1000, 1, 1000, 1},
        {600, 2, 600, 1},
        {632, 2, 308, 2},
        {0.5f, 1, 0.5f, 1},
    };
    for (const Case& c : cases) {
        VuiCardGrid g = vui_pak_card_grid(c.aw, 16, c.cards);
        EXPECT_FLOAT_EQ(g.card_width, c.width) << c.aw;
        EXPECT_EQ(g.per_row, c.per_row) << c.aw;
    }
}

TEST(LauncherSaveCards, BatteryFileNameIsCutFromTheRight) {
    struct Case {
        const char* path;
        float width;
        const char* shown;
    } cases[] = {
        {"/saves/game.srm", 100, "game.srm"},
        {"/saves/longer_name.srm", 50, "long\xE2\x80\xA6"},  // 4 bytes of name + 3 of the ellipsis
        {"/saves/game.srm", 20, "\xE2\x80\xA6"},            // not even one character fits
        {"C:\\saves\\x.srm", 200, "C:\\saves\\x.srm"},        // '\\' is a file-name character here
        {"dir/a\\b.srm", 200, "a\\b.srm"},
    };
    for (const Case& c : cases) {
        char out[128];
        vui_fit_name_right(vui_save_file_name(c.path), c.width, seven_per_byte, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.path;
    }
}

TEST(LauncherSaveCards, PakCardTitles) {
    char title[64];
    vui_pak_card_title(0, vui_accessory_row(1)->name, title, sizeof title);
    EXPECT_STREQ(title, "PLAYER 1 - TRANSFER PAK");
    vui_pak_card_title(3, "None", title, sizeof title);
    EXPECT_STREQ(title, "PLAYER 4 - NONE");
    vui_pak_card_title(1, std::string(100, 'x').c_str(), title, sizeof title);
    EXPECT_EQ(std::strlen(title), 63u);
    EXPECT_EQ(vui_accessory_row(0)->draw, nullptr);
    EXPECT_NE(vui_accessory_row(1)->draw, nullptr);
    EXPECT_EQ(vui_accessory_row(7), vui_accessory_row(0)) << "an unknown kind is the None row";
    EXPECT_EQ(vui_accessory_row(-1), vui_accessory_row(0));
}

TEST(LauncherSaveCards, PageTablePredicates) {
    struct Case {
        const char* name;
        const char* console;
        bool battery, identity, paks, cart;
        int pak_kind;
        int identity_visible, save_visible, tpak_visible;
    } cases[] = {
        {"this game", "nes", false, false, false, false, 0, 0, 0, 0},
        {"battery save", "snes", true, false, false, false, 0, 0, 1, 0},
        {"memory cards", "psx", false, false, false, false, 0, 0, 1, 0},
        {"identity row", "nds", false, true, false, false, 0, 1, 0, 0},
        {"pak with a cartridge", "n64", false, false, true, true, 0, 0, 0, 1},
        {"pak switched on, empty", "n64", false, false, true, false, 1, 0, 0, 1},
        {"pak switched off", "n64", false, false, true, true, -1, 0, 0, 0},
        {"no accessory switch", "n64", false, false, false, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleDescriptor d{};
        vui_fill_console_descriptor(c.console, &d);
        d.battery_save_path = c.battery ? "game.srm" : nullptr;
        d.identity_row = c.identity;
        d.accessory_paks = c.paks;
        d.player_count = 2;
        LauncherSettings s{};
        if (c.cart) std::snprintf(s.pak_rom_path[1], sizeof s.pak_rom_path[1], "game.gb");
        s.pak_kind[1] = c.pak_kind;
        vui_model_init(&g_model, &s, &d, "");
        EXPECT_EQ(vui_page_identity_visible(&g_model), c.identity_visible);
        EXPECT_EQ(vui_page_save_visible(&g_model), c.save_visible);
        EXPECT_EQ(vui_page_tpak_visible(&g_model), c.tpak_visible);
        vui_model_finish(&g_model, nullptr);
    }
    EXPECT_EQ(vui_page_tpak_visible(nullptr), 0);
}

TEST(LauncherSaveCards, MemoryCardSlotsDrawn) {
    struct Case {
        int profile_slots;
        float column;
        int slots_drawn;
        float card_width;
    } cases[] = {
        {2, 700, 2, 300},
        {1, 700, 1, 300},
        {3, 700, 2, 300},  // anything but 1 is two slots
        {2, 250, 2, 250},  // one card per row, the full width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile_slots << " slots in " << c.column);
        ConsoleDescriptor d{};
        vui_fill_console_descriptor("psx", &d);
        vui_model_init(&g_model, nullptr, &d, "");
        ConsoleProfile profile = *g_model.profile;
        profile.memory_card_slots = c.profile_slots;
        g_model.profile = &profile;
        LauncherTheme t;
        vui_launcher_theme_default(&t);
        float width = -1;
        std::vector<std::string> names = headless_frame([&] {
            ImGui::BeginChild("column", ImVec2(c.column, 0));  // no border: no padding
            vui_page_save_draw(&g_model, &t);
            ImGui::EndChild();
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                if (std::strstr(w->Name, "/mcc0") && !std::strstr(w->Name, "/mcp")) width = w->Size.x;
        });
        EXPECT_EQ(count_named(names, "mcp"), c.slots_drawn);
        EXPECT_EQ(count_named(names, "mcc"), c.slots_drawn);
        EXPECT_FLOAT_EQ(width, c.card_width);
        vui_model_finish(&g_model, nullptr);
    }
}

TEST(LauncherSaveCards, ThreePortsGiveTheControllerCardItsOwnRegion) {
    struct Case {
        int players, multitap;
        int dash_ctrl;
    } cases[] = {{2, 0, 0}, {3, 0, 0}, {3, 1, 1}, {4, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, multitap " << c.multitap);
        ConsoleDescriptor d{};
        vui_fill_console_descriptor("psx", &d);
        d.player_count = c.players;
        LauncherSettings s{};
        s.multitap = c.multitap;
        vui_model_init(&g_model, &s, &d, "");
        LauncherTheme t;
        vui_launcher_theme_default(&t);
        vui_set_current_theme(&t);
        std::vector<std::string> names = headless_frame([&] { vui_draw_dashboard(&g_model, &t, 1100); });
        vui_set_current_theme(nullptr);
        EXPECT_EQ(count_named(names, "dash_ctrl_"), c.dash_ctrl);
        EXPECT_EQ(count_named(names, "mcp"), 2);
        EXPECT_FALSE(vui_save_card_fills_column) << "the fill flag is cleared after the save card";
        vui_model_finish(&g_model, nullptr);
    }
}

}  // namespace save_cards_test

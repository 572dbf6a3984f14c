// The pad mapping store (input.ini of the disc and 64-bit consoles).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "input_test_util.h"
#include "launcher/input/pad_binds_store.h"

// The file's own names: a batch compiles it with its neighbours.
namespace pad_binds_store_test {

namespace {

const std::string kGolden = KES_BINDINGS_GOLDEN;
const PadBindsSpec* const kPsx = &vui_psx_pad_spec;
const PadBindsSpec* const kN64 = &vui_n64_pad_spec;
const char kGuidA[] = "030000005e0400008e02000010010000";
const char kGuidB[] = "03000000de280000ff11000001000000";

std::string text_of(const PadBindsSpec* spec, const char* path, const char* guid, int input) {
    char out[48];
    vui_pad_binds_mapping_text(spec, path, guid, input, out, sizeof out);
    return out;
}

// A fresh load of a file the test wrote (or removed).
void fresh(const PadBindsSpec* spec, const char* path, const char* text) {
    if (text) write_text(path, text);
    else remove_path(path);
    vui_pad_binds_reload(spec, path);
}

TEST(PadMappingStore, MissingFilesAreCreatedWithHeaderAndDefaults) {
    fresh(kPsx, "psx_input.ini", nullptr);
    EXPECT_EQ(read_text("psx_input.ini"), read_text(kGolden + "/psx_input.ini"));
    fresh(kN64, "n64_input.ini", nullptr);
    EXPECT_EQ(read_text("n64_input.ini"), read_text(kGolden + "/n64_input.ini"));
    EXPECT_EQ(text_of(kPsx, "psx_input.ini", "", 0), "dpup");
    EXPECT_EQ(text_of(kN64, "n64_input.ini", "", 2), "lefttrigger+");
    EXPECT_EQ(text_of(kN64, "n64_input.ini", "", 18), "(unbound)");
    EXPECT_EQ(text_of(kN64, "n64_input.ini", "", -1), "(unbound)");
}

// Which loads rewrite the file: the repair of two rows bound to one default
// source of the d-pad range, and a file of the disc console from before the
// stick rows.
TEST(PadMappingStore, LoadRepairsSwappedRowsAndAddsMissingMarkerRows) {
    struct Case {
        const PadBindsSpec* spec;
        const char* text;
        bool rewritten;
        int row;
        const char* want;
    } cases[] = {
        {kPsx, "[mapping]\nup = dpdown\ndown = dpdown\nls_up = lefty-\n", true, 0, "dpup"},
        // The other way round: the row whose own default it is keeps it.
        {kPsx, "[mapping]\nup = dpup\ndown = dpup\nls_up = lefty-\n", true, 1, "dpdown"},
        {kPsx, "[mapping]\nup = dpdown\ndown = dpup\nls_up = lefty-\n", false, 0, "dpdown"},
        {kPsx, "[mapping]\ncross = b\n", true, 6, "b"},
        // Giving left back its own source frees up's: settled in one load.
        {kPsx, "[mapping]\nup = dpleft\nleft = dpdown\nls_up = lefty-\n", true, 0, "dpup"},
        {kPsx, "[mapping]\ncross = b\n  rs_up = righty-\n", false, 6, "b"},
        {kN64, "[mapping]\ndpad_left = dpright\ndpad_right = dpright\n", true, 6, "dpleft"},
        {kN64, "[mapping]\na = b\nb = b\n", false, 0, "b"},  // outside the repair rows
        {kPsx, "[mapping.030000005e0400008e02000010010000]\nleft = dpright\n", true, 2, "dpleft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fresh(c.spec, "repair.ini", c.text);
        if (c.rewritten) EXPECT_NE(read_text("repair.ini"), c.text);
        else EXPECT_EQ(read_text("repair.ini"), c.text);
        EXPECT_EQ(text_of(c.spec, "repair.ini", kGuidA, c.row), c.want);
        // What was repaired is what the file now says.
        vui_pad_binds_reload(c.spec, "repair.ini");
        EXPECT_EQ(text_of(c.spec, "repair.ini", kGuidA, c.row), c.want);
    }
}

TEST(PadMappingStore, RowValuesKeepTheFirstSourceAndUnbindOnNone) {
    fresh(kPsx, "rows.ini",
          "[mapping]\nCROSS =  A , b\ncircle = NONE\nsquare = Disabled\nl1 = none,b\nls_up = lefty-\n"
          "[mapping.030000005e0400008e02000010010000]\ntriangle = x\nsquare = none\n");
    PadBindsStore* st = pad_binds(kPsx);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->mapping[6], "a");
    EXPECT_STREQ(st->mapping[5], "");
    EXPECT_STREQ(st->mapping[7], "");
    EXPECT_STREQ(st->mapping[8], "");
    EXPECT_STREQ(st->devices[0].rows[4], "x");
    EXPECT_STREQ(st->devices[0].rows[7], "");
    // A device row left empty shows what [mapping] or the default would give.
    EXPECT_EQ(text_of(kPsx, "rows.ini", kGuidA, 7), "x");
    EXPECT_EQ(text_of(kPsx, "rows.ini", kGuidA, 6), "a");
    EXPECT_EQ(text_of(kPsx, "rows.ini", kGuidB, 4), "y");
}

// The store's sections are replaced whole; every other line stays, and a
// second save changes nothing.
TEST(PadMappingStore, SaveKeepsForeignLinesAndReachesAFixedPoint) {
    const char* text =
        "; the game's notes\n"
        "[controller]\nenabled = true\n\ndeadzone = 3277\n"
        "[Mapping]\nup = dpup\nls_up = lefty-\n"
        "[gamepads]\n030000005e0400008e02000010010000 = Pad One\n"
        "[audio]\n# keep me\nvolume = 7\n"
        "[mapping.030000005e0400008e02000010010000]\ndeadzone = 30\ncross = b\n";
    fresh(kPsx, "keep.ini", text);
    vui_pad_binds_set_input(kPsx, "keep.ini", kGuidA, 4, 1, SDL_CONTROLLER_BUTTON_X, 0);
    const std::string first = read_text("keep.ini");
    const std::string kept =
        "; the game's notes\n[controller]\nenabled = true\ndeadzone = 3277\n[audio]\n# keep me\nvolume = 7\n"
        "[gamepads]\n030000005e0400008e02000010010000 = Pad One\n\n[mapping]\nup        = dpup\n";
    EXPECT_EQ(first.substr(0, kept.size()), kept);
    vui_pad_binds_reload(kPsx, "keep.ini");
    PadBindsStore before = *pad_binds(kPsx);
    vui_pad_binds_save(pad_binds(kPsx));
    EXPECT_EQ(read_text("keep.ini"), first);
    vui_pad_binds_reload(kPsx, "keep.ini");
    const PadBindsStore& after = *pad_binds(kPsx);
    EXPECT_EQ(std::memcmp(before.mapping, after.mapping, sizeof before.mapping), 0);
    EXPECT_EQ(std::memcmp(before.devices, after.devices, sizeof before.devices), 0);
    EXPECT_STREQ(after.devices[0].name, "Pad One");
    EXPECT_EQ(after.devices[0].deadzone, 30);
    EXPECT_STREQ(after.devices[0].rows[6], "b");
    EXPECT_STREQ(after.devices[0].rows[4], "x");
}

TEST(PadMappingStore, DeviceOperationsWriteTheDeviceSection) {
    fresh(kN64, "dev.ini", nullptr);
    vui_pad_binds_set_device(kN64, "dev.ini", kGuidA, "Pad One", 0, 130);
    vui_pad_binds_set_input(kN64, "dev.ini", kGuidA, 0, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
    vui_pad_binds_set_input(kN64, "dev.ini", kGuidA, 1, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    vui_pad_binds_set_input(kN64, "dev.ini", kGuidA, 2, 0, 0, 0);
    vui_pad_binds_set_input(kN64, "dev.ini", kGuidA, 3, 1, 99, 0);
    EXPECT_EQ(read_text("dev.ini"), read_text(kGolden + "/n64_input_device.ini"));
    EXPECT_EQ(vui_pad_binds_device_deadzone(kN64, "dev.ini", kGuidA), 100);
    EXPECT_EQ(vui_pad_binds_device_deadzone(kN64, "dev.ini", kGuidB), 15);
    vui_pad_binds_set_device(kN64, "dev.ini", kGuidA, "", 1, -1);
    EXPECT_EQ(vui_pad_binds_device_deadzone(kN64, "dev.ini", kGuidA), 15);
    vui_pad_binds_reset_device(kN64, "dev.ini", kGuidA);
    vui_pad_binds_reload(kN64, "dev.ini");
    EXPECT_EQ(text_of(kN64, "dev.ini", kGuidA, 0), "a");
    EXPECT_EQ(vui_pad_binds_name_is_custom(kN64, "dev.ini", kGuidA), 1);
    char name[64];
    vui_pad_binds_device_name(kN64, "dev.ini", kGuidA, name, sizeof name);
    EXPECT_STREQ(name, "Pad One");
    vui_pad_binds_forget_device(kN64, "dev.ini", kGuidA);
    vui_pad_binds_reload(kN64, "dev.ini");
    EXPECT_EQ(vui_pad_binds_device_count(kN64, "dev.ini"), 0);
    EXPECT_EQ(read_text("dev.ini").find("\n[mapping."), std::string::npos);
}

TEST(PadMappingStore, SeventeenthDeviceIsRefused) {
    fresh(kPsx, "many.ini", nullptr);
    char guid[40];
    for (int i = 0; i < 17; ++i) {
        std::snprintf(guid, sizeof guid, "0300000000000000000000000000%04d", i);
        vui_pad_binds_remember_device(kPsx, "many.ini", guid, "Pad", 20);
    }
    EXPECT_EQ(vui_pad_binds_device_count(kPsx, "many.ini"), 16);
    EXPECT_EQ(read_text("many.ini").find("[mapping.03000000000000000000000000000016]"), std::string::npos);
    vui_pad_binds_reload(kPsx, "many.ini");
    EXPECT_EQ(vui_pad_binds_device_count(kPsx, "many.ini"), 16);
    // A freed slot takes the next device.
    vui_pad_binds_forget_device(kPsx, "many.ini", "03000000000000000000000000000003");
    vui_pad_binds_remember_device(kPsx, "many.ini", guid, "Pad", 20);
    char got[40], name[64];
    ASSERT_EQ(vui_pad_binds_device_at(kPsx, "many.ini", 3, got, sizeof got, name, sizeof name), 1);
    EXPECT_STREQ(got, guid);
}

TEST(PadMappingStore, NamesFollowTheCustomFlagAndFallBackByGuid) {
    fresh(kPsx, "names.ini", nullptr);
    vui_pad_binds_rename_device(kPsx, "names.ini", kGuidA, "Couch Pad");
    vui_pad_binds_remember_device(kPsx, "names.ini", kGuidA, "Xbox 360 Controller", 25);
    vui_pad_binds_remember_device(kPsx, "names.ini", kGuidB, "Gamepad", -1);
    vui_pad_binds_remember_device(kPsx, "names.ini", "abc", "", -1);
    vui_pad_binds_reload(kPsx, "names.ini");
    struct {
        int n;
        const char* guid;
        const char* name;
    } want[] = {{0, kGuidA, "Couch Pad"},
                {1, kGuidB, "Controller \xE2\x80\xA6" "01000000"},
                {2, "abc", "Controller"}};
    for (const auto& w : want) {
        char guid[40], name[64];
        ASSERT_EQ(vui_pad_binds_device_at(kPsx, "names.ini", w.n, guid, sizeof guid, name, sizeof name), 1);
        EXPECT_STREQ(guid, w.guid);
        EXPECT_STREQ(name, w.name);
    }
    EXPECT_EQ(vui_pad_binds_device_at(kPsx, "names.ini", 3, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(vui_pad_binds_device_deadzone(kPsx, "names.ini", kGuidA), 25);
    // Without the custom flag the SDL name replaces the stored one.
    vui_pad_binds_remember_device(kPsx, "names.ini", "abc", "Pad Two", -1);
    vui_pad_binds_remember_device(kPsx, "names.ini", "abc", "Pad Three", -1);
    char name[64];
    vui_pad_binds_device_name(kPsx, "names.ini", "abc", name, sizeof name);
    EXPECT_STREQ(name, "Pad Three");
}

// Names come from the hardware and the player: a line break or a '[' at the
// start must not make a line or a section of its own.
TEST(PadMappingStore, DeviceNamesCannotAddLinesOrSections) {
    fresh(kPsx, "evil.ini", nullptr);
    vui_pad_binds_rename_device(kPsx, "evil.ini", kGuidA, "Pad\n[mapping]");
    vui_pad_binds_remember_device(kPsx, "evil.ini", kGuidB, " [mapping]\r\ncross = none", -1);
    const std::string text = read_text("evil.ini");
    size_t count = 0;
    for (size_t at = text.find("\n[mapping]"); at != std::string::npos; at = text.find("\n[mapping]", at + 1)) ++count;
    EXPECT_EQ(count, 1u);
    vui_pad_binds_reload(kPsx, "evil.ini");
    char name[64];
    vui_pad_binds_device_name(kPsx, "evil.ini", kGuidA, name, sizeof name);
    EXPECT_STREQ(name, "Pad [mapping]");
    vui_pad_binds_device_name(kPsx, "evil.ini", kGuidB, name, sizeof name);
    EXPECT_STREQ(name, "(mapping]  cross = none");
    char clean[64];
    vui_pad_name_clean("\t\x01 [Pad\x7f\n", clean, sizeof clean);
    EXPECT_STREQ(clean, "(Pad");
    EXPECT_EQ(text_of(kPsx, "evil.ini", kGuidB, 6), "a");
    EXPECT_EQ(vui_pad_binds_device_count(kPsx, "evil.ini"), 2);
}

TEST(PadMappingStore, AnUnreadableFileIsLeftAlone) {
    const std::string folder = shared_temp_folder();
    EXPECT_EXIT(write_over_unreadable_file(folder,
                                           [](const char* path) {
                                               vui_pad_binds_reload(kPsx, path);
                                               vui_pad_binds_remember_device(kPsx, path, kGuidA, "Pad", 10);
                                           }),
                ::testing::ExitedWithCode(0), "");
    remove_path(folder);
}

}  // namespace

}  // namespace pad_binds_store_test

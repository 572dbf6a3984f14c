// Gamepad players tied to their devices, and the per-device profiles of the
// disc, 64-bit and 16-bit consoles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input_test_util.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/device_profiles.h"
#include "launcher/input/pad_binds_store.h"
#include "launcher/input/pad_registry.h"
#include "launcher/input/snes_pad_map.h"
#include "model_fixture.h"

namespace {

// The same GUID text is written out by hand in the input.ini and config.ini strings of the tests
// below, so a change here has to be made there too. The last eight digits of the first one also
// appear in the fallback name test.
const char kGuidA[] = "030000005e0400008e02000010010000";
const char kGuidB[] = "03000000de280000ff11000001000000";

// Zeroes the whole struct first, so fields not set here are 0, and snprintf cuts a long name or
// GUID to its field and still ends it.
LauncherPadInfo pad(int id, const char* name, const char* guid) {
    LauncherPadInfo p;
    std::memset(&p, 0, sizeof p);
    p.instance_id = id;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.guid, sizeof p.guid, "%s", guid);
    return p;
}

// A model of the console with its binding files loaded from the working
// folder; input.ini and config.ini hold what the test gives.
LauncherModel* console(const char* key, const char* input_ini, const char* config_ini,
                       void (*tweak)(LauncherSettings*) = nullptr) {
    // Tests share the working folder, so a device stored by the last one would count as remembered
    // in the next. With a null input_ini the file stays absent, while config.ini is written in any
    // case, empty if nothing is given.
    for (const char* f : {"input.ini", "keybinds.ini", "config.ini"}) remove_path(f);
    if (input_ini) write_text("input.ini", input_ini);
    write_text("config.ini", config_ini ? config_ini : "");
    ModelSetup setup;
    setup.console = key;
    // With 0 here the bindings live in the files rather than in the settings, which is what the
    // device stores under test need.
    setup.bindings_in_settings = 0;
    // The tweak goes to build_model, so players and GUIDs are set before the bindings load and the
    // load can already look up their devices. It is a plain function pointer, so the lambdas
    // passed in cannot capture.
    LauncherModel* m = build_model(setup, tweak);
    vui_bindings_load_for_console(m, "config.ini", nullptr);
    return m;
}

// Source 2 is a gamepad and 1 the keyboard, as the forget test shows. The other players keep what
// the fixture gave them.
void gamepads(LauncherSettings* s) { s->input_source[0] = s->input_source[1] = 2; }

// Asks the disc console's store. The tests call vui_pad_binds_reload first, so that the answer is
// about the file as it was saved.
std::string stored_name(const char* guid) {
    char name[64];
    vui_pad_binds_device_name(&vui_psx_pad_spec, "input.ini", guid, name, sizeof name);
    return name;
}

TEST(DeviceSync, DiscPlayersWithoutADeviceTakeFreePadsElsePadZero) {
    LauncherModel* m = console("psx", nullptr, nullptr, gamepads);
    // One pad for two gamepad players: player 0 takes it, player 1 finds none free and shares it.
    // Its id is 0 on purpose, since code that took 0 for "no pad" would fail the checks below.
    LauncherPadInfo one[1] = {pad(0, "Pad A", kGuidA)};
    vui_psx_sync_pads(m, one, 1);
    EXPECT_STREQ(m->settings.pad_guid[0], kGuidA);
    EXPECT_STREQ(m->settings.pad_guid[1], kGuidA);  // nothing free: pad 0
    EXPECT_EQ(m->pad_instance[0], 0);               // the first pad has id 0 and is connected
    // This field holds the id plus one, so id 0 shows as 1 and differs from a zeroed field.
    EXPECT_EQ(m->settings.pad_instance_plus1[1], 1);
    EXPECT_STREQ(m->pad_name[1], "Pad A");

    m = console("psx", nullptr, nullptr, gamepads);
    // The pad with an empty GUID is passed over although it comes first, as there is nothing to
    // tie a player to. Player 0 therefore gets id 4 and player 1 gets id 7.
    LauncherPadInfo two[3] = {pad(3, "No Guid", ""), pad(4, "Pad A", kGuidA), pad(7, "Pad B", kGuidB)};
    vui_psx_sync_pads(m, two, 3);
    EXPECT_STREQ(m->settings.pad_guid[0], kGuidA);
    EXPECT_STREQ(m->settings.pad_guid[1], kGuidB);
    EXPECT_EQ(m->pad_instance[1], 7);
    // The end-of-launcher save falls back to pad 0 the same way and stores the devices.
    m = console("psx", nullptr, nullptr, [](LauncherSettings* s) {
        gamepads(s);
        s->deadzone[0] = 130;
    });
    // No sync ran on this fresh model, so the save has to pick the devices itself before it stores
    // them.
    vui_psx_save_pads(m, one, 1);
    EXPECT_STREQ(m->settings.pad_guid[1], kGuidA);
    vui_pad_binds_reload(&vui_psx_pad_spec, "input.ini");
    // Both players ended on the same GUID, and devices are stored per GUID, so two players leave
    // one entry.
    EXPECT_EQ(vui_pad_binds_device_count(&vui_psx_pad_spec, "input.ini"), 1);
    EXPECT_EQ(stored_name(kGuidA), "Pad A");
}

TEST(DeviceSync, WithNoPadConnectedADiscPlayerTakesARememberedDevice) {
    const char* file = "[gamepads]\n030000005e0400008e02000010010000 = Pad A\n03000000de280000ff11000001000000 = Pad B\n";
    LauncherModel* m = console("psx", file, nullptr, [](LauncherSettings* s) {
        gamepads(s);
        // Player 0 already holds the first remembered device, so player 1, who has none, must be
        // given the second and not just the first in the file. The limit of 40 leaves room for 32
        // digits and the final zero.
        std::snprintf(s->pad_guid[0], 40, "%s", kGuidA);
    });
    vui_psx_sync_pads(m, nullptr, 0);
    EXPECT_STREQ(m->settings.pad_guid[1], kGuidB);
    EXPECT_STREQ(m->pad_name[1], "Pad B");
    EXPECT_EQ(m->pad_instance[1], -1);  // remembered, not connected
    EXPECT_EQ(m->pad_instance[0], -1);
    EXPECT_STREQ(m->pad_name[0], "Pad A");
}

TEST(DeviceSync, CustomNamesStayAndSdlNamesReplaceTheOthers) {
    // Only the first device has name_custom = 1. "Couch" therefore outlives the name SDL reports,
    // while "Old", with no such mark, gives way to "SDL B".
    const char* file =
        "[gamepads]\n030000005e0400008e02000010010000 = Couch\n03000000de280000ff11000001000000 = Old\n"
        "[mapping.030000005e0400008e02000010010000]\nname_custom = 1\n";
    LauncherModel* m = console("psx", file, nullptr, [](LauncherSettings* s) {
        gamepads(s);
        std::snprintf(s->pad_guid[0], 40, "%s", kGuidA);
        std::snprintf(s->pad_guid[1], 40, "%s", kGuidB);
    });
    LauncherPadInfo pads[2] = {pad(1, "SDL A", kGuidA), pad(2, "SDL B", kGuidB)};
    vui_psx_sync_pads(m, pads, 2);
    EXPECT_STREQ(m->pad_name[0], "Couch");
    EXPECT_STREQ(m->pad_name[1], "SDL B");
    EXPECT_EQ(m->pad_instance[0], 1);
    // The reload shows that the sync stored the new name in input.ini and did not just change the
    // label in the model.
    vui_pad_binds_reload(&vui_psx_pad_spec, "input.ini");
    EXPECT_EQ(stored_name(kGuidA), "Couch");
    EXPECT_EQ(stored_name(kGuidB), "SDL B");
    // Saving is a second path that receives the SDL names, so it has to respect the custom mark
    // too, and must not set it on the other device.
    vui_psx_save_pads(m, pads, 2);
    vui_pad_binds_reload(&vui_psx_pad_spec, "input.ini");
    EXPECT_EQ(stored_name(kGuidA), "Couch");
    EXPECT_EQ(vui_psx_pad_name_is_custom(kGuidA), 1);
    EXPECT_EQ(vui_psx_pad_name_is_custom(kGuidB), 0);
}

// A device without a name shows one made from its GUID.
TEST(DeviceSync, FallbackNamesComeFromTheGuid) {
    // Up to seven characters the GUID is shown whole; from eight on, the last eight follow an
    // ellipsis, so "abcdefgh" gets one although nothing is cut. The bytes E2 80 A6 are that
    // ellipsis in UTF-8. The literals are split after it because a hex escape would otherwise
    // swallow the a or 1 that follows.
    struct Case {
        const char* guid;
        const char* name;
    } cases[] = {{"abcdefg", "Controller abcdefg"},
                 {"abcdefgh", "Controller \xE2\x80\xA6" "abcdefgh"},
                 {kGuidA, "Controller \xE2\x80\xA6" "10010000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        // A lambda that captures cannot become a function pointer, but a static can be used
        // without capture. It is assigned on a line of its own because an initializer would run
        // for the first case only.
        static const char* guid;
        guid = c.guid;
        LauncherModel* m = console("psx", nullptr, nullptr, [](LauncherSettings* s) {
            s->input_source[0] = 2;
            std::snprintf(s->pad_guid[0], 40, "%s", guid);
        });
        EXPECT_STREQ(m->pad_name[0], c.name);  // filled when the bindings load
        // Clearing the label makes the next check prove that the sync builds the name again, with
        // no pad connected, rather than leaving the old one.
        m->pad_name[0][0] = 0;
        vui_psx_sync_pads(m, nullptr, 0);
        EXPECT_STREQ(m->pad_name[0], c.name);
    }
}

TEST(DeviceSync, ForgetMovesEveryUserOfTheDeviceToTheKeyboard) {
    for (const char* key : {"psx", "n64"}) {
        SCOPED_TRACE(key);
        LauncherModel* m = console(key, "[gamepads]\n030000005e0400008e02000010010000 = Pad A\n", nullptr,
                                   [](LauncherSettings* s) {
                                       // Players 0, 1 and 3 hold the first device and player 2 the
                                       // other. Player 3 is then put on the keyboard but keeps the
                                       // GUID, to show that forgetting touches just those who are
                                       // playing on the device.
                                       for (int p : {0, 1, 3}) {
                                           s->input_source[p] = 2;
                                           std::snprintf(s->pad_guid[p], 40, "%s", kGuidA);
                                       }
                                       s->input_source[3] = 1;  // not on the pad: left as it is
                                       s->input_source[2] = 2;
                                       std::snprintf(s->pad_guid[2], 40, "%s", kGuidB);
                                   });
        const PadBindsSpec* spec = std::strcmp(key, "psx") == 0 ? &vui_psx_pad_spec : &vui_n64_pad_spec;
        // Player numbers start at 1 here, so 2 means index 1, and player 0 is moved because he
        // shares that device. Both consoles' functions are called on either model: the one for the
        // other console has to do nothing.
        vui_psx_forget_pad(m, 2);
        vui_n64_forget_pad(m, 2);
        EXPECT_EQ(m->settings.input_source[0], 1);
        EXPECT_EQ(m->settings.input_source[1], 1);
        EXPECT_STREQ(m->settings.pad_guid[0], "");
        EXPECT_EQ(m->pad_instance[1], -1);
        EXPECT_EQ(m->settings.input_source[2], 2);
        EXPECT_STREQ(m->settings.pad_guid[3], kGuidA);
        vui_pad_binds_reload(spec, "input.ini");
        char name[64];
        vui_pad_binds_device_name(spec, "input.ini", kGuidA, name, sizeof name);
        EXPECT_STREQ(name, "");
        // Searching the raw text also rules out a leftover mapping section, which the name lookup
        // above would not reveal.
        EXPECT_EQ(read_text("input.ini").find(kGuidA), std::string::npos);
    }
}

TEST(DeviceSync, DiscProfilesRenameSaveAndLoad) {
    LauncherModel* m = console("psx", nullptr, nullptr, [](LauncherSettings* s) {
        s->input_source[0] = 2;
        s->deadzone[0] = 45;
        std::snprintf(s->pad_guid[0], 40, "%s", kGuidA);
    });
    // Each of the two line-break characters becomes a space, hence the double space below. Written
    // as they are, they would split the name over lines of input.ini.
    vui_psx_rename_pad(m, 1, "Left\r\nHand");
    EXPECT_STREQ(m->pad_name[0], "Left  Hand");
    vui_psx_save_pad_profile(m, 1);
    // A different value is put in first, so that 45 can come back only from the stored profile.
    m->settings.deadzone[0] = 5;
    // Rename and save count players from 1, but this load counts from 0: all three calls mean the
    // player at index 0. The 16-bit load further down is given 1 for that same player.
    vui_psx_load_pad_profile(m, 0);
    EXPECT_EQ(m->settings.deadzone[0], 45);
    EXPECT_EQ(vui_psx_known_pad_count(), 1);
    char guid[40], name[64];
    vui_psx_known_pad(0, guid, sizeof guid, name, sizeof name);
    EXPECT_STREQ(guid, kGuidA);
    EXPECT_STREQ(name, "Left  Hand");
    EXPECT_EQ(vui_psx_pad_name_is_custom(kGuidA), 1);
    // An unknown device loads the console's default deadzone.
    std::snprintf(m->settings.pad_guid[0], 40, "%s", kGuidB);
    // The load does not leave the old value standing when it finds no profile: 45 is replaced by
    // 10.
    vui_psx_load_pad_profile(m, 0);
    EXPECT_EQ(m->settings.deadzone[0], 10);
    // Players out of range, empty names and another console change nothing.
    const std::string before = read_text("input.ini");
    vui_psx_rename_pad(m, 9, "X");
    vui_psx_rename_pad(m, 1, "");
    vui_n64_rename_pad(m, 1, "X");
    vui_n64_save_pad_profile(m, 1);
    EXPECT_EQ(read_text("input.ini"), before);
}

TEST(DeviceSync, SixteenBitSyncFollowsTheGuidEvenWithAStoredName) {
    const char* config =
        "[Controller.030000005e0400008e02000010010000]\nName = Stored\n"
        "[Controller.03000000de280000ff11000001000000]\nControls = B, A\nDeadzone = 140\n";
    // Player 0 is tied to the first device, which has a stored name but no controls. Player 1 has
    // no device and is given the free second one, with its controls and deadzone but no name.
    LauncherModel* m = console("snes", nullptr, config, [](LauncherSettings* s) {
        gamepads(s);
        std::snprintf(s->pad_guid[0], 40, "%s", kGuidA);
    });
    LauncherPadInfo pads[2] = {pad(5, "SDL A", kGuidA), pad(6, "SDL B", kGuidB)};
    vui_snes_sync_pads(m, pads, 2);
    // The stored name stays without any NameCustom mark, unlike on the disc console, where an
    // unmarked name is replaced by SDL's.
    EXPECT_STREQ(m->pad_name[0], "Stored");
    EXPECT_EQ(m->pad_instance[0], 5);  // refreshed although the name is stored
    EXPECT_STREQ(m->settings.pad_guid[1], kGuidB);
    EXPECT_STREQ(m->pad_name[1], "SDL B");
    // The profile says 140, and loading a profile limits the value to 100.
    EXPECT_EQ(m->settings.deadzone[1], 100);
    VuiSnesNames names;
    // The sync also copied the device's controls into the map of player index 1. The profile lists
    // two entries, B and A, so from the third row on the defaults apply, here DpadLeft.
    vui_snes_pad_map_read("config.ini", 1, names);
    EXPECT_STREQ(names[0], "B");
    EXPECT_STREQ(names[1], "A");
    EXPECT_STREQ(names[2], "DpadLeft");
    // Unplugged, then back with a new id.
    vui_snes_sync_pads(m, nullptr, 0);
    EXPECT_EQ(m->pad_instance[0], -1);
    // The pad returns with the same GUID under id 9. The player must follow the GUID, as the old
    // id 5 no longer names a connected pad.
    pads[0].instance_id = 9;
    vui_snes_sync_pads(m, pads, 2);
    EXPECT_EQ(m->pad_instance[0], 9);
}

TEST(DeviceSync, SixteenBitProfilesSaveRenameAndReset) {
    LauncherModel* m = console("snes", nullptr, "[GamepadMap]\nControls = R2\n", [](LauncherSettings* s) {
        s->input_source[0] = 2;
        s->deadzone[0] = 33;
        std::snprintf(s->pad_guid[0], 40, "%s", kGuidA);
    });
    // The name holds a line break followed by a section header. Written unchanged it would open a
    // second [GamepadMap] section, and the exact comparison below would fail.
    std::snprintf(m->pad_name[0], 64, "%s", "Pad\n[GamepadMap]");
    vui_snes_save_pad_profile(m, 1);
    vui_snes_rename_pad(m, 1, "Mine");
    const std::string section = std::string("[Controller.") + kGuidA + "]\n";
    // The map in the file lists one control, yet the profile gets all twelve: R2 for the first row
    // and the defaults for the other eleven. NameCustom = 1 comes from the rename.
    EXPECT_EQ(read_text("config.ini"),
              "[GamepadMap]\nControls = R2\n\n" + section +
                  "Controls = R2, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
                  "Deadzone = 33\nName = Mine\nNameCustom = 1\n");
    // Resetting empties the values but leaves the section and its keys in place, so readers have
    // to treat an empty value as not set. The load below checks that.
    vui_snes_reset_pad_profile(m, 1);
    EXPECT_EQ(read_text("config.ini"),
              "[GamepadMap]\nControls = R2\n\n" + section + "Controls = \nDeadzone = \nName = \nNameCustom = 0\n");
    // Loading an emptied profile keeps the map and takes the default deadzone.
    vui_snes_load_pad_profile(m, 1);
    EXPECT_EQ(m->settings.deadzone[0], 10);
    EXPECT_STREQ(m->pad_labels[0][0], "R2");
}

TEST(DeviceSync, UsedByAnotherPlayer) {
    LauncherModel* m = console("psx", nullptr, nullptr, [](LauncherSettings* s) {
        s->input_source[0] = 2;
        s->input_source[2] = 1;
        std::snprintf(s->pad_guid[0], 40, "%s", kGuidA);
        // This player keeps a GUID while on the keyboard, so comparing GUIDs alone would wrongly
        // report the device as in use.
        std::snprintf(s->pad_guid[2], 40, "%s", kGuidB);
    });
    EXPECT_EQ(vui_pad_used_by_other_player(m, 1, kGuidA), 1);
    // Players are counted from 0 here, and the asking player is left out, so the owner gets 0 for
    // his own device.
    EXPECT_EQ(vui_pad_used_by_other_player(m, 0, kGuidA), 0);
    EXPECT_EQ(vui_pad_used_by_other_player(m, 1, kGuidB), 0);  // that player is on the keyboard
    // An empty GUID means no device. Were it matched like others, two players without a device
    // would seem to share one.
    EXPECT_EQ(vui_pad_used_by_other_player(m, 1, ""), 0);
    EXPECT_EQ(vui_pad_used_by_other_player(nullptr, 1, kGuidA), 0);
}

}  // namespace

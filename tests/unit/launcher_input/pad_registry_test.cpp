// The launcher's eight controller slots and the per-frame pad list, over
// SDL virtual controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/input/pad_registry.h"
#include "virtual_pads.h"

namespace {

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PadRegistry, NinePadsListEightAndOpenEachOnce) {
    ASSERT_TRUE(pads_sdl_up());
    std::vector<VirtualPad> pads(9);
    for (VirtualPad& p : pads) ASSERT_TRUE(p.attach());
    LauncherPadInfo list[8];
    testing::internal::CaptureStderr();
    int n = vui_launcher_pads_refresh(list, 8, 0);
    int again = vui_launcher_pads_refresh(list, 8, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 8);
    EXPECT_EQ(again, 8);
    EXPECT_EQ(count_of(err, "[launcher] gamepad opened: id="), 8) << err;
    EXPECT_NE(err.find("[launcher] gamepad opened: id=" + std::to_string(pads[0].id) + " name=\"Test Pad\" guid="),
              std::string::npos)
        << err;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].instance_id, pads[i].id);
        EXPECT_NE(vui_find_launcher_pad(pads[i].id), nullptr) << i;
    }
    EXPECT_EQ(vui_find_launcher_pad(pads[8].id), nullptr);

    // A capacity below 8 lists fewer and releases the slots of the rest.
    EXPECT_EQ(vui_launcher_pads_refresh(list, 3, 0), 3);
    EXPECT_EQ(vui_find_launcher_pad(pads[3].id), nullptr);
    EXPECT_EQ(vui_launcher_pads_refresh(nullptr, 8, 0), 0);
    EXPECT_EQ(vui_launcher_pads_refresh(list, 0, 0), 0);

    // Unplugging closes the pad's slot on the next refresh.
    vui_launcher_pads_refresh(list, 8, 0);
    pads[2].detach();
    EXPECT_EQ(vui_launcher_pads_refresh(list, 8, 0), 8);  // the ninth moves up
    EXPECT_EQ(list[7].instance_id, pads[8].id);
    EXPECT_EQ(vui_find_launcher_pad(pads[2].id), nullptr);
    // Its slot was still taken while the list was made: listed, not opened,
    // and read as a released pad with nothing held.
    EXPECT_EQ(vui_find_launcher_pad(pads[8].id), nullptr);
    pads[8].button(0, true);
    EXPECT_EQ(vui_pad_buttons(pads[8].id), 0u);
    EXPECT_EQ(vui_pad_is_released(pads[8].id), 1);
    testing::internal::CaptureStderr();
    vui_launcher_pads_refresh(list, 8, 0);
    EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "gamepad opened"), 1);
    EXPECT_NE(vui_find_launcher_pad(pads[8].id), nullptr);
    EXPECT_EQ(vui_pad_buttons(pads[8].id), 1u);

    vui_launcher_pads_close();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(vui_launcher_pad_slot(i)->sdl_controller, nullptr) << i;
    for (VirtualPad& p : pads) p.detach();
}

TEST(PadRegistry, HeldButtonsAndRelease) {
    ASSERT_TRUE(pads_sdl_up());
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    LauncherPadInfo list[8];
    ASSERT_EQ(vui_launcher_pads_refresh(list, 8, 0), 1);
    EXPECT_EQ(vui_pad_is_released(pad.id), 1);
    pad.button(0, true);
    pad.button(11, true);
    EXPECT_EQ(vui_pad_buttons(pad.id), (1u << 0) | (1u << 11));
    EXPECT_EQ(vui_pad_is_released(pad.id), 0);
    pad.button(0, false);
    pad.button(11, false);
    struct { int value; int released; } axes[] = {{7999, 1}, {-7999, 1}, {8000, 0}, {-8000, 0}};
    for (const auto& a : axes) {
        pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, a.value);
        EXPECT_EQ(vui_pad_is_released(pad.id), a.released) << a.value;
    }
    // A pad without a slot reads as released with nothing held.
    EXPECT_EQ(vui_pad_is_released(12345), 1);
    EXPECT_EQ(vui_pad_buttons(12345), 0u);
    vui_launcher_pads_close();
    pad.detach();
}

struct FakeGyro {
    static inline int enabled = 0, switches = 0;
    static SDL_bool has(SDL_GameController*) { return SDL_TRUE; }
    static int set(SDL_GameController*, SDL_bool on) {
        enabled = on;
        ++switches;
        return 0;
    }
    static int read(SDL_GameController*, float* data, int count) {
        if (count != 3) return -1;
        data[0] = 0.5f;
        data[1] = 1.0f;
        data[2] = 1.5f;
        return 0;
    }
};

TEST(PadRegistry, GyroOnReadOff) {
    ASSERT_TRUE(pads_sdl_up());
    static const VuiPadSensorOps fake = {FakeGyro::has, FakeGyro::set, FakeGyro::read};
    const VuiPadSensorOps* old = vui_pad_set_sensor_ops(&fake);
    VirtualPad pad;
    ASSERT_TRUE(pad.attach());
    LauncherPadInfo list[8];
    ASSERT_EQ(vui_launcher_pads_refresh(list, 8, 1), 1);
    EXPECT_EQ(list[0].gyro_valid, 1);
    EXPECT_FLOAT_EQ(list[0].gyro_sample, 1.5f);
    EXPECT_EQ(FakeGyro::enabled, 1);
    vui_launcher_pads_refresh(list, 8, 1);
    EXPECT_EQ(FakeGyro::switches, 1);  // switched on once, read every frame
    vui_launcher_pads_refresh(list, 8, 0);
    EXPECT_EQ(list[0].gyro_valid, 0);
    EXPECT_EQ(FakeGyro::enabled, 0);
    EXPECT_EQ(vui_launcher_pad_slot(0)->gyro_enabled, 0);
    vui_launcher_pads_refresh(list, 8, 1);
    vui_launcher_pads_close();  // closing switches the sensor off too
    EXPECT_EQ(FakeGyro::enabled, 0);
    vui_pad_set_sensor_ops(old);
    pad.detach();
}

}  // namespace

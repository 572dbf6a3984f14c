// A launcher model for the netplay tests: the NES descriptor with netplay on
// or off and the given provider (or none), rom.cfg in a fresh temporary
// folder, and a player name. Header only: the tests that use it link the
// launcher, the shared support library does not.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/core/descriptor.h"
#include "launcher/core/model.h"
#include "tests/support/temp_folder.h"

struct NetplayModelFree {
    void operator()(LauncherModel* m) const { std::free(m); }
};
using NetplayModelPtr = std::unique_ptr<LauncherModel, NetplayModelFree>;

// `desc` and `cfg` must outlive the model, which points at both.
inline NetplayModelPtr netplay_test_model(ConsoleDescriptor* desc, std::string* cfg, const char* tag,
                                          NetplayProvider* provider, bool netplay, const char* player_name = "") {
    std::memset(desc, 0, sizeof *desc);
    EXPECT_TRUE(vui_fill_console_descriptor("nes", desc));
    desc->netplay_enabled = netplay ? 1 : 0;
    desc->netplay = provider;
    *cfg = test_temp_dir(tag) + "/rom.cfg";
    desc->rom_cfg_path = cfg->c_str();
    LauncherSettings s{};
    std::snprintf(s.player_name, sizeof s.player_name, "%s", player_name);
    NetplayModelPtr m(static_cast<LauncherModel*>(std::calloc(1, sizeof(LauncherModel))));
    vui_model_init(m.get(), &s, desc, "");
    return m;
}

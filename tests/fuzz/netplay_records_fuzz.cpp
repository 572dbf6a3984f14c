// Fuzz target for the records another player's lobby hands to the launcher:
// any bytes as lobby rows, members, chat lines and online players (texts
// without terminators, seats and counts out of range) go through the
// scripted provider into the room view, the seat tables, the chat filter
// and the lobby list, drawn headless. The room view must stay in range.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/core/descriptor.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_services.h"
#include "launcher/pages/netplay_pages.h"
#include "launcher/pages/netplay_room_parts.h"
#include "tests/support/fake_netplay_provider.h"
#include "window.h"

namespace {

template <typename T>
T record_from(const uint8_t* data, size_t size, size_t salt) {
  T r;
  unsigned char* out = reinterpret_cast<unsigned char*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) out[i] = size ? uint8_t(data[(i * 7 + salt) % size] + uint8_t(i >> 8)) : 0;
  return r;
}

uint8_t byte_at(const uint8_t* data, size_t size, size_t i) { return size ? data[i % size] : 0; }

struct World {
  FakeNetplay fake;
  ConsoleDescriptor desc;
  LauncherSettings settings;
  LauncherModel* model = nullptr;
  LauncherTheme theme;
};

World* world() {
  static World* w = [] {
    World* n = new World();
    fake_netplay_init(&n->fake);
    std::memset(&n->desc, 0, sizeof n->desc);
    vui_fill_console_descriptor("nes", &n->desc);
    n->desc.netplay_enabled = 1;
    n->desc.netplay = &n->fake.table;
    n->desc.rom_cfg_path = "/nonexistent/kes_fuzz/rom.cfg";
    std::memset(&n->settings, 0, sizeof n->settings);
    n->model = static_cast<LauncherModel*>(std::calloc(1, sizeof(LauncherModel)));
    vui_model_init(n->model, &n->settings, &n->desc, "");
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.Fonts->AddFontDefault();
    unsigned char* px;
    int fw, fh;
    io.Fonts->GetTexDataAsRGBA32(&px, &fw, &fh);
    io.DisplaySize = ImVec2(1280, 900);
    io.DeltaTime = 1.0f / 60.0f;
    vui_launcher_theme_default(&n->theme);
    const char moderation[] = "[ignored]\nxxxxxxxx = X\n[blocked]\nacc = A\n";
    vui_moderation_parse(moderation, sizeof moderation - 1);
    return n;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World* w = world();
  FakeNetplay& f = w->fake;
  f = FakeNetplay();
  fake_netplay_init(&f);
  f.full_width = byte_at(data, size, 0) & 1;
  f.in_lobby = 1;
  f.connected = 1;
  f.is_host = byte_at(data, size, 1) & 1;
  f.seat_count = int8_t(byte_at(data, size, 2));
  f.has_spectator_places = byte_at(data, size, 3) & 1;
  f.spectator_places = int8_t(byte_at(data, size, 4));
  f.spectator_slot = int8_t(byte_at(data, size, 5));
  f.lobby_kind = byte_at(data, size, 6) & 1;
  f.incoming_swap = byte_at(data, size, 7) & 1;
  f.incoming_from = int8_t(byte_at(data, size, 8));
  f.swap_state = int8_t(byte_at(data, size, 9)) % 4;
  f.input_delay = int8_t(byte_at(data, size, 10));
  f.input_prediction = int8_t(byte_at(data, size, 11));
  int members = byte_at(data, size, 12) % 14;
  for (int i = 0; i < members; ++i) {
    NetplayMember mb = record_from<NetplayMember>(data, size, size_t(i) * 53 + 1);
    if (i % 2 == 0) mb.seat = i % 10 - 1;  // every seat once, and some outside
    f.members.push_back(mb);
  }
  int lines = byte_at(data, size, 13) % 8;
  for (int i = 0; i < lines; ++i) {
    NetplayChatLine l = record_from<NetplayChatLine>(data, size, size_t(i) * 97 + 5);
    if (i == 0) std::memcpy(l.account_id, "acc", 4);
    f.lobby_chat.push_back(l);
    f.server_chat.push_back(l);
  }
  int lobbies = byte_at(data, size, 14) % 6;
  for (int i = 0; i < lobbies; ++i) f.lobbies.push_back(record_from<NetplayLobbyEntry>(data, size, size_t(i) * 31 + 9));
  int online = byte_at(data, size, 15) % 6;
  for (int i = 0; i < online; ++i) f.online.push_back(record_from<NetplayOnlinePlayer>(data, size, size_t(i) * 17 + 3));

  LauncherModel* m = w->model;
  m->net.lobby_settings_open = byte_at(data, size, 16) & 1;
  m->in_lan_lobby = byte_at(data, size, 17) & 1;

  LobbyRoomView v;
  vui_build_room_view(m, &f.table, &v);
  if (v.seat_count < 2 || v.seat_count > 8 || v.spectator_count < 0 || v.spectator_count > 4) abort();
  if (v.seated < 0 || v.seated > v.seat_count) abort();
  for (const NetplayMember& mb : v.seats)
    if (strnlen(mb.name, sizeof mb.name) >= sizeof mb.name) abort();

  // Drops of any dragged seat onto any row, as the tables' drop targets make them.
  LobbySeatTable tables[2] = {{v.seats, v.seat_taken, v.seat_count, 0, false, "P"},
                              {v.spectators, v.spectator_taken, v.spectator_count, v.first_spectator_seat, true, "S"}};
  for (int k = 0; k < 4; ++k) {
    int32_t dragged = int8_t(byte_at(data, size, 20 + size_t(k) * 3));
    int table = byte_at(data, size, 21 + size_t(k) * 3) % 3;
    int row = int8_t(byte_at(data, size, 22 + size_t(k) * 3)) % 10;
    vui_room_drop_member(m, &f.table, tables, v.spectator_count > 0 ? 2 : 1, table, row, v.is_host != 0, dragged);
  }

  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(byte_at(data, size, 18) & 1 ? 1200.0f : 900.0f, 880));
  ImGui::Begin("fuzz", nullptr, ImGuiWindowFlags_NoDecoration);
  m->page = VUI_PAGE_LOBBY_ROOM;
  vui_draw_lobby_room(m, &w->theme);
  ImVec2 o = ImGui::GetCursorScreenPos();
  vui_draw_lobby_room_footer(m, &w->theme, o.x, o.y, 46, 900);
  m->page = VUI_PAGE_LOBBY_LIST;
  vui_draw_lobby_browser(m, &w->theme);
  ImGui::End();
  ImGui::Render();
  if (strnlen(m->net.lobby_status, sizeof m->net.lobby_status) >= sizeof m->net.lobby_status) abort();
  return 0;
}

// Memory cards, Transfer Paks and the game password of the launcher.
#include "launcher/core/save_media.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "launcher/core/media_ops.h"
#include "launcher/core/model.h"
#include "platform/platform.h"

const char vui_password_record_tag[8] = {'K', 'E', 'S', 'P', 'W', 'R', 'D', 0};

namespace {

bool card_port(int port) { return port == 0 || port == 1; }

// Password files are small save files; anything near this size is not one,
// and the whole file is read to be rewritten through a temporary name.
constexpr uint64_t kPasswordFileCap = 16u * 1024 * 1024;

}  // namespace

// ---- memory cards ---------------------------------------------------------

void vui_memcard_set_path(LauncherModel* m, int port, const char* path) {
    if (!m || !card_port(port)) return;
    vui_copy_text(m->settings.memcard_path[port], sizeof m->settings.memcard_path[port], path ? path : "");
    m->memcard_created[port] = 0;
    vui_memcard_inspect(m, port);
}

bool vui_memcard_create(LauncherModel* m, int port, const char* path) {
    if (!m || !card_port(port) || !path || !*path) return false;
    if (vui_memcard_write_blank(path) != 0) return false;
    vui_copy_text(m->settings.memcard_path[port], sizeof m->settings.memcard_path[port], path);
    m->memcard_created[port] = 0;
    vui_memcard_inspect(m, port);
    m->memcard_created[port] = 1;
    return true;
}

void vui_memcard_inspect(LauncherModel* m, int port) {
    if (!m || !card_port(port)) return;
    m->memcard_inspected[port] = 0;
    m->memcard_formatted[port] = 0;
    const ConsoleDescriptor* d = m->desc;
    const char* path = m->settings.memcard_path[port];
    if (!d || !d->memory_card_blocks || !path[0]) return;
    MemoryCardInfo info;
    std::memset(&info, 0, sizeof info);
    if (!d->memory_card_blocks(path, &info)) return;
    uint16_t mask = 0;
    for (int b = 0; b < 15; ++b)
        if (info.block_used[b]) mask = uint16_t(mask | (1u << b));
    m->memcard_used_blocks[port] = mask;
    m->memcard_inspected[port] = 1;
    m->memcard_formatted[port] = info.formatted != 0;
}

uint16_t vui_memory_card_used_blocks(LauncherModel* m, int port) {
    if (!m || !card_port(port)) return 0;
    if (m->memcard_inspected[port]) return m->memcard_used_blocks[port];
    if (m->memcard_created[port] || (m->desc && m->desc->memory_card_blocks)) return 0;
    if (m->profile && m->profile->memory_card_preview && m->profile->memory_card_preview(m, port))
        return m->memcard_used_blocks[port];
    // Nothing can say what the card holds: an empty strip, never an
    // invented content.
    return 0;
}

bool vui_memory_card_blocks_known(LauncherModel* m, int port) {
    if (!m || !card_port(port)) return false;
    if (m->memcard_inspected[port] || m->memcard_created[port]) return true;
    if (m->desc && m->desc->memory_card_blocks) return true;
    return m->profile && m->profile->memory_card_preview && m->profile->memory_card_preview(m, port);
}

// ---- Transfer Paks --------------------------------------------------------

int vui_pak_slot_count(const LauncherModel* m) {
    if (!m) return 0;
    int n = m->player_count <= 0 ? 1 : vui_clamp_int(m->player_count, 1, 8);
    if (m->profile && m->profile->key && std::strcmp(m->profile->key, "psx") == 0 && n >= 3 && !m->settings.multitap)
        n = n > 2 ? 2 : n;
    if (!(m->profile && m->profile->pak_ports) && n > m->pak_slot_count) n = m->pak_slot_count;
    return vui_clamp_int(n, 0, 4);
}

static bool pak_port(const LauncherModel* m, int port) { return port >= 0 && port < vui_pak_slot_count(m); }

void vui_tpak_set_cart_path(LauncherModel* m, int port, const char* path) {
    if (!m || !pak_port(m, port)) return;
    vui_copy_text(m->settings.pak_rom_path[port], sizeof m->settings.pak_rom_path[port], path ? path : "");
    if (m->settings.pak_rom_path[port][0]) m->settings.pak_kind[port] = 1;
    vui_tpak_inspect(m, port);
}

void vui_tpak_set_save_path(LauncherModel* m, int port, const char* path) {
    if (!m || !pak_port(m, port)) return;
    vui_copy_text(m->settings.pak_save_path[port], sizeof m->settings.pak_save_path[port], path ? path : "");
    vui_tpak_inspect(m, port);
}

void vui_clear_transfer_pak(LauncherModel* m, int port) {
    if (!m || !pak_port(m, port)) return;
    m->settings.pak_rom_path[port][0] = 0;
    m->settings.pak_save_path[port][0] = 0;
    m->settings.pak_kind[port] = 0;
    vui_tpak_inspect(m, port);
}

static bool pak_inserted(const LauncherModel* m, int port) {
    int kind = m->settings.pak_kind[port];
    return kind > 0 || (kind == 0 && m->settings.pak_rom_path[port][0]);
}

void vui_toggle_port_pak(LauncherModel* m, int port) {
    if (!m || !pak_port(m, port)) return;
    m->settings.pak_kind[port] = pak_inserted(m, port) ? -1 : 1;
}

int vui_port_pak_kind(const LauncherModel* m, int port) {
    if (!m || !pak_port(m, port)) return 0;
    return pak_inserted(m, port) ? 1 : 0;
}

void vui_tpak_inspect(LauncherModel* m, int port) {
    if (!m || port < 0 || port > 3) return;
    std::memset(&m->tpak_info[port], 0, sizeof m->tpak_info[port]);
    m->tpak_inspected[port] = 0;
    const ConsoleDescriptor* d = m->desc;
    const char* cart = m->settings.pak_rom_path[port];
    if (!d || !d->tpak_inspect || !cart[0]) return;
    const char* save = m->settings.pak_save_path[port][0] ? m->settings.pak_save_path[port] : nullptr;
    TransferPakInfo info;
    std::memset(&info, 0, sizeof info);
    if (!d->tpak_inspect(cart, save, &info)) return;
    // The game's texts are terminated here whatever it wrote.
    info.title[sizeof info.title - 1] = 0;
    info.save_text[sizeof info.save_text - 1] = 0;
    info.save_id[sizeof info.save_id - 1] = 0;
    m->tpak_info[port] = info;
    m->tpak_inspected[port] = 1;
}

// ---- game password --------------------------------------------------------

bool vui_password_parse(const char* text, uint8_t digits[12]) {
    int n = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '-') continue;
        if (c < '1' || c > '8' || n == 12) return false;
        digits[n++] = uint8_t(c - '0');
    }
    return n == 12;
}

uint8_t vui_password_check_byte(const uint8_t digits[12]) {
    uint8_t c = uint8_t(digits[0] ^ 0x9A);
    for (int i = 1; i < 12; ++i) c = uint8_t(uint8_t(c * 33) ^ digits[i]);
    return c;
}

void vui_password_record_make(const uint8_t digits[12], uint8_t out[VUI_PASSWORD_RECORD_SIZE]) {
    std::memcpy(out, vui_password_record_tag, 8);
    out[8] = 1;
    std::memcpy(out + 9, digits, 12);
    out[21] = vui_password_check_byte(digits);
}

bool vui_password_record_read(const uint8_t* rec, size_t size, char* out, size_t out_size) {
    if (!rec || size < VUI_PASSWORD_RECORD_SIZE) return false;
    if (std::memcmp(rec, vui_password_record_tag, 8) != 0 || rec[8] != 1) return false;
    const uint8_t* d = rec + 9;
    for (int i = 0; i < 12; ++i)
        if (d[i] < 1 || d[i] > 8) return false;
    if (vui_password_check_byte(d) != rec[21]) return false;
    if (out && out_size > 0)
        std::snprintf(out, out_size, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8],
                      d[9], d[10], d[11]);
    return true;
}

static bool write_password_record(LauncherModel* m, const uint8_t digits[12]) {
    const ConsoleDescriptor* d = m->desc;
    const char* path = d->password_save_path;
    int64_t size = d->password_file_size <= 0 ? 2048 : d->password_file_size;
    int64_t offset = d->password_offset < 0 ? 0 : d->password_offset;
    int64_t need = size > offset + VUI_PASSWORD_RECORD_SIZE ? size : offset + VUI_PASSWORD_RECORD_SIZE;
    uint64_t have = 0;
    bool exists = plat_file_size(path, &have);
    if (uint64_t(need) > kPasswordFileCap || have > kPasswordFileCap) {
        vui_copy_text(m->password_error, sizeof m->password_error, "The password file is too large to be a save file");
        return false;
    }
    size_t total = size_t(have > uint64_t(need) ? have : uint64_t(need));
    uint8_t* buf = new (std::nothrow) uint8_t[total]();
    if (!buf) return false;
    if (exists && have > 0) {
        uint8_t* old = nullptr;
        size_t old_size = 0;
        if (!vui_read_whole_file(path, &old, &old_size) || old_size > total) {
            delete[] old;
            delete[] buf;
            vui_copy_text(m->password_error, sizeof m->password_error, "The password file could not be read");
            return false;
        }
        std::memcpy(buf, old, old_size);
        delete[] old;
    }
    vui_password_record_make(digits, buf + offset);
    // Through a temporary name: a failed write keeps the save as it was.
    bool ok = plat_write_file_atomic(path, buf, total, nullptr, 0);
    delete[] buf;
    if (!ok) vui_copy_text(m->password_error, sizeof m->password_error, "The password could not be written");
    return ok;
}

bool vui_write_password(LauncherModel* m, const char* text) {
    if (!m) return false;
    m->password_error[0] = 0;
    const ConsoleDescriptor* d = m->desc;
    bool ok = false;
    if (d && d->password_save_path && *d->password_save_path) {
        uint8_t digits[12];
        if (!vui_password_parse(text, digits)) {
            vui_copy_text(m->password_error, sizeof m->password_error, "A password is twelve digits from 1 to 8");
            return false;
        }
        ok = write_password_record(m, digits);
    } else if (d && d->password_text_path && *d->password_text_path) {
        char line[130];
        int n = std::snprintf(line, sizeof line, "%s\n", text ? text : "");
        if (n < 0 || size_t(n) >= sizeof line) {
            vui_copy_text(m->password_error, sizeof m->password_error, "The password is too long");
            return false;
        }
        ok = plat_write_file_atomic(d->password_text_path, line, size_t(n), nullptr, 0);
        if (!ok) vui_copy_text(m->password_error, sizeof m->password_error, "The password could not be written");
    } else {
        return false;
    }
    vui_read_password(m);
    return ok;
}

void vui_read_password(LauncherModel* m) {
    if (!m) return;
    m->password_text[0] = 0;
    const ConsoleDescriptor* d = m->desc;
    if (!d) return;
    if (d->password_save_path && *d->password_save_path) {
        FILE* f = plat_open_read_capped(d->password_save_path, UINT64_MAX, nullptr, nullptr, 0);
        if (!f) return;
        uint8_t rec[VUI_PASSWORD_RECORD_SIZE];
        size_t got = 0;
        if (d->password_offset <= 0 || std::fseek(f, d->password_offset, SEEK_SET) == 0)
            got = std::fread(rec, 1, sizeof rec, f);
        std::fclose(f);
        if (got == sizeof rec) vui_password_record_read(rec, got, m->password_text, sizeof m->password_text);
    } else if (d->password_text_path && *d->password_text_path) {
        FILE* f = plat_open_read_capped(d->password_text_path, UINT64_MAX, nullptr, nullptr, 0);
        if (!f) return;
        char line[128];
        if (std::fgets(line, sizeof line, f)) {
            size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
            vui_copy_text(m->password_text, sizeof m->password_text, line);
        }
        std::fclose(f);
    }
}

// ---- model construction ---------------------------------------------------

void vui_save_media_load_paks(LauncherModel* m) {
    if (!m) return;
    int n = vui_pak_slot_count(m);
    for (int i = 0; i < n; ++i) vui_tpak_inspect(m, i);
}

void vui_save_media_load(LauncherModel* m) {
    if (!m) return;
    vui_read_password(m);
    vui_memcard_inspect(m, 0);
    vui_memcard_inspect(m, 1);
}

// ROM patch choice, preparation at PLAY and the MSU-1 patched copy.
#include "launcher/core/patch_rom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "launcher/core/digest_hash.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/patch_apply.h"
#include "model.h"
#include "platform/platform.h"

namespace {

// The patch choice lives in the settings handed back to the game; the media
// record keeps a copy for the ready-to-play rule.
void set_choice(LauncherModel* m, int enabled, const char* path) {
    m->settings.rom_patch_enabled = enabled;
    m->media.rom_patch_enabled = enabled;
    if (path) {
        vui_copy_text(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, path);
        vui_copy_text(m->media.rom_patch_path, sizeof m->media.rom_patch_path, path);
    }
}

void drop_result(LauncherModel* m) {
    m->media.patched_rom_path[0] = 0;
    m->media.patched_rom_sha1[0] = 0;
}

bool fail(LauncherModel* m, const char* text) {
    vui_copy_text(m->rom_patch_status, sizeof m->rom_patch_status, text);
    return false;
}

const char* desc_text(const char* s) { return s ? s : ""; }

// A file read whole, refused above the patch cap before it is read.
bool read_capped(const char* path, uint8_t** data, size_t* size) {
    uint64_t n = 0;
    if (!path || !*path || !plat_file_size(path, &n) || n > VUI_PATCH_OUTPUT_CAP) return false;
    return vui_read_whole_file(path, data, size);
}

void hex_sha1(const uint8_t* data, size_t size, char out[41]) {
    uint8_t digest[20];
    vui_sha1(data, size, digest);
    vui_sha1_hex(digest, out);
}

}  // namespace

bool vui_rom_patch_cache_path(const char* dir, const char* rom_sha1, const char* patch_sha1, const char* content_path,
                              char* out, size_t size) {
    if (!dir || !rom_sha1 || !patch_sha1 || !out || size == 0) return false;
    const char* name = vui_path_file_name(content_path ? content_path : "");
    const char* dot = std::strrchr(name, '.');
    const char* ext = (dot && std::strlen(dot) <= 12) ? dot : ".rom";
    size_t n = std::strlen(dir);
    const char* sep = (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) ? "" : "/";
    int w = std::snprintf(out, size, "%s%s%s-%s%s", dir, sep, rom_sha1, patch_sha1, ext);
    return w > 0 && size_t(w) < size;
}

bool vui_msu1_copy_path(const char* rom_path, char* out, size_t size) {
    if (!rom_path || !out || size == 0) return false;
    const char* name = vui_path_file_name(rom_path);
    int folder = int(name - rom_path);
    const char* dot = std::strrchr(name, '.');
    int stem = dot ? int(dot - name) : int(std::strlen(name));
    int w = std::snprintf(out, size, "%.*s%.*s.msu1%s", folder, rom_path, stem, name, dot ? dot : "");
    return w > 0 && size_t(w) < size;
}

void vui_select_rom_patch(LauncherModel* m, const char* path) {
    if (!m || !m->rom_patch_option) return;
    const char* p = path ? path : "";
    set_choice(m, p[0] != 0, p);
    drop_result(m);
    m->rom_patch_status[0] = 0;
}

void vui_toggle_rom_patch(LauncherModel* m) {
    if (!m || !m->rom_patch_option) return;
    if (m->settings.rom_patch_path[0]) {
        set_choice(m, !m->settings.rom_patch_enabled, nullptr);
        drop_result(m);
    } else {
        set_choice(m, 0, nullptr);
        fail(m, "Select a patch file first.");
    }
}

void vui_clear_rom_patch(LauncherModel* m) {
    if (!m) return;
    set_choice(m, 0, "");
    LauncherSettings& s = m->settings;
    s.rom_patch_output[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;
    drop_result(m);
    m->rom_patch_status[0] = 0;
}

bool vui_prepare_rom_patch(LauncherModel* m) {
    if (!m) return true;
    LauncherSettings& s = m->settings;
    MediaModel& md = m->media;
    if (!m->rom_patch_option || !s.rom_patch_enabled) {
        drop_result(m);
        vui_copy_text(s.rom_patch_output, sizeof s.rom_patch_output, md.content_path);
        s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;
        return true;
    }
    if (!md.content_selected || md.verdict != VUI_VERDICT_VERIFIED || !md.content_sha1_hex[0])
        return fail(m, "The source ROM must verify before applying a patch.");
    const char* cache_dir = m->desc ? desc_text(m->desc->rom_patch_cache_dir) : "";
    if (!s.rom_patch_path[0] || !cache_dir[0]) return fail(m, "Patch file or cache directory is unavailable.");

    uint8_t *rom = nullptr, *patch = nullptr;
    size_t rom_size = 0, patch_size = 0;
    if (!read_capped(md.content_path, &rom, &rom_size) || !read_capped(s.rom_patch_path, &patch, &patch_size)) {
        delete[] rom;
        delete[] patch;
        return fail(m, "Could not read the source ROM or patch file.");
    }
    uint8_t* output = nullptr;
    size_t output_size = 0;
    bool applied = vui_patch_apply(rom, rom_size, patch, patch_size, &output, &output_size);
    delete[] rom;
    if (!applied) {
        delete[] patch;
        return fail(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    }
    char patch_sha1[41], output_sha1[41];
    hex_sha1(patch, patch_size, patch_sha1);
    hex_sha1(output, output_size, output_sha1);
    delete[] patch;

    bool ok = false;
    // Digests are hex: a release note that prints them in capitals names
    // the same file.
    const char* expected = m->desc ? desc_text(m->desc->rom_patch_expected_sha1) : "";
    char cache[512], tmp[520];
    if (expected[0] && strcasecmp(expected, output_sha1) != 0) {
        fail(m, "This executable was built for a different patch release.");
    } else {
        std::snprintf(s.rom_patch_crc32, sizeof s.rom_patch_crc32, "%08x", vui_crc32(output, output_size));
        if (!vui_rom_patch_cache_path(cache_dir, md.content_sha1_hex, patch_sha1, md.content_path, cache, sizeof cache) ||
            std::snprintf(tmp, sizeof tmp, "%s.tmp", cache) >= int(sizeof tmp)) {
            fail(m, "The patched-ROM cache path is too long.");
        } else {
            FILE* f = std::fopen(tmp, "wb");
            bool written = f && std::fwrite(output, 1, output_size, f) == output_size;
            if (f) written = (std::fclose(f) == 0) && written;
            if (!written) {
                // Only a file of ours is removed: a folder in the way stays.
                if (f) plat_remove_file(tmp);
                fail(m, "Could not write the patched-ROM cache.");
            } else {
                plat_remove_file(cache);
                if (std::rename(tmp, cache) != 0) {
                    plat_remove_file(tmp);
                    fail(m, "Could not publish the patched-ROM cache.");
                } else {
                    vui_copy_text(md.patched_rom_path, sizeof md.patched_rom_path, cache);
                    vui_copy_text(md.patched_rom_sha1, sizeof md.patched_rom_sha1, output_sha1);
                    vui_copy_text(s.rom_patch_output, sizeof s.rom_patch_output, md.content_path);
                    vui_copy_text(s.rom_patch_sha1, sizeof s.rom_patch_sha1, output_sha1);
                    vui_copy_text(m->rom_patch_status, sizeof m->rom_patch_status,
                                  "Patch prepared and checksum-verified.");
                    ok = true;
                }
            }
        }
    }
    std::free(output);
    return ok;
}

void vui_apply_msu1_patch(LauncherModel* m) {
    if (!m) return;
    MediaModel& md = m->media;
    const char* patch_path = m->desc ? desc_text(m->desc->msu1_patch_path) : "";
    if (!md.msu1_offer_pending || !md.content_selected || !patch_path[0]) return;
    uint8_t *rom = nullptr, *patch = nullptr;
    size_t rom_size = 0, patch_size = 0;
    if (!read_capped(md.content_path, &rom, &rom_size) || !read_capped(patch_path, &patch, &patch_size)) {
        delete[] rom;
        delete[] patch;
        return;
    }
    uint8_t* output = nullptr;
    size_t output_size = 0;
    bool applied = vui_ips_apply(rom, rom_size, patch, patch_size, &output, &output_size);
    delete[] rom;
    delete[] patch;
    if (!applied) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", patch_path);
        return;
    }
    char copy[600];
    if (!vui_msu1_copy_path(md.content_path, copy, sizeof copy)) {
        std::free(output);
        std::fprintf(stderr, "launcher: cannot write %s\n", md.content_path);
        vui_copy_text(md.error_text, sizeof md.error_text, "The MSU-1 patched ROM's path is too long.");
        return;
    }
    // Through a temporary name: a short write never leaves a half copy under
    // the name the launcher would select next time.
    char msg[256] = {0};
    bool written = plat_write_file_atomic(copy, output, output_size, msg, sizeof msg);
    std::free(output);
    if (!written) {
        std::fprintf(stderr, "launcher: cannot write %s (%s)\n", copy, msg);
        std::snprintf(md.error_text, sizeof md.error_text, "Could not write the MSU-1 patched ROM: %s", msg);
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", copy);
    md.msu1_offer_declined = 1;
    vui_select_content_file(&md, copy);
}

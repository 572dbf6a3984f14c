#include "runner/state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <sys/stat.h>

#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ring.h"
#include "console/trace.h"
#include "console/vrc7_core.h"
#include "exec/hook_sites.h"
#include "exec/mod_state.h"
#include "exec/native.h"
#include "exec/ramview.h"
#include "exec/run.h"
#include "platform/platform.h"
#include "fds/fds.h"
#include "runner/saves.h"
#include "runner/state_check.h"

namespace {

constexpr uint32_t TAG_CPU = state_tag("CPU ");
constexpr uint32_t TAG_HW = state_tag("HW  ");
constexpr uint32_t TAG_TIME = state_tag("TIME");
constexpr uint32_t TAG_REGN = state_tag("REGN");
constexpr uint32_t TAG_ZAPP = state_tag("ZAPP");
constexpr uint32_t TAG_CART = state_tag("CART");
constexpr uint32_t TAG_CHRR = state_tag("CHRR");
constexpr uint32_t TAG_PPU = state_tag("PPU ");
constexpr uint32_t TAG_PICI = state_tag("PICI");
constexpr uint32_t TAG_PICL = state_tag("PICL");
constexpr uint32_t TAG_PICB = state_tag("PICB");
constexpr uint32_t TAG_APU = state_tag("APU ");
constexpr uint32_t TAG_TRAC = state_tag("TRAC");
constexpr uint32_t TAG_MIXR = state_tag("MIXR");
constexpr uint32_t TAG_VRC7 = state_tag("VRC7");
constexpr uint32_t TAG_FDSM = state_tag("FDSM");
constexpr uint32_t TAG_FDSH = state_tag("FDSH");
constexpr uint32_t TAG_HOST = state_tag("HOST");
constexpr uint32_t TAG_MOD = state_tag("MOD ");
constexpr uint32_t TAG_END = state_tag("END ");

constexpr size_t CPU_SECTION = 20;
constexpr size_t TIME_SECTION = 8;
constexpr size_t REGN_SECTION = 8;
constexpr size_t ZAPP_SECTION = 24;
constexpr size_t TRAC_SECTION = 12;
constexpr size_t PICI_SECTION = sizeof ppu_frame;
constexpr size_t PICL_SECTION = sizeof ppu_line_snapshots;
constexpr size_t PICB_SECTION = sizeof ppu_bg_opaque_map;
static_assert(PICI_SECTION == 122880 && PICL_SECTION == 1440 && PICB_SECTION == 61440);
static_assert(sizeof(Zapper) == ZAPP_SECTION && sizeof(ExtraScanlineState) == TIME_SECTION &&
              sizeof(RegionState) == REGN_SECTION);

// Zapper light lasts one sensing window of this many dots at most.
constexpr uint64_t ZAPPER_LIGHT_DOTS = 6820;

const char* const MSG_OOM = "out of memory";
const char* const MSG_SECTIONS = "save state sections do not match this machine";

SaveStateHostSection host_pair{};

void set_err(char* err, size_t size, const char* text) {
  if (err && size) snprintf(err, size, "%s", text);
}

uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t game_name_crc() {
  const char* name = native_game_name ? native_game_name : "";
  return cart_crc32(0, reinterpret_cast<const uint8_t*>(name), strlen(name));
}

bool all_zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i]) return false;
  return true;
}

uint8_t state_version() {
  if (region.pal) return 4;
  return zapper.port != 0 ? 3 : 2;
}

// The first section with a tag, or null.
const SaveStateSection* find(const SaveStateSection* list, int count, uint32_t tag) {
  for (int i = 0; i < count; i++)
    if (list[i].tag == tag) return &list[i];
  return nullptr;
}

bool has_length(const SaveStateSection* s, size_t length) { return s && s->length == length; }

// The "MOD " section of handler `index`: the last one whose 64-byte name
// field names it. Shorter sections name nothing.
const SaveStateSection* find_mod(const SaveStateSection* list, int count, int32_t index) {
  const SaveStateSection* found = nullptr;
  for (int i = 0; i < count; i++)
    if (list[i].tag == TAG_MOD && list[i].length >= MOD_STATE_NAME_SIZE && hook_mod_state_field_names(list[i].data, index))
      found = &list[i];
  return found;
}

char mod_refusal[160];

// Everything a file must satisfy before it may touch the machine. Returns the
// refusal text, or null when the sections fit.
const char* check_sections(const SaveStateHeader& h, const SaveStateSection* list, int count) {
  size_t apu_size = 0;
  apu_state_block(&apu_size);
  const SaveStateSection* cpu_s = find(list, count, TAG_CPU);
  const SaveStateSection* hw_s = find(list, count, TAG_HW);
  const SaveStateSection* cart_s = find(list, count, TAG_CART);
  const SaveStateSection* ppu_s = find(list, count, TAG_PPU);
  const SaveStateSection* chrr_s = find(list, count, TAG_CHRR);
  const SaveStateSection* time_s = find(list, count, TAG_TIME);
  if (!has_length(cpu_s, CPU_SECTION) || !has_length(hw_s, sizeof(HwState)) ||
      !has_length(cart_s, sizeof(Cartridge)) || !has_length(ppu_s, sizeof(PpuState)) ||
      !has_length(find(list, count, TAG_PICI), PICI_SECTION) ||
      !has_length(find(list, count, TAG_PICL), PICL_SECTION) ||
      !has_length(find(list, count, TAG_PICB), PICB_SECTION) ||
      !has_length(find(list, count, TAG_APU), apu_size) || !has_length(find(list, count, TAG_TRAC), TRAC_SECTION))
    return MSG_SECTIONS;
  if (cart.chr_ram_size ? !has_length(chrr_s, cart.chr_ram_size) : chrr_s != nullptr) return MSG_SECTIONS;
  if (h.version == 1 ? time_s != nullptr : !has_length(time_s, TIME_SECTION)) return MSG_SECTIONS;
  // The cartridge record decides where every later bank access lands: the
  // geometry must be this cartridge's and every window must lie inside it.
  char cart_msg[128];
  if (!cart_state_image_check(cart_s->data, cart_s->length, cart_msg, sizeof cart_msg)) return MSG_SECTIONS;

  ExtraScanlineState time{};
  if (time_s) memcpy(&time, time_s->data, sizeof time);
  if (time.scanlines > 262 || time.line > 262 || time.active > 1 || (time.line != 0) != (time.active == 1) ||
      !all_zero(time.reserved, sizeof time.reserved) || (time.scanlines != 0 && !cart_allows_extra_scanlines()))
    return "invalid CPU budget enhancement state";

  const SaveStateSection* zapp_s = find(list, count, TAG_ZAPP);
  const char* const bad_zapper = "invalid Zapper state";
  if (h.version == 3 && !has_length(zapp_s, ZAPP_SECTION)) return bad_zapper;
  if (h.version == 4 && zapp_s && zapp_s->length != ZAPP_SECTION) return bad_zapper;
  if (h.version <= 2 && zapp_s) return bad_zapper;
  if (zapp_s) {
    Zapper z;
    memcpy(&z, zapp_s->data, sizeof z);
    const bool aim_ok = (z.x == -1) ? z.y == -1 : (z.x >= 0 && z.x <= 255 && z.y >= 0 && z.y <= 239);
    if ((z.port != 1 && z.port != 2) || z.trigger > 1 || !aim_ok || !all_zero(z.reserved, sizeof z.reserved) ||
        (z.light_until > z.dot_clock && z.light_until - z.dot_clock > ZAPPER_LIGHT_DOTS))
      return bad_zapper;
  }

  const SaveStateSection* regn_s = find(list, count, TAG_REGN);
  const char* const bad_region = "save state has incompatible region or invalid clock phase";
  if (h.version == 4 ? !has_length(regn_s, REGN_SECTION) : regn_s != nullptr) return bad_region;
  RegionState rg{};
  if (regn_s) memcpy(&rg, regn_s->data, sizeof rg);
  if (rg.pal != region.pal || (rg.pal == 0 ? rg.phase != 0 : rg.phase >= 5) ||
      !all_zero(rg.reserved, sizeof rg.reserved) || (h.version == 4) != (rg.pal == 1))
    return bad_region;
  // The clock position bounds hold for every version: a sub-tick or a dot
  // beyond the region's range would send the master clock off its tables.
  HwState hw_img;
  memcpy(&hw_img, hw_s->data, 2);  // tick and align only
  uint16_t ppu_pos[2];
  memcpy(ppu_pos, ppu_s->data, sizeof ppu_pos);  // scanline, dot
  const unsigned max_tick = rg.pal ? 16 : 12;
  const unsigned max_line = rg.pal ? 311 : 261;
  if (hw_img.tick > max_tick || hw_img.align > 3 || ppu_pos[0] > max_line || ppu_pos[1] > 340) return bad_region;
  // Every flag, index, count and sequence step of the machine records, so
  // no value the machine could never produce reaches it.
  {
    static CpuRegs cpu_rec;
    static HwState hw_rec;
    static PpuState ppu_rec;
    static ApuState apu_rec;
    memcpy(&cpu_rec, cpu_s->data, sizeof cpu_rec);
    memcpy(&hw_rec, hw_s->data, sizeof hw_rec);
    memcpy(&ppu_rec, ppu_s->data, sizeof ppu_rec);
    memcpy(&apu_rec, find(list, count, TAG_APU)->data, sizeof apu_rec);
    if (const char* bad = state_check_records(cpu_rec, hw_rec, ppu_rec, apu_rec, rg.pal != 0)) return bad;
  }

  // The sound that a state carries since the mixer and the FM core's running
  // state went into it; a state without them still loads, its sound from rest
  // (and the FM core from the register copy alone).
  if (const SaveStateSection* m = find(list, count, TAG_MIXR))
    if (!apu_mixer_state_check(m->data, m->length)) return "invalid sound mixer state";
  if (const SaveStateSection* fm = find(list, count, TAG_VRC7)) {
    if (!cart_vrc7_state_check(fm->data, fm->length)) return "invalid FM synthesiser state";
  }

  if (cart.is_fds) {
    const SaveStateSection* fdsm = find(list, count, TAG_FDSM);
    if (!fdsm || !has_length(find(list, count, TAG_FDSH), STATE_FDS_HLE_SIZE) ||
        !fds_state_load(fdsm->data, fdsm->length, false))
      return "save state of another disk image or FDS options";
  } else if (find(list, count, TAG_FDSM) || find(list, count, TAG_FDSH)) {
    return "save state of a disk program";
  }

  const SaveStateSection* host_s = find(list, count, TAG_HOST);
  const char* const bad_host = "save state's host section does not match this host";
  if (host_pair.reader) {
    if (!host_s || !host_pair.reader(host_s->data, host_s->length, 0)) return bad_host;
  } else if (host_s) {
    return bad_host;
  }
  for (int32_t i = 0; i < hook_mod_state_count(); i++) {
    bool (*check)(const uint8_t*, uint32_t) = hook_mod_state_checker(i);
    if (!check) continue;
    const SaveStateSection* m = find_mod(list, count, i);
    if (!check(m ? m->data + MOD_STATE_NAME_SIZE : nullptr, m ? m->length - uint32_t(MOD_STATE_NAME_SIZE) : 0)) {
      snprintf(mod_refusal, sizeof mod_refusal, "mod state '%s' is incompatible; nothing loaded", hook_mod_state_name(i));
      return mod_refusal;
    }
  }
  return nullptr;
}

// After the machine is back: every mod handler gets its section (or none).
void apply_mod_sections(const SaveStateSection* list, int count) {
  for (int32_t i = 0; i < hook_mod_state_count(); i++) {
    const SaveStateSection* m = find_mod(list, count, i);
    bool (*load)(const uint8_t*, uint32_t) = hook_mod_states.rows[i].load;
    if (!load) continue;
    if (!load(m ? m->data + MOD_STATE_NAME_SIZE : nullptr, m ? m->length - uint32_t(MOD_STATE_NAME_SIZE) : 0))
      fprintf(stderr, "[dud state] mod '%s' did not take its state\n", hook_mod_state_name(i));
  }
}

void apply_sections(const SaveStateHeader& h, const SaveStateSection* list, int count) {
  memcpy(&cpu, find(list, count, TAG_CPU)->data, sizeof cpu);
  memcpy(&hw, find(list, count, TAG_HW)->data, sizeof hw);
  if (const SaveStateSection* z = find(list, count, TAG_ZAPP)) {
    memcpy(&zapper, z->data, sizeof zapper);
  } else {
    memset(&zapper, 0, sizeof zapper);
    zapper.x = -1;
    zapper.y = -1;
  }
  memset(&extra_lines, 0, sizeof extra_lines);
  if (const SaveStateSection* t = find(list, count, TAG_TIME)) memcpy(&extra_lines, t->data, sizeof extra_lines);
  memset(&region, 0, sizeof region);
  if (const SaveStateSection* r = find(list, count, TAG_REGN)) memcpy(&region, r->data, sizeof region);
  const SaveStateSection* cart_s = find(list, count, TAG_CART);
  char msg[128];
  cart_state_image_apply(cart_s->data, cart_s->length, msg, sizeof msg);  // checked before
  // The CHR-RAM goes where the running cartridge keeps it; the check made the
  // restored record agree, but the live offset is the one that is known good.
  if (const SaveStateSection* c = find(list, count, TAG_CHRR))
    memcpy(cart.chr + cart.chr_ram_offset, c->data, cart.chr_ram_size);
  cart_vrc7_rebuild_core();
  if (const SaveStateSection* fm = find(list, count, TAG_VRC7)) cart_vrc7_state_apply(fm->data);
  memcpy(&ppu, find(list, count, TAG_PPU)->data, sizeof ppu);
  memcpy(ppu_frame, find(list, count, TAG_PICI)->data, PICI_SECTION);
  memcpy(ppu_line_snapshots, find(list, count, TAG_PICL)->data, PICL_SECTION);
  memcpy(ppu_bg_opaque_map, find(list, count, TAG_PICB)->data, PICB_SECTION);
  size_t apu_size = 0;
  uint8_t* apu_block = apu_state_block(&apu_size);
  memcpy(apu_block, find(list, count, TAG_APU)->data, apu_size);
  const SaveStateSection* mixr = find(list, count, TAG_MIXR);
  apu_mixer_state_apply(mixr ? mixr->data : nullptr);
  const uint8_t* trac = find(list, count, TAG_TRAC)->data;
  memcpy(&trace_hash, trac, sizeof trace_hash);
  trace_count = get_u32(trac + 8);
  if (cart.is_fds) {
    const SaveStateSection* fdsm = find(list, count, TAG_FDSM);
    const SaveStateSection* fdsh = find(list, count, TAG_FDSH);
    fds_state_load(fdsm->data, fdsm->length, true);
    fds_hle_state_load(fdsh->data, fdsh->length, true);
  }

  ppu_reset_path_cache();
  ramview_reset_states();
  run_flags.frame_done = 0;
  run_flags.hook_line_reached = 0;
  run_flags.leave_run = 0;
  native_stop = 0;
  hook_last_fired = -1;
  frame_counter = h.frame;
  if (host_pair.reader) {
    const SaveStateSection* host_s = find(list, count, TAG_HOST);
    host_pair.reader(host_s->data, host_s->length, 1);
  }
}

// One "MOD " section per handler with a name and a saver.
bool append_mod_sections(StateBuffer* b, char* err, size_t err_size) {
  std::unique_ptr<uint8_t[]> section;
  for (int32_t i = 0; i < hook_mod_state_count(); i++) {
    uint32_t (*save)(uint8_t*, uint32_t) = hook_mod_state_saver(i);
    const char* name = hook_mod_state_name(i);
    if (!save || !name || !name[0]) continue;
    if (!section) {
      section.reset(new (std::nothrow) uint8_t[MOD_STATE_NAME_SIZE + MOD_STATE_CAPACITY]);
      if (!section) {
        set_err(err, err_size, MSG_OOM);
        return false;
      }
    }
    memset(section.get(), 0, MOD_STATE_NAME_SIZE);
    memcpy(section.get(), name, strnlen(name, MOD_STATE_NAME_SIZE - 1));
    const uint32_t n = save(section.get() + MOD_STATE_NAME_SIZE, MOD_STATE_CAPACITY);
    if (n > MOD_STATE_CAPACITY) {
      char msg[160];
      snprintf(msg, sizeof msg, "mod state '%s' does not fit; nothing saved", name);
      set_err(err, err_size, msg);
      return false;
    }
    state_buffer_append(b, TAG_MOD, section.get(), MOD_STATE_NAME_SIZE + n);
  }
  return true;
}

}  // namespace

uint32_t state_layout_hash() {
  size_t apu_size = 0;
  apu_state_block(&apu_size);
  const uint64_t values[8] = {CPU_SECTION,        sizeof(HwState), sizeof(Cartridge), sizeof(PpuState), apu_size,
                              STATE_FDS_HLE_SIZE, 6,               native_view_count};
  uint32_t h = 0x811C9DC5u;
  for (uint64_t v : values)
    for (int i = 0; i < 8; i++) {
      h ^= uint8_t(v >> (8 * i));
      h *= 0x01000193u;
    }
  return h;
}

void state_set_host_section(const SaveStateHostSection* pair) { host_pair = pair ? *pair : SaveStateHostSection{}; }

void state_buffer_append(StateBuffer* b, uint32_t tag, const void* data, size_t length) {
  if (b->out_of_memory) return;
  const size_t need = b->length + 8 + length;
  if (length > 0xFFFFFFFFu || need < b->length) {
    b->out_of_memory = 1;
    return;
  }
  if (need > b->capacity) {
    size_t cap = b->capacity ? b->capacity : STATE_BUFFER_FIRST;
    while (cap < need) cap *= 2;
    uint8_t* grown = static_cast<uint8_t*>(realloc(b->data, cap));
    if (!grown) {
      b->out_of_memory = 1;
      return;
    }
    b->data = grown;
    b->capacity = cap;
  }
  const uint32_t head[2] = {tag, uint32_t(length)};
  memcpy(b->data + b->length, head, 8);
  if (length) memcpy(b->data + b->length + 8, data, length);
  b->length = need;
}

void state_buffer_free(StateBuffer* b) {
  free(b->data);
  *b = StateBuffer{};
}

bool state_build(uint8_t** out, size_t* out_length, char* err, size_t err_size) {
  *out = nullptr;
  *out_length = 0;
  SaveStateHeader h{};
  memcpy(h.magic, "CYCSTATE", 8);
  h.version = state_version();
  h.prg_hash = cart_prg_hash();
  h.program_id = native_meta_hash;
  h.layout_hash = state_layout_hash();
  h.name_crc = game_name_crc();
  h.frame = frame_counter;

  StateBuffer b{};
  b.data = static_cast<uint8_t*>(malloc(STATE_BUFFER_FIRST));
  if (!b.data) {
    set_err(err, err_size, MSG_OOM);
    return false;
  }
  b.capacity = STATE_BUFFER_FIRST;
  memcpy(b.data, &h, sizeof h);
  b.length = sizeof h;

  state_buffer_append(&b, TAG_CPU, &cpu, sizeof cpu);
  state_buffer_append(&b, TAG_HW, &hw, sizeof hw);
  state_buffer_append(&b, TAG_TIME, &extra_lines, sizeof extra_lines);
  if (region.pal) state_buffer_append(&b, TAG_REGN, &region, sizeof region);
  if (zapper.port != 0) state_buffer_append(&b, TAG_ZAPP, &zapper, sizeof zapper);
  {
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[CART_STATE_IMAGE_SIZE]);
    if (!image) {
      b.out_of_memory = 1;
    } else {
      cart_state_image_write(image.get());
      state_buffer_append(&b, TAG_CART, image.get(), CART_STATE_IMAGE_SIZE);
    }
  }
  if (cart.chr_ram_size) state_buffer_append(&b, TAG_CHRR, cart.chr + cart.chr_ram_offset, cart.chr_ram_size);
  state_buffer_append(&b, TAG_PPU, &ppu, sizeof ppu);
  state_buffer_append(&b, TAG_PICI, ppu_frame, PICI_SECTION);
  state_buffer_append(&b, TAG_PICL, ppu_line_snapshots, PICL_SECTION);
  state_buffer_append(&b, TAG_PICB, ppu_bg_opaque_map, PICB_SECTION);
  size_t apu_size = 0;
  const uint8_t* apu_block = apu_state_block(&apu_size);
  state_buffer_append(&b, TAG_APU, apu_block, apu_size);
  uint8_t trac[TRAC_SECTION];
  memcpy(trac, &trace_hash, 8);
  memcpy(trac + 8, &trace_count, 4);
  state_buffer_append(&b, TAG_TRAC, trac, sizeof trac);
  uint8_t mixr[APU_MIXER_STATE_SIZE];
  apu_mixer_state_write(mixr);
  state_buffer_append(&b, TAG_MIXR, mixr, sizeof mixr);
  uint8_t fm[VRC7_CORE_STATE_SIZE];
  if (cart_vrc7_state_write(fm)) state_buffer_append(&b, TAG_VRC7, fm, sizeof fm);
  if (cart.is_fds) {
    const size_t size = fds_state_save(nullptr, 0);
    std::unique_ptr<uint8_t[]> fdsm(new (std::nothrow) uint8_t[size]);
    if (!fdsm) b.out_of_memory = 1;
    else state_buffer_append(&b, TAG_FDSM, fdsm.get(), fds_state_save(fdsm.get(), size));
    size_t hle_size = 0;
    const uint8_t* hle = fds_hle_state(&hle_size);
    state_buffer_append(&b, TAG_FDSH, hle, hle_size);
  }
  if (host_pair.writer) {
    const size_t size = host_pair.writer(nullptr, 0);
    std::unique_ptr<uint8_t[]> host(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!host || host_pair.writer(host.get(), size) != size) {
      state_buffer_free(&b);
      set_err(err, err_size, "host section failed");
      return false;
    }
    state_buffer_append(&b, TAG_HOST, host.get(), size);
  }
  if (!append_mod_sections(&b, err, err_size)) {
    state_buffer_free(&b);
    return false;
  }
  state_buffer_append(&b, TAG_END, nullptr, 0);
  if (b.out_of_memory) {
    state_buffer_free(&b);
    set_err(err, err_size, MSG_OOM);
    return false;
  }
  ring_log_extra(RING_STATE, 0, frame_counter, uint32_t(b.length));
  *out = b.data;
  *out_length = b.length;
  return true;
}

PlatWriteResult state_save_file_to(const char* path, PlatWriteTargets targets, char* err, size_t err_size) {
  uint8_t* image = nullptr;
  size_t length = 0;
  if (!state_build(&image, &length, err, err_size)) return PLAT_WRITE_FAILED;
  // Battery saves and save states share the one replace-through-a-temporary
  // writer: the old file stays until the new one is complete on the disk.
  char reason[160];
  const PlatWriteResult r = plat_write_file_to(path, image, length, targets, reason, sizeof reason);
  free(image);
  if (r != PLAT_WRITE_OK && err && err_size) snprintf(err, err_size, "cannot write the save state file: %s", reason);
  return r;
}

bool state_save_file(const char* path, char* err, size_t err_size) {
  return state_save_file_to(path, PLAT_WRITE_ANY_TARGET, err, err_size) == PLAT_WRITE_OK;
}

bool state_load_file(const char* path, char* err, size_t err_size) {
  // Only a regular file has a length to read: a folder reports an absurd
  // one, a device none and a FIFO would hold the caller until someone
  // writes. Nothing the machine writes comes near the cap.
  std::vector<uint8_t> bytes;
  char why[600];
  switch (plat_read_file_capped(path, STATE_FILE_SIZE_MAX, &bytes, why, sizeof why)) {
    case PLAT_READ_OK:
      break;
    case PLAT_READ_MISSING:
      set_err(err, err_size, "no save state there");
      return false;
    case PLAT_READ_NOT_REGULAR:
      set_err(err, err_size, "not a save state file (not a regular file)");
      return false;
    case PLAT_READ_TOO_LARGE:
      set_err(err, err_size, "save state file too large");
      return false;
    default:
      set_err(err, err_size, "cannot read the save state file");
      return false;
  }
  if (bytes.empty()) {
    set_err(err, err_size, "cannot read the save state file");
    return false;
  }
  return state_load_memory(bytes.data(), bytes.size(), err, err_size);
}

int state_split_sections(const uint8_t* image, size_t length, SaveStateSection* out, char* err, size_t err_size) {
  if (!image || length < STATE_HEADER_SIZE || memcmp(image, "CYCSTATE", 8) != 0) {
    set_err(err, err_size, "not a save state");
    return -1;
  }
  SaveStateHeader h;
  memcpy(&h, image, sizeof h);
  if (h.version < STATE_VERSION_MIN || h.version > STATE_VERSION_MAX) {
    set_err(err, err_size, "save state of another version");
    return -1;
  }
  if (h.prg_hash != cart_prg_hash()) {
    set_err(err, err_size, "save state of another program");
    return -1;
  }
  // The same cartridge, saved by another program: a game build carries its
  // translation's identity and records of its own, so its states are its
  // own, and kestrune-generic's are kestrune-generic's.
  if (h.program_id != native_meta_hash || h.name_crc != game_name_crc()) {
    set_err(err, err_size,
            "save state of another program (this cartridge in another build: a state loads only in the program "
            "that saved it)");
    return -1;
  }
  if (h.layout_hash != state_layout_hash()) {
    set_err(err, err_size, "save state of another build");
    return -1;
  }
  const char* const truncated = "truncated save state";
  if (length < STATE_HEADER_SIZE + 8) {
    set_err(err, err_size, truncated);
    return -1;
  }
  size_t pos = STATE_HEADER_SIZE;
  for (uint32_t n = 0; n < STATE_MAX_SECTIONS; n++) {
    if (length - pos < 8) break;
    const uint32_t tag = get_u32(image + pos);
    const uint32_t len = get_u32(image + pos + 4);
    const size_t left = length - pos - 8;
    if (len > left) break;
    if (tag == TAG_END) {
      if (len != left) {
        set_err(err, err_size, "trailing bytes after the save state");
        return -1;
      }
      out[n] = SaveStateSection{tag, len, image + pos + 8};
      return int(n);
    }
    if (n == STATE_MAX_SECTIONS - 1) break;  // a 256th section that is not "END "
    out[n] = SaveStateSection{tag, len, image + pos + 8};
    pos += 8 + size_t(len);
  }
  set_err(err, err_size, truncated);
  return -1;
}

bool state_load_memory(const uint8_t* image, size_t length, char* err, size_t err_size) {
  std::unique_ptr<SaveStateSection[]> list(new (std::nothrow) SaveStateSection[STATE_MAX_SECTIONS]);
  if (!list) {
    set_err(err, err_size, MSG_OOM);
    return false;
  }
  const int count = state_split_sections(image, length, list.get(), err, err_size);
  const char* refusal = nullptr;
  SaveStateHeader h{};
  if (count >= 0) {
    memcpy(&h, image, sizeof h);
    refusal = check_sections(h, list.get(), count);
  }
  if (count < 0 || refusal) {
    if (refusal) set_err(err, err_size, refusal);
    ring_log_extra(RING_STATE, 2, frame_counter, 0);
    return false;
  }
  apply_sections(h, list.get(), count);
  apply_mod_sections(list.get(), count);
  ring_log_extra(RING_STATE, 1, frame_counter, uint32_t(length));
  return true;
}

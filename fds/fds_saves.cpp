/*
 * Keeps what a game writes to its disk in a save file of its own and converts the same changes to
 * and from an IPS patch. fds_saves_open fingerprints the image, puts a matching save back through
 * fds_replace_side and then applies an imported patch. After that fds_save_tick compares the
 * disk's change count with the one last saved and, once the disk rests or too long has passed,
 * calls fds_save_disk, which encodes the changed sides, writes them and then writes the export.
 * These steps share the single `saves` record, so the open must come first, with the disk already
 * loaded in fds_disk.
 */
#include "fds/fds_saves.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/ring.h"
#include "platform/platform.h"
#include "platform/run_inputs.h"

namespace {

// `image` is a private copy of the whole image file. The fingerprint, the import and the export
// all work from it, so it must keep the contents as loaded and never take in the changes.
struct FdsSaveState {
  std::string save_path;
  std::string export_path;
  FdsOptions options;
  std::vector<uint8_t> image;
  FdsImageInfo info;
  FdsSaveFingerprint fingerprint;
  // The disk's change count at open or at the last fully good save. A different current count
  // means there is something to write.
  uint64_t saved_count;
  long frame;
  // Frame at which pending changes were first seen, or of the last failed attempt; -1 while
  // nothing is pending.
  long unsaved_since;
  // Ticks in a row with changes pending and the disk not spinning.
  long idle;
  FdsLoadedSave loaded;
  uint32_t written;
  uint32_t failed;
  char status[96];
  char last_error[512];  // the line of the last failed write, "" after a good one
  // The disk save and the imported IPS file among the run's inputs: the
  // files the save and the export may rewrite.
  int save_input = -1, import_input = -1;
};
// Filled in by position, so a field added or moved above `status` must be matched here. The two
// input numbers at the end keep their -1.
FdsSaveState saves{{}, {}, {}, {}, {}, {}, 0, 0, -1, 0, {}, 0, 0, "SAVING OFF", ""};

const uint8_t kMagic[8] = {'K', 'V', 'F', 'D', 'S', 'A', 'V', 0x1A};

// The put and get helpers go byte by byte, low byte first, so the file is the same on every host
// and needs no alignment: 0x1234 is stored as 34 12.
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

// The length is compared first, so memcmp runs only over equal lengths. A side that was rewritten
// with its original bytes counts as unchanged.
bool side_changed(uint32_t i) {
  const FdsSide& s = fds_disk.sides[i];
  return s.length != s.loaded_length || std::memcmp(s.data, s.loaded, s.length) != 0;
}

// The sides a disk save would hold, in increasing order.
std::vector<uint32_t> changed_sides() {
  std::vector<uint32_t> out;
  // The increasing order matters: fds_save_validate rejects a file whose side indices do not rise.
  for (uint32_t i = 0; i < fds_disk.side_count; i++)
    if (side_changed(i)) out.push_back(i);
  return out;
}

// Every file the disk system writes is first asked about: it must not be
// one of the run's inputs, other than `own`, the input it rewrites by
// design. A refusal is said at once (and kept for the window); a failed
// write leaves the system's reason ("No space left on device") in `reason`.
enum WriteResult { WRITE_OK, WRITE_REFUSED, WRITE_FAILED };
WriteResult write_file(const char* label, const char* path, int own, const uint8_t* data, size_t size, char* reason,
                       size_t reason_size) {
  // A refusal puts its line straight into last_error and leaves `reason` unset, so callers may use
  // `reason` only after WRITE_FAILED.
  if (!plat_output_allowed(label, path, nullptr, own, saves.last_error, sizeof saves.last_error)) {
    std::fprintf(stderr, "%s\n", saves.last_error);
    return WRITE_REFUSED;
  }
  return plat_write_file_to(path, data, size, PLAT_WRITE_ANY_TARGET, reason, reason_size) == PLAT_WRITE_OK
             ? WRITE_OK
             : WRITE_FAILED;
}

// Says a failed write on standard error and keeps the line for the window.
void tell_failure(const char* format, const char* path, const char* reason) {
  // `format` must take two strings, the path and then the reason. A longer line is cut to fit
  // last_error.
  std::snprintf(saves.last_error, sizeof saves.last_error, format, path, reason);
  std::fprintf(stderr, "%s\n", saves.last_error);
}

// The image's disk area as the IPS form sees it: the 16-byte header when
// the image has one, then every side at 65500 bytes.
size_t ips_image_size(uint32_t sides, bool header) { return (header ? 16u : 0u) + size_t(sides) * FDS_SIDE_SIZE; }

// Patches the image copy, turns each patched side into the stream form the disk holds, and
// replaces the sides whose stream differs. Conflicts with a disk save are looked for before the
// first replacement.
bool ips_import(const char* path) {
  size_t size = 0;
  bool missing = false;
  char why[600];
  uint8_t* patch = fds_read_whole_file(path, &size, &missing, why, sizeof why);
  if (!patch) {
    std::fprintf(stderr, "cannot read %s\n%s\n", path, why);
    return false;
  }
  uint8_t* patched = nullptr;
  size_t patched_size = 0;
  // The patch goes onto the image as loaded, not onto the current disk, because its offsets count
  // bytes of the image file.
  const bool applied = fds_ips_apply(saves.image.data(), saves.image.size(), patch, size, &patched, &patched_size);
  std::free(patch);
  FdsImageInfo info;
  // The side count must match because the loops below use one index for both the patched streams
  // and the disk's sides.
  if (!applied || !fds_probe_image(patched, patched_size, saves.options.qd_layout ? 3 : 0, &info) ||
      info.side_count != fds_disk.side_count) {
    std::free(patched);
    std::fprintf(stderr, "%s is not a Mesen disk save for this image\n", path);
    return false;
  }
  const bool bounded = fds_profile_bounded(saves.options.profile);
  const bool fixed = saves.options.crc_variant == 1;
  std::vector<std::vector<uint8_t>> streams(info.side_count);
  for (uint32_t i = 0; i < info.side_count; i++) {
    // The call without a buffer returns the length needed; the second call fills the stream.
    streams[i].resize(fds_side_stream(&info, i, bounded, fixed, nullptr, 0));
    fds_side_stream(&info, i, bounded, fixed, streams[i].data(), streams[i].size());
  }
  // The streams own their bytes, and from here on only info.side_count is read, so the patched
  // image can go.
  std::free(patched);
  // A side that the disk save put back and the patch would set differently
  // would be reverted silently and lost at the next save: refuse instead,
  // before anything changes.
  if (saves.loaded.loaded && saves.loaded.source == 0) {
    for (uint32_t i = 0; i < info.side_count; i++) {
      uint32_t len = 0;
      const uint8_t* cur = fds_side_data(i, &len);
      const bool differs = len != streams[i].size() || std::memcmp(cur, streams[i].data(), len) != 0;
      // A patch describes the whole image. If the save changed side 0 and the patch touches only
      // side 1, the patched side 0 is still the image's own, differs from the disk and would undo
      // the save, so the import is refused.
      if (differs && side_changed(i)) {
        std::fprintf(stderr,
                     "--fds-import-ips %s would undo side %u that the disk save %s put back; nothing applied, both "
                     "files left as they are\n",
                     path, i, saves.save_path.c_str());
        return false;
      }
    }
  }
  uint32_t replaced = 0;
  for (uint32_t i = 0; i < info.side_count; i++) {
    uint32_t len = 0;
    const uint8_t* cur = fds_side_data(i, &len);
    // Sides that already match are left alone, so `replaced` counts real changes only.
    if (len == streams[i].size() && std::memcmp(cur, streams[i].data(), len) == 0) continue;
    if (!fds_replace_side(i, streams[i].data(), uint32_t(streams[i].size()))) {
      std::fprintf(stderr, "%s is not a Mesen disk save for this image\n", path);
      return false;
    }
    replaced++;
  }
  std::printf("fds: Mesen save %s: %u side%s from it%s\n", path, replaced, plural(replaced),
              saves.save_path.empty() ? "" : " (written to the disk save at the next save)");
  // Takes the place of the record of a disk save put back just before, so the record names the
  // last source only. Its byte count is the size of the patch file.
  saves.loaded = FdsLoadedSave{1, 1, replaced, uint32_t(size)};
  std::snprintf(saves.status, sizeof saves.status, "MESEN SAVE LOADED");
  return true;
}

}  // namespace

// The result is malloc'd and belongs to the caller, who releases it with std::free.
uint8_t* fds_read_whole_file(const char* path, size_t* size, bool* missing, char* msg, size_t msg_size) {
  *size = 0;
  *missing = false;
  std::vector<uint8_t> bytes;
  const PlatReadResult r = plat_read_file_capped(path, FDS_SAVE_FILE_SIZE_MAX, &bytes, msg, msg_size);
  if (r != PLAT_READ_OK) {
    *missing = r == PLAT_READ_MISSING;
    return nullptr;
  }
  // malloc(0) may return null, which callers would take for a failure. An empty file therefore
  // gives a valid pointer with size 0.
  uint8_t* out = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!out) {
    // *missing stays false here: fds_saves_open must treat this as an error and not as a first run
    // without a save.
    if (msg && msg_size) std::snprintf(msg, msg_size, "cannot read %s: %s", path, std::strerror(ENOMEM));
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  *size = bytes.size();
  return out;
}

// Hashes side_count * side_size bytes after the header, so the header does not affect the result.
// Bytes past the end of a short image count as zeros: with 131000 nominal bytes and 100000
// present, the first chunk is the 100000 and the other 31000 come from `zeros` in pieces of at
// most 4096.
void fds_save_fingerprint(const FdsImageInfo* info, FdsSaveFingerprint* out) {
  *out = FdsSaveFingerprint{};
  const uint64_t nominal = uint64_t(info->side_count) * info->side_size;
  uint32_t crc = 0;
  // FNV-1a with its usual 64-bit start value and prime, run beside the CRC so that two images must
  // agree in both to be taken as the same.
  uint64_t fnv = 0xcbf29ce484222325ull;
  const uint8_t zeros[4096] = {};
  for (uint64_t at = 0; at < nominal;) {
    const uint64_t off = info->header_bytes + at;
    uint64_t chunk;
    const uint8_t* p;
    if (off < info->size) {
      // Stops at whichever ends first, the file or the nominal area, so extra bytes after the last
      // side are ignored.
      chunk = info->size - off < nominal - at ? info->size - off : nominal - at;
      p = info->data + off;
    } else {
      chunk = nominal - at < sizeof zeros ? nominal - at : sizeof zeros;
      p = zeros;
    }
    crc = cart_crc32(crc, p, size_t(chunk));
    for (uint64_t i = 0; i < chunk; i++) fnv = (fnv ^ p[i]) * 0x100000001b3ull;
    at += chunk;
  }
  out->crc32 = crc;
  out->nominal_size = uint32_t(nominal);
  out->fnv64 = fnv;
  out->side_count = uint16_t(info->side_count);
  out->side_size = uint16_t(info->side_size);
}

// Writes a 40-byte header, then 12 bytes plus the data for each side, then a CRC. Returns the size
// needed whether or not it wrote anything; one changed side of 70000 bytes needs 40 + 12 + 70000 +
// 4 = 70056. The indices must rise, or the file will not validate.
size_t fds_save_encode(const uint32_t* changed, uint32_t count, uint8_t* buffer, size_t capacity) {
  size_t size = FDS_SAVE_HEADER + 4;
  for (uint32_t k = 0; k < count; k++) size += 12 + size_t(fds_disk.sides[changed[k]].length);
  if (!buffer || capacity < size) return size;
  // Clearing the header also sets bytes 36 to 39 to zero, which fds_save_validate requires.
  std::memset(buffer, 0, FDS_SAVE_HEADER);
  std::memcpy(buffer, kMagic, 8);
  put32(buffer + 8, 1);
  put32(buffer + 12, saves.fingerprint.crc32);
  put64(buffer + 16, saves.fingerprint.fnv64);
  put32(buffer + 24, saves.fingerprint.nominal_size);
  put16(buffer + 28, saves.fingerprint.side_count);
  put16(buffer + 30, saves.fingerprint.side_size);
  // Bytes 32 to 34 record the options in force; fds_save_validate does not compare them.
  buffer[32] = fds_profile_bounded(saves.options.profile) ? 1 : 0;
  buffer[33] = saves.options.crc_variant == 1 ? 1 : 0;
  buffer[34] = saves.options.write_position == 1 ? 2 : 0;
  // One byte is enough because fds_saves_open refuses a save path for an image with more than 255
  // sides.
  buffer[35] = uint8_t(count);
  uint8_t* p = buffer + FDS_SAVE_HEADER;
  for (uint32_t k = 0; k < count; k++) {
    const FdsSide& s = fds_disk.sides[changed[k]];
    std::memset(p, 0, 12);
    p[0] = uint8_t(changed[k]);
    put32(p + 4, s.length);
    put32(p + 8, cart_crc32(0, s.data, s.length));
    std::memcpy(p + 12, s.data, s.length);
    p += 12 + s.length;
  }
  // Covers everything before it, the per-side CRCs included, so it has to be computed last.
  put32(p, cart_crc32(0, buffer, size - 4));
  return size;
}

// Checks go from the file as a whole to its details, with the fingerprint last, so a damaged file
// is not reported as belonging to another image. After a null result the records can be walked
// without further bounds tests, as fds_saves_open does.
const char* fds_save_validate(const uint8_t* d, size_t n, const FdsSaveFingerprint* fp) {
  const char* const corrupt = "corrupt or truncated";
  if (!d || n < FDS_SAVE_HEADER + 4 || std::memcmp(d, kMagic, 8) != 0) return corrupt;
  // The minimum length tested above keeps n - 4 from wrapping below zero.
  if (cart_crc32(0, d, n - 4) != get32(d + n - 4)) return corrupt;
  const uint32_t version = get32(d + 8);
  if (version > 1) return "written by a newer version";
  if (version == 0) return corrupt;
  const uint32_t side_count = get16(d + 28);
  const uint32_t records = d[35];
  if (get32(d + 36) != 0 || records > side_count) return corrupt;
  size_t at = FDS_SAVE_HEADER;
  const size_t end = n - 4;
  int prev = -1;
  for (uint32_t k = 0; k < records; k++) {
    // `at` cannot pass `end`, since a record is accepted only when it fits, so this subtraction
    // does not wrap.
    if (end - at < 12) return corrupt;
    const uint8_t* r = d + at;
    // Rising indices also rule out duplicates. `prev` starts at -1 so that side 0 is accepted
    // first.
    if (r[1] || r[2] || r[3] || r[0] >= side_count || int(r[0]) <= prev) return corrupt;
    const uint32_t len = get32(r + 4);
    // The length is compared with the room left instead of being added to `at`, so a huge value
    // cannot overflow the test.
    if (len < 1 || len > FDS_SAVE_MAX_SIDE || len > end - at - 12) return corrupt;
    if (cart_crc32(0, r + 12, len) != get32(r + 8)) return corrupt;
    prev = r[0];
    at += 12 + len;
  }
  // Bytes left over between the last record and the CRC make the file invalid too.
  if (at != end) return corrupt;
  if (get32(d + 12) != fp->crc32 || get64(d + 16) != fp->fnv64 || get32(d + 24) != fp->nominal_size ||
      side_count != fp->side_count || get16(d + 30) != fp->side_size)
    return "made for a different disk image";
  return nullptr;
}

// Returns false whenever a given save or patch cannot be used, leaving the files as they are. A
// save that does not exist yet is the normal first run and not a failure.
bool fds_saves_open(const char* save_path, const char* import_path, const char* export_path, const uint8_t* image,
                    size_t image_size, const FdsOptions* options) {
  fds_saves_close();
  saves.save_path = save_path ? save_path : "";
  // fds_saves_close leaves these two numbers alone, so they are set afresh here. write_file later
  // passes them as the one input that a save or an export may rewrite.
  saves.save_input = plat_run_input_add(FDS_SAVE_INPUT, save_path);
  saves.import_input = plat_run_input_add(FDS_IMPORT_INPUT, import_path);
  saves.export_path = export_path ? export_path : "";
  if (options) saves.options = *options;
  saves.image.assign(image, image + image_size);
  if (!fds_probe_image(saves.image.data(), saves.image.size(), saves.options.qd_layout ? 3 : 0, &saves.info)) {
    std::fprintf(stderr, "cannot read the disk image for its saves\n");
    return false;
  }
  fds_save_fingerprint(&saves.info, &saves.fingerprint);
  if (import_path || export_path) {
    if (saves.info.format == 3) {
      std::fprintf(stderr, "--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n");
      return false;
    }
    // Patch offsets assume sides of exactly 65500 bytes after an optional 16-byte header. Two
    // sides must therefore give 131000 bytes, or 131016 with a header.
    if (image_size != ips_image_size(saves.info.side_count, saves.info.format == 1)) {
      std::fprintf(stderr, "--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (%zu bytes)\n",
                   image_size);
      return false;
    }
  }
  std::snprintf(saves.status, sizeof saves.status, "%s", save_path ? "NO SAVE YET" : "SAVING OFF");
  if (save_path) {
    // The file holds its record count and side indices in one byte each.
    if (saves.info.side_count > 255) {
      std::fprintf(stderr, "disk save %s: the image has %u sides; a disk save holds at most 255\n", save_path,
                   saves.info.side_count);
      return false;
    }
    size_t size = 0;
    bool missing = false;
    char why[600];
    uint8_t* data = fds_read_whole_file(save_path, &size, &missing, why, sizeof why);
    if (!data && missing) {
      std::printf("fds: no disk save yet at %s; writes will be saved there\n", save_path);
    } else if (!data) {
      std::fprintf(stderr, "cannot read disk save %s: %s\n", save_path, why);
      return false;
    } else {
      // Validated in full before any side is replaced, so a bad file leaves the disk as the image
      // has it.
      const char* bad = fds_save_validate(data, size, &saves.fingerprint);
      if (bad) {
        std::free(data);
        std::fprintf(stderr,
                     "disk save %s is %s; not applied, left as it is (move it away to start from the image)\n",
                     save_path, bad);
        return false;
      }
      const uint32_t records = data[35];
      size_t at = FDS_SAVE_HEADER;
      for (uint32_t k = 0; k < records; k++) {
        const uint8_t* r = data + at;
        const uint32_t len = get32(r + 4);
        if (!fds_replace_side(r[0], r + 12, len)) {
          const unsigned side = r[0];  // read before the buffer goes
          std::free(data);
          std::fprintf(stderr, "disk save %s: side %u could not be put back\n", save_path, side);
          return false;
        }
        at += 12 + len;
      }
      std::free(data);
      std::printf("fds: disk save %s: %u changed side%s put back\n", save_path, records, plural(records));
      saves.loaded = FdsLoadedSave{1, 0, records, uint32_t(size)};
      std::snprintf(saves.status, sizeof saves.status, "SAVE LOADED");
    }
  }
  // Taken after the save is put back and before the import: restored sides count as saved, while
  // changes made by the import stay pending for the next save.
  saves.saved_count = fds_disk_change_count();
  if (import_path) {
    if (!ips_import(import_path)) return false;
  }
  return true;
}

// Writes nothing, so pending changes have to go through fds_save_disk beforehand.
void fds_saves_close() {
  saves.save_path.clear();
  saves.export_path.clear();
  saves.options = FdsOptions{};
  saves.image.clear();
  saves.info = FdsImageInfo{};
  saves.fingerprint = FdsSaveFingerprint{};
  saves.saved_count = 0;
  saves.frame = 0;
  saves.unsaved_since = -1;
  saves.idle = 0;
  saves.loaded = FdsLoadedSave{};
  saves.written = 0;
  saves.failed = 0;
  std::snprintf(saves.status, sizeof saves.status, "SAVING OFF");
  saves.last_error[0] = 0;
}

// Two waits run from the first tick that sees a change. If that is frame 1000 and the disk stays
// still, the 60th idle tick saves at frame 1059; if it keeps spinning, the timeout saves at frame
// 4600.
void fds_save_tick(long frame) {
  saves.frame = frame;
  if (!fds_active() || fds_disk_change_count() == saves.saved_count) {
    saves.unsaved_since = -1;
    return;
  }
  if (saves.unsaved_since < 0) {
    saves.unsaved_since = frame;
    saves.idle = 0;
    if (!saves.save_path.empty()) std::snprintf(saves.status, sizeof saves.status, "UNSAVED");
  }
  if (fds_disk_spinning()) {
    // Any spin starts the idle count again, so a pause between two disk accesses does not trigger
    // a save halfway through.
    saves.idle = 0;
  } else if (++saves.idle >= 60) {
    fds_save_disk(FDS_SAVE_IDLE);
    return;
  }
  if (frame - saves.unsaved_since >= 3600) fds_save_disk(FDS_SAVE_TIMEOUT);
}

// True means nothing is left to do, including when no path is set. The changes count as saved only
// when the disk save and the export, where asked for, both succeed.
bool fds_save_disk(unsigned reason) {
  const uint64_t count = fds_disk_change_count();
  if (!fds_active() || count == saves.saved_count) return true;
  // Tested before the sides are compared: without a path the count stays different, and ticks
  // would otherwise compare whole sides again and again.
  if (saves.save_path.empty() && saves.export_path.empty()) return true;
  // Sides are compared with the loaded image, not with the last save, so each file is complete in
  // itself. It may hold no records if the changes cancelled out.
  const std::vector<uint32_t> changed = changed_sides();
  bool ok = true;
  if (!saves.save_path.empty()) {
    const uint32_t n = uint32_t(changed.size());
    const size_t size = fds_save_encode(changed.data(), n, nullptr, 0);
    std::vector<uint8_t> bytes;
    try {
      bytes.resize(size);
    } catch (...) {
      return false;
    }
    fds_save_encode(changed.data(), n, bytes.data(), bytes.size());
    char why[256];
    const WriteResult w = write_file(FDS_SAVE_INPUT, saves.save_path.c_str(), saves.save_input, bytes.data(),
                                     bytes.size(), why, sizeof why);
    const bool written = w == WRITE_OK;
    // The low bit tells success and the bits above it the reason: a good idle save logs 1 * 2 + 1
    // = 3, a failed one at exit 3 * 2 = 6.
    ring_log_extra(RING_FDS_SAVE, uint16_t(reason * 2 + (written ? 1 : 0)), n, uint32_t(size));
    if (written) {
      saves.written++;
      std::printf("[dud disk] f=%ld saved %u changed side%s to %s\n", saves.frame, n, plural(n),
                  saves.save_path.c_str());
      std::snprintf(saves.status, sizeof saves.status, "SAVED F%ld", saves.frame);
    } else {
      saves.failed++;
      // A refusal has already been told by write_file.
      if (w == WRITE_FAILED)
        tell_failure("cannot write disk save %s: %s; previous file retained", saves.save_path.c_str(), why);
      std::snprintf(saves.status, sizeof saves.status, "SAVE FAILED F%ld", saves.frame);
      ok = false;
    }
  }
  // Tried even when the disk save failed, so that one bad path does not hold up the other.
  if (!saves.export_path.empty()) {
    const bool exported = fds_export_ips(saves.export_path.c_str());
    if (!exported) std::snprintf(saves.status, sizeof saves.status, "SAVE FAILED F%ld", saves.frame);
    ok = ok && exported;
  }
  if (ok) {
    saves.last_error[0] = 0;
    saves.saved_count = count;
    saves.unsaved_since = -1;
  } else {
    // Restarting both waits spaces out the retries: the next attempt comes after 60 more idle
    // ticks or 3600 frames, not on the next tick.
    saves.unsaved_since = saves.frame;
    saves.idle = 0;
  }
  return ok;
}

// Rebuilds the image file from the disk's streams by copying out their blocks, then records where
// it differs from the loaded image. On success *out is malloc'd and belongs to the caller; on
// failure it is null.
bool fds_ips_build(uint8_t** out, size_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  const bool header = saves.info.format == 1;
  const uint32_t count = fds_disk.side_count;
  // Starts as zeros, so the space after a side's last block is zero in the rebuilt image.
  std::vector<uint8_t> rebuilt(ips_image_size(count, header), 0);
  if (header) {
    std::memcpy(rebuilt.data(), "FDS\x1A", 4);
    rebuilt[4] = uint8_t(count);
  }
  bool cut = false;
  for (uint32_t side = 0; side < count; side++) {
    const FdsSide& s = fds_disk.sides[side];
    uint8_t* area = rebuilt.data() + (header ? 16 : 0) + size_t(side) * FDS_SIDE_SIZE;
    size_t put = 0;
    uint32_t file_size = 0;
    size_t pos = 0;
    // Each pass looks for the 0x80 that starts a block, copies the block from its code byte on,
    // and steps over the block and the two CRC bytes after it, which the image form does not hold.
    for (;;) {
      while (pos < s.length && s.data[pos] != 0x80) pos++;
      if (pos + 1 >= s.length) break;
      const size_t start = pos + 1;
      const uint8_t code = s.data[start];
      size_t n;
      switch (code) {
        case 1: n = 56; break;
        case 2: n = 2; break;
        case 3:
          n = 16;
          // The size in a type 3 block sets the length of the type 4 block that follows: bytes 00
          // 20 give 8192, so 8193 bytes are copied, code byte included.
          if (start + 14 < s.length) file_size = get16(s.data + start + 13);
          break;
        case 4: n = size_t(file_size) + 1; break;
        default: n = 1; break;
      }
      if (start + n > s.length) break;
      for (size_t k = 0; k < n; k++) {
        if (put < FDS_SIDE_SIZE) area[put++] = s.data[start + k];
        else cut = true;
      }
      pos = start + n + 2;
    }
  }
  if (cut) {
    // Bytes that do not fit the IPS form's sides would be lost without a
    // trace: the export fails instead.
    std::fprintf(stderr, "--fds-export-ips: a side's blocks exceed 65500 bytes; cut there\n");
    return false;
  }
  const std::vector<uint8_t>& old = saves.image;
  const size_t n = rebuilt.size();
  std::vector<uint8_t> ips = {'P', 'A', 'T', 'C', 'H'};
  auto old_at = [&](size_t i) { return i < old.size() ? old[i] : uint8_t(0); };
  auto put_offset = [&](size_t off) {
    ips.push_back(uint8_t(off >> 16)), ips.push_back(uint8_t(off >> 8)), ips.push_back(uint8_t(off));
  };
  // Each round emits one record for the next stretch that differs. Four bytes changed to 01 02 03
  // 04 at offset 100 become 00 00 64 00 04 01 02 03 04.
  size_t i = 0;
  while (i < n) {
    if (rebuilt[i] == old_at(i)) {
      i++;
      continue;
    }
    size_t start = i;
    // A stretch ends at the first equal byte or at 0xFFFF bytes, the most a 16-bit length can
    // hold.
    size_t end = start;
    while (end < n && rebuilt[end] != old_at(end) && end - start < 0xFFFF) end++;
    const uint8_t v = rebuilt[start];
    const bool rle = end - start >= 4 && rebuilt[start + 1] == v && rebuilt[start + 2] == v && rebuilt[start + 3] == v;
    size_t stop = end;
    if (!rle) {
      // A data record stops where 14 equal bytes begin, and the next round takes those as a run.
      // The run costs 8 bytes and a data record after it 5 more for its head, 13 in all, so the
      // split still saves space.
      for (size_t p = start + 1; p + 14 <= end; p++) {
        bool same = true;
        for (size_t q = 1; q < 14 && same; q++) same = rebuilt[p + q] == rebuilt[p];
        if (same) {
          stop = p;
          break;
        }
      }
    } else {
      stop = start;
      while (stop < end && rebuilt[stop] == v) stop++;
    }
    // An offset that reads "EOF" would end the patch early: such a record
    // starts one (unchanged) byte sooner, as a data record.
    bool as_data = !rle;
    // The added byte comes from `rebuilt`, so it is right even if the record before has just
    // written it. The longer record may exceed the length field by one; the byte cut off is picked
    // up in the next round.
    if (start == 0x454F46) {
      start--;
      as_data = true;
      if (stop - start > 0xFFFF) stop = start + 0xFFFF;
    }
    if (start > 0xFFFFFF) {
      std::fprintf(stderr, "--fds-export-ips: a change lies beyond the IPS form's 16 MB reach\n");
      return false;
    }
    put_offset(start);
    if (as_data) {
      const size_t len = stop - start;
      ips.push_back(uint8_t(len >> 8)), ips.push_back(uint8_t(len));
      ips.insert(ips.end(), rebuilt.begin() + long(start), rebuilt.begin() + long(stop));
    } else {
      const size_t len = stop - start;
      // A zero length marks a run: a 16-bit count and the value follow.
      ips.push_back(0), ips.push_back(0);
      ips.push_back(uint8_t(len >> 8)), ips.push_back(uint8_t(len));
      ips.push_back(v);
    }
    i = stop;
  }
  ips.push_back('E'), ips.push_back('O'), ips.push_back('F');
  *out = static_cast<uint8_t*>(std::malloc(ips.size()));
  if (!*out) return false;
  std::memcpy(*out, ips.data(), ips.size());
  *out_size = ips.size();
  return true;
}

// Leaves saved_count and the write counters alone; fds_save_disk decides from the result whether
// the changes count as saved.
bool fds_export_ips(const char* path) {
  uint8_t* ips = nullptr;
  size_t size = 0;
  if (!fds_ips_build(&ips, &size)) return false;
  char reason[256];
  const WriteResult w = write_file("--fds-export-ips", path, saves.import_input, ips, size, reason, sizeof reason);
  const bool ok = w == WRITE_OK;
  std::free(ips);
  if (w == WRITE_FAILED) tell_failure("cannot write %s: %s", path, reason);
  return ok;
}

// The first pass checks that each record lies inside the patch and finds the size of the result;
// the second copies without repeating those checks. Both must step over records in the same way.
// On failure *out stays null.
bool fds_ips_apply(const uint8_t* image, size_t image_size, const uint8_t* d, size_t n, uint8_t** out,
                   size_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  if (!d || n < 8 || std::memcmp(d, "PATCH", 5) != 0) return false;
  // First pass: the largest end reached and the truncation length.
  size_t largest = image_size;
  size_t at = 5;
  bool ended = false;
  long long truncate = -1;
  while (at < n) {
    // The marker is recognised wherever an offset could begin, which is why fds_ips_build avoids
    // that offset.
    if (n - at >= 3 && std::memcmp(d + at, "EOF", 3) == 0) {
      at += 3;
      if (n - at >= 3) truncate = (long long)(d[at]) << 16 | d[at + 1] << 8 | d[at + 2];
      ended = true;
      break;
    }
    if (n - at < 5) return false;
    const size_t off = size_t(d[at]) << 16 | size_t(d[at + 1]) << 8 | d[at + 2];
    const size_t size = size_t(d[at + 3]) << 8 | d[at + 4];
    at += 5;
    size_t len;
    if (size == 0) {
      if (n - at < 3) return false;
      len = size_t(d[at]) << 8 | d[at + 1];
      at += 3;
    } else {
      if (n - at < size) return false;
      len = size;
      at += size;
    }
    // Records may enlarge the image: 10 bytes at offset 120 of a 100-byte image give 130 bytes,
    // with 100 to 119 left zero by calloc.
    if (off + len > largest) largest = off + len;
  }
  if (!ended) return false;
  // A patch that would shorten the result is refused; a cut at or past the end has no effect.
  if (truncate >= 0 && size_t(truncate) < largest) return false;
  uint8_t* buf = static_cast<uint8_t*>(std::calloc(largest ? largest : 1, 1));
  if (!buf) return false;
  std::memcpy(buf, image, image_size);
  at = 5;
  // Ends without a bounds test because the first pass reached this marker over the same records.
  while (std::memcmp(d + at, "EOF", 3) != 0) {
    const size_t off = size_t(d[at]) << 16 | size_t(d[at + 1]) << 8 | d[at + 2];
    const size_t size = size_t(d[at + 3]) << 8 | d[at + 4];
    at += 5;
    if (size == 0) {
      const size_t len = size_t(d[at]) << 8 | d[at + 1];
      std::memset(buf + off, d[at + 2], len);
      at += 3;
    } else {
      std::memcpy(buf + off, d + at, size);
      at += size;
    }
  }
  *out = buf;
  *out_size = largest;
  return true;
}

// These accessors hand out pointers into the shared record, so the text can change with the next
// tick or save.
const char* fds_save_status_text() { return saves.status; }
const char* fds_save_last_error() { return saves.last_error; }
const FdsLoadedSave* fds_save_loaded_record() { return &saves.loaded; }
// Both counters cover the disk save only, not the export.
uint32_t fds_saves_written() { return saves.written; }
uint32_t fds_saves_failed() { return saves.failed; }
// The pointer holds until the next open or close changes the string.
const char* fds_save_path() { return saves.save_path.empty() ? nullptr : saves.save_path.c_str(); }

// Fuzz target for the launcher's readers of outside files: remembered-path
// lines (rom.cfg, disc.cfg, bios.cfg), the BIOS ".toml" companion, content
// identification (header skip and archive sniffing) and disc renumbering.
// Any byte string must be taken or refused without reading outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/core/discs_set.h"
#include "launcher/core/media_bios.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"

int launcher_files_fuzz_one(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  char line[1024];
  (void)vui_parse_path_line(text, size, line, sizeof line);
  char tiny[4];
  (void)vui_parse_path_line(text, size, tiny, sizeof tiny);

  std::string s(text, size);
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string piece = s.substr(start, end - start);
    uint32_t crc = 0, bytes = 0;
    (void)fds_bios_toml_line(piece.c_str(), &crc, &bytes);
    char renumbered[64];
    (void)vui_renumber_disc_path(piece.c_str(), "disc", 1, 1, 2, renumbered, sizeof renumbered);
    (void)vui_same_disc_file(piece.c_str(), "Game.cue");
    start = end + 1;
  }

  static const uint8_t kSha[1][32] = {};
  static const KnownDump kRows[] = {{"A", "00", nullptr, nullptr, 0, "n"}, {"B", nullptr, nullptr, "1234ABCD", 1, nullptr}};
  MediaDescriptor d{};
  d.expected_sha256 = kSha;
  d.expected_sha256_count = 1;
  d.known_dumps = kRows;
  d.known_dump_count = 2;
  MediaModel m;
  vui_media_init(&m, &d);
  vui_identify_content(&m, data, size);
  char details[2048];
  (void)vui_format_copy_details(&m, details, sizeof details);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return launcher_files_fuzz_one(data, size); }

// Fuzz target for mod records handed over by a game side: any bytes in any
// record become safe texts and counts, and the catalogue's search, order and
// author line stay inside the records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/mods_catalogue.h"

namespace {

template <typename T>
T record_from(const uint8_t* data, size_t size, size_t salt) {
  T r;
  unsigned char* out = reinterpret_cast<unsigned char*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) out[i] = size ? data[(i + salt) % size] : 0;
  return r;
}

template <size_t N>
void check_text(const char (&field)[N]) {
  if (strnlen(field, N) >= N) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ModFeatureEntry> features;
  for (size_t k = 0; k < 3; ++k) {
    ModFeatureEntry f = record_from<ModFeatureEntry>(data, size, k * 131);
    vui_mod_sanitize(&f);
    check_text(f.id);
    check_text(f.name);
    check_text(f.author);
    check_text(f.notice);
    for (const ModAuthorLink& l : f.links) {
      check_text(l.name);
      check_text(l.url);
    }
    if (f.link_count < 0 || f.link_count > VUI_MOD_MAX_LINKS) abort();
    if (f.option_count < 0 || f.option_count > VUI_MOD_MAX_COUNT) abort();
    std::vector<ModAuthorSegment> segs;
    vui_mod_author_segments(f.author, f.links, f.link_count, &segs);
    // The pieces cover the author text exactly, in order.
    size_t at = 0;
    for (const ModAuthorSegment& s : segs) {
      if (s.start != int(at) || s.length <= 0 || s.link >= f.link_count) abort();
      at += size_t(s.length);
    }
    if (at != std::strlen(f.author)) abort();
    features.push_back(f);
  }
  std::stable_sort(features.begin(), features.end(), vui_mod_feature_order);
  std::string search(reinterpret_cast<const char*>(data), std::min<size_t>(size, 8));
  search = search.c_str();
  for (const ModFeatureEntry& f : features) {
    vui_mod_matches_search(search.c_str(), f);
    if (!vui_mod_matches_search("", f)) abort();
  }
  ModPackageEntry p = record_from<ModPackageEntry>(data, size, 7);
  vui_mod_sanitize(&p);
  check_text(p.problem);
  vui_mod_package_matches_search(search.c_str(), p);
  ModOptionEntry o = record_from<ModOptionEntry>(data, size, 11);
  vui_mod_sanitize(&o);
  check_text(o.value);
  if (o.choice_count < 0 || o.choice_count > VUI_MOD_MAX_COUNT) abort();
  ModFileEntry file = record_from<ModFileEntry>(data, size, 13);
  vui_mod_sanitize(&file);
  check_text(file.kind);
  vui_mod_file_is_folder(file);
  ModMessage msg = record_from<ModMessage>(data, size, 17);
  vui_mod_sanitize(&msg);
  check_text(msg.text);
  return 0;
}

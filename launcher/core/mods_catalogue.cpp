// Reading mod records safely, ordering and searching them, and the walk
// over the files a feature needs.
#include "mods_catalogue.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/core/picker_core.h"
#include "model.h"

namespace {

// Taking the array by reference lets N be the field's real size, so a plain pointer won't compile
// here. The last byte is overwritten unconditionally: text that fills the field loses its final
// character, shorter text is unchanged.
template <size_t N>
void end_text(char (&field)[N]) {
  field[N - 1] = 0;
}

int clamp_links(int32_t n) { return n < 0 ? 0 : (n > VUI_MOD_MAX_LINKS ? VUI_MOD_MAX_LINKS : n); }

// Terminates the slots beyond the count too, so the strings are bounded whatever count the record
// arrived with.
void sanitize_links(ModAuthorLink* links, int32_t* count) {
  for (int i = 0; i < VUI_MOD_MAX_LINKS; ++i) {
    end_text(links[i].name);
    end_text(links[i].url);
  }
  *count = clamp_links(*count);
}

// Stops at the terminator or at the end of the array, so it also works on a record that was never
// sanitised.
template <size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

std::string lower(std::string s) {
  // The cast matters: std::tolower on a negative char is undefined. Folding goes byte by byte, so
  // multi-byte characters are not treated as units.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool contains_folded(const std::string& haystack, const char* search) {
  if (!search || !*search) return true;
  return lower(haystack).find(lower(search)) != std::string::npos;
}

// Every call into the game side: a throwing slot is a failed slot.
template <typename F>
int guarded(F&& call) {
  try {
    return call();
  } catch (...) {
    // Zero reads as "no records" to the count readers and as failure to read_record and set_file.
    return 0;
  }
}

// Zeroes the record, lets the slot fill it, then sanitises it even when the slot fails or throws,
// so a partly written record still has terminated text. Rec selects the matching vui_mod_sanitize
// overload.
template <typename Rec, typename F>
bool read_record(Rec* out, F&& call) {
  if (!out) return false;
  std::memset(out, 0, sizeof *out);
  bool ok = guarded(call) != 0;
  vui_mod_sanitize(out);
  return ok;
}

const char* or_empty(const char* s) { return s ? s : ""; }

void set_status(LauncherModel* m, const std::string& text) {
  vui_copy_text(m->status_line, sizeof m->status_line, text.c_str());
}

}  // namespace

int vui_mod_clamp_count(long long n) {
  if (n < 0) return 0;
  return n > VUI_MOD_MAX_COUNT ? VUI_MOD_MAX_COUNT : int(n);
}

// The overloads share one name so that read_record can call the right one by type. A text field
// added to a record needs its own end_text line here, or readers that expect a terminator could
// run past it.
void vui_mod_sanitize(ModFeatureEntry* r) {
  if (!r) return;
  end_text(r->id);
  end_text(r->package_id);
  end_text(r->version);
  end_text(r->package_name);
  end_text(r->name);
  end_text(r->author);
  sanitize_links(r->links, &r->link_count);
  end_text(r->description);
  end_text(r->source_label);
  end_text(r->source_url);
  end_text(r->group);
  end_text(r->notice);
  // Bounds any loop that trusts this count: a negative value becomes 0 and an excessive one the
  // maximum.
  r->option_count = vui_mod_clamp_count(r->option_count);
}

void vui_mod_sanitize(ModPackageEntry* r) {
  if (!r) return;
  end_text(r->id);
  end_text(r->version);
  end_text(r->name);
  end_text(r->author);
  sanitize_links(r->links, &r->link_count);
  end_text(r->description);
  end_text(r->license);
  end_text(r->source_label);
  end_text(r->source_url);
  end_text(r->problem);
  r->option_count = vui_mod_clamp_count(r->option_count);
}

void vui_mod_sanitize(ModOptionEntry* r) {
  if (!r) return;
  end_text(r->id);
  end_text(r->label);
  end_text(r->help);
  end_text(r->group);
  end_text(r->value);
  r->choice_count = vui_mod_clamp_count(r->choice_count);
}

void vui_mod_sanitize(ModOptionChoice* r) {
  if (!r) return;
  end_text(r->value);
  end_text(r->label);
}

void vui_mod_sanitize(ModVersionEntry* r) {
  if (r) end_text(r->text);
}

void vui_mod_sanitize(ModFileEntry* r) {
  if (!r) return;
  end_text(r->id);
  end_text(r->label);
  end_text(r->help);
  end_text(r->path);
  end_text(r->status);
  end_text(r->patterns);
  end_text(r->pattern_name);
  end_text(r->kind);
}

void vui_mod_sanitize(ModMessage* r) {
  if (!r) return;
  end_text(r->resource);
  end_text(r->text);
  end_text(r->other_package);
  end_text(r->other_feature);
}

// A null hook, an unset slot, a throwing slot and a negative result all come back as 0, so callers
// can loop on the result without further checks but cannot tell these cases apart.
int vui_mod_read_feature_count(const ModsHook* h) {
  if (!h || !h->feature_count) return 0;
  return vui_mod_clamp_count(guarded([&] { return h->feature_count(h->user); }));
}
int vui_mod_read_package_count(const ModsHook* h) {
  if (!h || !h->package_count) return 0;
  return vui_mod_clamp_count(guarded([&] { return h->package_count(h->user); }));
}
int vui_mod_read_failure_count(const ModsHook* h) {
  if (!h || !h->failure_count) return 0;
  return vui_mod_clamp_count(guarded([&] { return h->failure_count(h->user); }));
}
int vui_mod_read_version_count(const ModsHook* h, const char* package_id) {
  if (!h || !h->version_count) return 0;
  // The slot gets an empty string in place of a null id.
  return vui_mod_clamp_count(guarded([&] { return h->version_count(h->user, or_empty(package_id)); }));
}
int vui_mod_read_file_count(const ModsHook* h, const char* package_id, const char* feature_id) {
  if (!h || !h->file_count) return 0;
  return vui_mod_clamp_count(
      guarded([&] { return h->file_count(h->user, or_empty(package_id), or_empty(feature_id)); }));
}
int vui_mod_read_message_count(const ModsHook* h, const char* package_id, const char* feature_id) {
  if (!h || !h->message_count) return 0;
  return vui_mod_clamp_count(
      guarded([&] { return h->message_count(h->user, or_empty(package_id), or_empty(feature_id)); }));
}

// With no hook or slot this returns before read_record runs, leaving *out exactly as it was.
// Callers must test the result before using the record; the other record readers behave the same
// way.
bool vui_mod_read_feature(const ModsHook* h, int index, ModFeatureEntry* out) {
  if (!h || !h->feature_entry) return false;
  return read_record(out, [&] { return h->feature_entry(h->user, index, out); });
}
bool vui_mod_read_package(const ModsHook* h, int index, ModPackageEntry* out) {
  if (!h || !h->package_entry) return false;
  return read_record(out, [&] { return h->package_entry(h->user, index, out); });
}
bool vui_mod_read_failure(const ModsHook* h, int index, ModMessage* out) {
  if (!h || !h->failure_entry) return false;
  return read_record(out, [&] { return h->failure_entry(h->user, index, out); });
}
bool vui_mod_read_version(const ModsHook* h, const char* package_id, int index, ModVersionEntry* out) {
  if (!h || !h->version_entry) return false;
  return read_record(out, [&] { return h->version_entry(h->user, or_empty(package_id), index, out); });
}
bool vui_mod_read_file(const ModsHook* h, const char* package_id, const char* feature_id, int index,
                       ModFileEntry* out) {
  if (!h || !h->file_entry) return false;
  return read_record(out,
                     [&] { return h->file_entry(h->user, or_empty(package_id), or_empty(feature_id), index, out); });
}
bool vui_mod_read_message(const ModsHook* h, const char* package_id, const char* feature_id, int index,
                          ModMessage* out) {
  if (!h || !h->message_entry) return false;
  return read_record(
      out, [&] { return h->message_entry(h->user, or_empty(package_id), or_empty(feature_id), index, out); });
}
bool vui_mod_read_package_option(const ModsHook* h, const char* package_id, int index, ModOptionEntry* out) {
  if (!h || !h->package_option_entry) return false;
  return read_record(out, [&] { return h->package_option_entry(h->user, or_empty(package_id), index, out); });
}
// Only out is zeroed and sanitised; option is handed to the slot as the caller supplied it.
bool vui_mod_read_package_choice(const ModsHook* h, const char* package_id, ModOptionEntry* option, int index,
                                 ModOptionChoice* out) {
  if (!h || !h->package_option_choice) return false;
  return read_record(out,
                     [&] { return h->package_option_choice(h->user, or_empty(package_id), option, index, out); });
}
bool vui_mod_read_feature_option(const ModsHook* h, const char* package_id, const char* feature_id, int index,
                                 ModOptionEntry* out) {
  if (!h || !h->feature_option_entry) return false;
  return read_record(out, [&] {
    return h->feature_option_entry(h->user, or_empty(package_id), or_empty(feature_id), index, out);
  });
}
bool vui_mod_read_feature_choice(const ModsHook* h, const char* package_id, const char* feature_id,
                                 ModOptionEntry* option, int index, ModOptionChoice* out) {
  if (!h || !h->feature_option_choice) return false;
  return read_record(out, [&] {
    return h->feature_option_choice(h->user, or_empty(package_id), or_empty(feature_id), option, index, out);
  });
}

// Has its own try block because guarded only carries an int. The text is copied at once and cut at
// 1023 bytes, so the result does not depend on the slot's buffer staying unchanged.
std::string vui_mod_last_error(const ModsHook* h) {
  if (!h || !h->last_error) return std::string();
  try {
    const char* t = h->last_error(h->user);
    return t ? std::string(t, strnlen(t, 1023)) : std::string();
  } catch (...) {
    return std::string();
  }
}

std::string vui_mod_error_or_default(const ModsHook* h) {
  std::string t = vui_mod_last_error(h);
  return t.empty() ? std::string("The mod operation failed.") : t;
}

bool vui_mod_feature_order(const ModFeatureEntry& a, const ModFeatureEntry& b) {
  // Bounded compares: a record that skipped the sanitiser still stays inside.
  if (int c = std::strncmp(a.group, b.group, sizeof a.group)) return c < 0;
  // Comparison is by byte value, so within a group "Zoom" sorts ahead of "alpha".
  if (int c = std::strncmp(a.name, b.name, sizeof a.name)) return c < 0;
  if (int c = std::strncmp(a.package_id, b.package_id, sizeof a.package_id)) return c < 0;
  // The id is the last tie-break. Records equal in all four keys give false in both directions,
  // which std::sort needs from its comparator.
  return std::strncmp(a.id, b.id, sizeof a.id) < 0;
}

bool vui_mod_matches_search(const char* search, const ModFeatureEntry& f) {
  if (!search || !*search) return true;
  // The search is one substring, not separate words. The spaces stop neighbouring fields from
  // fusing into a false word, though a search containing a space can still match across two
  // fields.
  std::string hay = text_of(f.name) + " " + text_of(f.id) + " " + text_of(f.group) + " " + text_of(f.author) + " " +
                    text_of(f.description) + " " + text_of(f.package_name) + " " + text_of(f.package_id) + " " +
                    text_of(f.notice);
  // Lets a user find features by typing their maturity. Case is irrelevant because both sides are
  // folded; other maturity values add no word.
  if (f.maturity == 1) hay += " EXPERIMENTAL";
  else if (f.maturity == 2) hay += " DEVELOPER";
  return contains_folded(hay, search);
}

bool vui_mod_package_matches_search(const char* search, const ModPackageEntry& p) {
  if (!search || !*search) return true;
  std::string hay = text_of(p.name) + " " + text_of(p.id) + " " + text_of(p.author) + " " + text_of(p.description);
  return contains_folded(hay, search);
}

// The match is exact and case-sensitive; any other kind leads vui_mod_pick_resource to the file
// picker.
bool vui_mod_file_is_folder(const ModFileEntry& f) {
  std::string k = text_of(f.kind);
  return k == "directory" || k == "folder";
}

// Splits the author text into consecutive byte ranges that cover it without gaps, with link -1 for
// plain text. With "Ann and Bob", link 0 named Bob and link 1 named Ann, both with URLs, the
// result is {0,3,1}, {3,5,-1}, {8,3,0}.
void vui_mod_author_segments(const char* author, const ModAuthorLink* links, int link_count,
                             std::vector<ModAuthorSegment>* out) {
  if (!out) return;
  out->clear();
  if (!author || !*author) return;
  const std::string text = author;
  const int n = links ? clamp_links(link_count) : 0;
  size_t p = 0;
  while (p < text.size()) {
    size_t best = std::string::npos;
    int best_link = -1;
    size_t best_len = 0;
    for (int i = 0; i < n; ++i) {
      std::string name = text_of(links[i].name);
      // An empty name would match at p with length zero and the outer loop would never advance. A
      // name without a URL stays plain text.
      if (name.empty() || !links[i].url[0]) continue;
      size_t at = text.find(name, p);
      // Strictly less means the lower link index wins a tie: if "Ann" is listed before "Anna", the
      // text "Anna" links only its first three letters.
      if (at != std::string::npos && at < best) {
        best = at;
        best_link = i;
        best_len = name.size();
      }
    }
    if (best_link < 0) {
      out->push_back({int(p), int(text.size() - p), -1});
      break;
    }
    // Skipped when a name starts right at p, so no empty plain segment is produced.
    if (best > p) out->push_back({int(p), int(best - p), -1});
    out->push_back({int(best), int(best_len), best_link});
    p = best + best_len;
  }
}

// Asks for one file at a time. It opens a picker for the first required file from start that has
// no path, and the continuation calls back in at i + 1 after a success. The file count is read
// afresh on each pass.
void vui_mod_prompt_required_files(LauncherModel* m, const char* package_id, const char* feature_id, int start) {
  const ModsHook* h = m ? m->mods : nullptr;
  // set_file is checked here because vui_mod_pick_resource would otherwise return without calling
  // the continuation.
  if (!h || !h->file_count || !h->file_entry || !h->set_file) return;
  const std::string pkg = or_empty(package_id), feat = or_empty(feature_id);
  const int n = vui_mod_read_file_count(h, pkg.c_str(), feat.c_str());
  for (int i = start < 0 ? 0 : start; i < n; ++i) {
    ModFileEntry f;
    if (!vui_mod_read_file(h, pkg.c_str(), feat.c_str(), i, &f)) continue;
    // The test is on the path, not on satisfied, so a file that already has a path is not asked
    // for again here.
    if (!f.required || f.path[0]) continue;
    const std::string label = f.label;
    // The strings are captured by value so the callback does not rely on the caller's pointers.
    // The model is captured as a bare pointer and must outlive a pending pick.
    vui_mod_pick_resource(m, pkg.c_str(), feat.c_str(), f, [m, pkg, feat, i, label](const char* path, bool ok) {
      if (ok) {
        vui_mod_prompt_required_files(m, pkg.c_str(), feat.c_str(), i + 1);
      } else if (!path) {
        char text[256];
        std::snprintf(text, sizeof text, "%s not selected. Select it under Files before PLAY.", label.c_str());
        set_status(m, text);
      }
    });
    return;
  }
}

void vui_mod_pick_resource(LauncherModel* m, const char* package_id, const char* feature_id, const ModFileEntry& file,
                           ModPickContinuation continuation) {
  const ModsHook* h = m ? m->mods : nullptr;
  if (!h || !h->set_file) return;
  // The caller's record is const and may not be sanitised, so a local copy is terminated before
  // its fields are read as strings.
  ModFileEntry f = file;
  vui_mod_sanitize(&f);
  const std::string pkg = or_empty(package_id), feat = or_empty(feature_id), id = f.id, label = f.label;
  auto done = [m, h, pkg, feat, id, label, continuation](const char* path) {
    if (!path) {
      if (continuation) continuation(nullptr, false);
      return;
    }
    // Copied first so that set_file and the continuation see the same text, whatever happens to
    // the picker's buffer in between.
    const std::string chosen = path;
    bool ok = guarded([&] { return h->set_file(h->user, pkg.c_str(), feat.c_str(), id.c_str(), chosen.c_str()); }) != 0;
    if (ok) {
      char text[256];
      std::snprintf(text, sizeof text, "%s verified. Changes apply on PLAY.", label.c_str());
      set_status(m, text);
    } else {
      set_status(m, vui_mod_error_or_default(h));
    }
    // Runs after the status line is set, so a message from the continuation replaces the one above
    // instead of being overwritten by it.
    if (continuation) continuation(chosen.c_str(), ok);
  };
  if (vui_mod_file_is_folder(f)) {
    vui_request_folder(&m->media, label.c_str(), done);
    return;
  }
  std::vector<std::string> patterns;
  const std::string all = f.patterns;
  size_t p = 0;
  // Splits on commas and drops empty pieces without trimming spaces: "a,,b" gives "a" and "b". An
  // empty list makes one pass and adds nothing, because p then becomes 1, past the size.
  while (p <= all.size()) {
    size_t comma = all.find(',', p);
    if (comma == std::string::npos) comma = all.size();
    if (comma > p) patterns.push_back(all.substr(p, comma - p));
    p = comma + 1;
  }
  vui_request_open_file(&m->media, label.c_str(), patterns, f.pattern_name[0] ? f.pattern_name : nullptr, done);
}

void vui_mod_required_file_labels(LauncherModel* m, const char* id, std::vector<std::string>* out) {
  if (!id || !out) return;
  // Splits at the first slash only, so "pack/a/b" gives package "pack" and feature "a/b". An id
  // without a slash adds nothing.
  const char* slash = std::strchr(id, '/');
  if (!slash) return;
  const std::string pkg(id, size_t(slash - id)), feat(slash + 1);
  std::vector<std::string> names;
  const ModsHook* h = m ? m->mods : nullptr;
  if (h && h->file_count && h->file_entry) {
    const int n = vui_mod_read_file_count(h, pkg.c_str(), feat.c_str());
    for (int i = 0; i < n; ++i) {
      ModFileEntry f;
      if (vui_mod_read_file(h, pkg.c_str(), feat.c_str(), i, &f) && f.required) names.push_back(f.label);
    }
  }
  // With no required file readable, the feature id stands in, so the caller still has a name to
  // show.
  if (names.empty()) names.push_back(feat);
  for (const std::string& name : names) {
    bool listed = false;
    // out is never cleared, so a caller can gather labels over several features; this check also
    // covers names added earlier in this loop.
    for (const std::string& have : *out) listed = listed || have == name;
    if (!listed) out->push_back(name);
  }
}

void vui_lobby_missing_mod_files(LauncherModel* m, const char* package_id, const char* package_name,
                                 const char* feature_id, std::vector<ModMissingFile>* out) {
  const ModsHook* h = m ? m->mods : nullptr;
  if (!out || !h || !h->file_count || !h->file_entry) return;
  const std::string pkg = or_empty(package_id), feat = or_empty(feature_id);
  const int n = vui_mod_read_file_count(h, pkg.c_str(), feat.c_str());
  for (int i = 0; i < n; ++i) {
    ModFileEntry f;
    // Uses satisfied rather than the path, so a file whose path is set but which is not satisfied
    // still counts as missing.
    if (!vui_mod_read_file(h, pkg.c_str(), feat.c_str(), i, &f) || !f.required || f.satisfied) continue;
    bool listed = false;
    // Duplicates are judged by label alone, even across packages. The entry already listed keeps
    // its package and feature, and the later one is dropped.
    for (const ModMissingFile& have : *out) listed = listed || std::strcmp(have.file.label, f.label) == 0;
    if (!listed) out->push_back({pkg, feat, or_empty(package_name), f});
  }
}

/*
 * Fills a table of function slots that a test can steer and later inspect. A call casts the
 * table's user pointer back to the fake, logs a line through respond, which picks the scripted
 * answer or throws, and reads or changes the records the test stored. Entry slots copy one record
 * out through hand_out, which can also pad its texts. Where a slot changes a stored record, it
 * does so only after a nonzero answer. The mutex covers the log, the scripts, the error text and
 * the commit gate, but not the record lists.
 */
#include "fake_mods_hook.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

FakeModsHook* self(void* user) { return static_cast<FakeModsHook*>(user); }
// A null text becomes a visible word, so std::string is not built from null. Map keys go through
// here too: a null package is looked up under "(null)".
std::string txt(const char* s) { return s ? std::string(s) : std::string("(null)"); }

// The template takes the field's size from the array. snprintf stops at N - 1 characters and adds
// the NUL, so "abcdef" put into a char[4] becomes "abc"; null becomes an empty field.
template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

using Fields = std::vector<std::pair<size_t, size_t>>;
#define FIELD(T, f) {offsetof(T, f), sizeof(T::f)}

// Lists name and url of the 20 links embedded in a record, as pairs of byte offset and size. base
// is the offset of the links array, so link 2's url lies at base + 2 * sizeof(ModAuthorLink) +
// offsetof(ModAuthorLink, url). The literal 20 has to follow the array's length, or later links
// would stay unpadded.
Fields link_fields(size_t base) {
  Fields out;
  for (size_t i = 0; i < 20; ++i) {
    out.push_back({base + i * sizeof(ModAuthorLink) + offsetof(ModAuthorLink, name), sizeof(ModAuthorLink::name)});
    out.push_back({base + i * sizeof(ModAuthorLink) + offsetof(ModAuthorLink, url), sizeof(ModAuthorLink::url)});
  }
  return out;
}

Fields feature_fields() {
  Fields f = {FIELD(ModFeatureEntry, id),           FIELD(ModFeatureEntry, package_id),
              FIELD(ModFeatureEntry, version),      FIELD(ModFeatureEntry, package_name),
              FIELD(ModFeatureEntry, name),         FIELD(ModFeatureEntry, author),
              FIELD(ModFeatureEntry, description),  FIELD(ModFeatureEntry, source_label),
              FIELD(ModFeatureEntry, source_url),   FIELD(ModFeatureEntry, group),
              FIELD(ModFeatureEntry, notice)};
  Fields l = link_fields(offsetof(ModFeatureEntry, links));
  f.insert(f.end(), l.begin(), l.end());
  return f;
}
Fields package_fields() {
  Fields f = {FIELD(ModPackageEntry, id),          FIELD(ModPackageEntry, version),
              FIELD(ModPackageEntry, name),        FIELD(ModPackageEntry, author),
              FIELD(ModPackageEntry, description), FIELD(ModPackageEntry, license),
              FIELD(ModPackageEntry, source_label), FIELD(ModPackageEntry, source_url),
              FIELD(ModPackageEntry, problem)};
  Fields l = link_fields(offsetof(ModPackageEntry, links));
  f.insert(f.end(), l.begin(), l.end());
  return f;
}
// A char field left out of these lists keeps its NUL even when unterminated is set.
const Fields kOptionFields = {FIELD(ModOptionEntry, id), FIELD(ModOptionEntry, label), FIELD(ModOptionEntry, help),
                              FIELD(ModOptionEntry, group), FIELD(ModOptionEntry, value)};
const Fields kChoiceFields = {FIELD(ModOptionChoice, value), FIELD(ModOptionChoice, label)};
const Fields kVersionFields = {FIELD(ModVersionEntry, text)};
const Fields kFileFields = {FIELD(ModFileEntry, id),       FIELD(ModFileEntry, label),   FIELD(ModFileEntry, help),
                            FIELD(ModFileEntry, path),     FIELD(ModFileEntry, status),  FIELD(ModFileEntry, patterns),
                            FIELD(ModFileEntry, pattern_name), FIELD(ModFileEntry, kind)};
const Fields kMessageFields = {FIELD(ModMessage, resource), FIELD(ModMessage, text), FIELD(ModMessage, other_package),
                               FIELD(ModMessage, other_feature)};
#undef FIELD

// Returns 0 and leaves out untouched for a negative index, one at or past the end, or a null out;
// with 3 records, indexes 0 to 2 succeed. Padding goes on the caller's copy, so the stored record
// stays terminated for later comparisons.
template <typename T>
int hand_out(FakeModsHook* f, const std::vector<T>& list, int index, T* out, const Fields& fields) {
  if (index < 0 || size_t(index) >= list.size() || !out) return 0;
  *out = list[size_t(index)];
  f->fill_texts(out, sizeof *out, fields);
  return 1;
}

// Looks a key up without creating it, as operator[] would. Null means there is no list, which
// count slots report as 0 and entry slots as a failure.
template <typename M>
const typename M::mapped_type* find_list(const M& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

std::string key2(const char* a, const char* b) { return txt(a) + "/" + txt(b); }

// --- slots ---------------------------------------------------------------

int package_count(void* u) {
  FakeModsHook* f = self(u);
  // The list's size is just the fallback. A scripted count of 5 over 2 records is returned as 5,
  // while package_entry still fails for indexes 2 to 4.
  return f->respond("package_count", "package_count", int(f->packages.size()));
}
int package_entry(void* u, int index, ModPackageEntry* out) {
  FakeModsHook* f = self(u);
  // A scripted 0 stops here, before out is written. A nonzero script does not force success, since
  // hand_out still checks the index.
  if (!f->respond("package_entry", "package_entry " + std::to_string(index), 1)) return 0;
  return hand_out(f, f->packages, index, out, package_fields());
}
int package_option_entry(void* u, const char* pkg, int index, ModOptionEntry* out) {
  FakeModsHook* f = self(u);
  if (!f->respond("package_option_entry", "package_option_entry " + txt(pkg) + " " + std::to_string(index), 1))
    return 0;
  const auto* list = find_list(f->package_options, txt(pkg));
  return list ? hand_out(f, *list, index, out, kOptionFields) : 0;
}
int package_option_choice(void* u, const char* pkg, ModOptionEntry* option, int index, ModOptionChoice* out) {
  FakeModsHook* f = self(u);
  // The id may fill its whole array with no NUL, so strnlen stops at the array's end. An option
  // handed out padded and passed back unchanged gives the padded id, in the log line as well as in
  // the key.
  std::string opt = option ? std::string(option->id, strnlen(option->id, sizeof option->id)) : "(null)";
  if (!f->respond("package_option_choice", "package_option_choice " + txt(pkg) + " " + opt + " " + std::to_string(index), 1))
    return 0;
  // Package options share this map with feature options, and the empty middle part keeps them
  // apart: option "speed" of "pkg" is stored under "pkg//speed".
  const auto* list = find_list(f->choices, txt(pkg) + "//" + opt);
  return list ? hand_out(f, *list, index, out, kChoiceFields) : 0;
}
int version_count(void* u, const char* pkg) {
  FakeModsHook* f = self(u);
  const auto* list = find_list(f->versions, txt(pkg));
  return f->respond("version_count", "version_count " + txt(pkg), list ? int(list->size()) : 0);
}
int version_entry(void* u, const char* pkg, int index, ModVersionEntry* out) {
  FakeModsHook* f = self(u);
  if (!f->respond("version_entry", "version_entry " + txt(pkg) + " " + std::to_string(index), 1)) return 0;
  const auto* list = find_list(f->versions, txt(pkg));
  return list ? hand_out(f, *list, index, out, kVersionFields) : 0;
}
int install_package(void* u, const char* path) { return self(u)->respond("install_package", "install_package " + txt(path), 1); }
int remove_package(void* u, const char* pkg, const char* version) {
  return self(u)->respond("remove_package", "remove_package " + txt(pkg) + " " + txt(version), 1);
}
// A nonzero answer changes the flag in the test's own list, so a later package_entry shows the new
// state. Each record with this id is changed, including several versions of one package.
int enable_package(void* u, const char* pkg, int enabled) {
  FakeModsHook* f = self(u);
  int r = f->respond("enable_package", "enable_package " + txt(pkg) + " " + std::to_string(enabled), 1);
  if (r && pkg)
    for (ModPackageEntry& p : f->packages)
      if (std::strncmp(p.id, pkg, sizeof p.id) == 0) p.enabled = enabled;
  return r;
}
int select_version(void* u, const char* pkg, ModVersionEntry* version) {
  std::string v = version ? std::string(version->text, strnlen(version->text, sizeof version->text)) : "(null)";
  return self(u)->respond("select_version", "select_version " + txt(pkg) + " " + v, 1);
}
int set_package_option(void* u, const char* pkg, ModOptionEntry* option, const char* value) {
  FakeModsHook* f = self(u);
  std::string opt = option ? std::string(option->id, strnlen(option->id, sizeof option->id)) : "(null)";
  int r = f->respond("set_package_option", "set_package_option " + txt(pkg) + " " + opt + " " + txt(value), 1);
  // find keeps an unknown package from gaining an empty list. A null value is logged and answered
  // but changes nothing.
  if (r && value) {
    auto it = f->package_options.find(txt(pkg));
    if (it != f->package_options.end())
      for (ModOptionEntry& o : it->second)
        if (opt == o.id) put(o.value, value);
  }
  return r;
}
const char* last_error(void* u) {
  FakeModsHook* f = self(u);
  // The answer is dropped, so set_result cannot alter what this slot returns. The call still
  // serves the log and a scripted throw.
  f->respond("last_error", "last_error", 1);
  if (f->null_error) return nullptr;
  // One buffer per fake: the caller copies the text before the next call.
  static thread_local std::string held;
  // The pointer refers to this thread's string. It holds until the same thread asks for the last
  // error again, even through another fake.
  held = f->last_error_text();
  return held.c_str();
}
int feature_count(void* u) {
  FakeModsHook* f = self(u);
  return f->respond("feature_count", "feature_count", int(f->features.size()));
}
int feature_entry(void* u, int index, ModFeatureEntry* out) {
  FakeModsHook* f = self(u);
  if (!f->respond("feature_entry", "feature_entry " + std::to_string(index), 1)) return 0;
  return hand_out(f, f->features, index, out, feature_fields());
}
int feature_option_entry(void* u, const char* pkg, const char* feat, int index, ModOptionEntry* out) {
  FakeModsHook* f = self(u);
  if (!f->respond("feature_option_entry",
                  "feature_option_entry " + txt(pkg) + " " + txt(feat) + " " + std::to_string(index), 1))
    return 0;
  const auto* list = find_list(f->feature_options, key2(pkg, feat));
  return list ? hand_out(f, *list, index, out, kOptionFields) : 0;
}
int feature_option_choice(void* u, const char* pkg, const char* feat, ModOptionEntry* option, int index,
                          ModOptionChoice* out) {
  FakeModsHook* f = self(u);
  std::string opt = option ? std::string(option->id, strnlen(option->id, sizeof option->id)) : "(null)";
  if (!f->respond("feature_option_choice",
                  "feature_option_choice " + txt(pkg) + " " + txt(feat) + " " + opt + " " + std::to_string(index), 1))
    return 0;
  const auto* list = find_list(f->choices, key2(pkg, feat) + "/" + opt);
  return list ? hand_out(f, *list, index, out, kChoiceFields) : 0;
}
// Package and feature id both have to match, so equal feature ids in two packages stay
// independent.
int enable_feature(void* u, const char* pkg, const char* feat, int enabled) {
  FakeModsHook* f = self(u);
  int r = f->respond("enable_feature", "enable_feature " + txt(pkg) + " " + txt(feat) + " " + std::to_string(enabled), 1);
  if (r && pkg && feat)
    for (ModFeatureEntry& e : f->features)
      if (std::strncmp(e.package_id, pkg, sizeof e.package_id) == 0 && std::strncmp(e.id, feat, sizeof e.id) == 0)
        e.enabled = enabled;
  return r;
}
int set_feature_option(void* u, const char* pkg, const char* feat, ModOptionEntry* option, const char* value) {
  FakeModsHook* f = self(u);
  std::string opt = option ? std::string(option->id, strnlen(option->id, sizeof option->id)) : "(null)";
  int r = f->respond("set_feature_option",
                     "set_feature_option " + txt(pkg) + " " + txt(feat) + " " + opt + " " + txt(value), 1);
  if (r && value) {
    auto it = f->feature_options.find(key2(pkg, feat));
    if (it != f->feature_options.end())
      for (ModOptionEntry& o : it->second)
        if (opt == o.id) put(o.value, value);
  }
  return r;
}
int message_count(void* u, const char* pkg, const char* feat) {
  FakeModsHook* f = self(u);
  const auto* list = find_list(f->messages, key2(pkg, feat));
  return f->respond("message_count", "message_count " + txt(pkg) + " " + txt(feat), list ? int(list->size()) : 0);
}
int message_entry(void* u, const char* pkg, const char* feat, int index, ModMessage* out) {
  FakeModsHook* f = self(u);
  if (!f->respond("message_entry", "message_entry " + txt(pkg) + " " + txt(feat) + " " + std::to_string(index), 1))
    return 0;
  const auto* list = find_list(f->messages, key2(pkg, feat));
  return list ? hand_out(f, *list, index, out, kMessageFields) : 0;
}
int match_session_mods(void* u, const char* path) {
  return self(u)->respond("match_session_mods", "match_session_mods " + txt(path), 1);
}
int file_count(void* u, const char* pkg, const char* feat) {
  FakeModsHook* f = self(u);
  const auto* list = find_list(f->files, key2(pkg, feat));
  return f->respond("file_count", "file_count " + txt(pkg) + " " + txt(feat), list ? int(list->size()) : 0);
}
int file_entry(void* u, const char* pkg, const char* feat, int index, ModFileEntry* out) {
  FakeModsHook* f = self(u);
  if (!f->respond("file_entry", "file_entry " + txt(pkg) + " " + txt(feat) + " " + std::to_string(index), 1)) return 0;
  const auto* list = find_list(f->files, key2(pkg, feat));
  return list ? hand_out(f, *list, index, out, kFileFields) : 0;
}
// Stores the path in each entry with this file id and derives satisfied from it: "/x" makes it
// true, while an empty path clears the file and makes it false.
int set_file(void* u, const char* pkg, const char* feat, const char* file_id, const char* path) {
  FakeModsHook* f = self(u);
  int r = f->respond("set_file", "set_file " + txt(pkg) + " " + txt(feat) + " " + txt(file_id) + " " + txt(path), 1);
  if (r && path) {
    auto it = f->files.find(key2(pkg, feat));
    if (it != f->files.end())
      for (ModFileEntry& e : it->second)
        if (txt(file_id) == e.id) {
          put(e.path, path);
          e.satisfied = path[0] != 0;
        }
  }
  return r;
}
int failure_count(void* u) {
  FakeModsHook* f = self(u);
  return f->respond("failure_count", "failure_count", int(f->failures.size()));
}
int failure_entry(void* u, int index, ModMessage* out) {
  FakeModsHook* f = self(u);
  if (!f->respond("failure_entry", "failure_entry " + std::to_string(index), 1)) return 0;
  return hand_out(f, f->failures, index, out, kMessageFields);
}
int prepare(void* u, const char* path) { return self(u)->respond("prepare", "prepare " + txt(path), 1); }
void* selection_token(void* u) {
  FakeModsHook* f = self(u);
  f->respond("selection_token", "selection_token", 1);
  return f->token;
}

// Ties a slot's name to its place in the table so null_slot can work from a string. A new pointer
// member of ModsHook needs a line in kSlots before a test can null it by name.
struct SlotName {
  const char* name;
  size_t offset;
};
#define SLOT(n) {#n, offsetof(ModsHook, n)}
const SlotName kSlots[] = {
    SLOT(package_count),   SLOT(package_entry),      SLOT(package_option_entry), SLOT(package_option_choice),
    SLOT(version_count),   SLOT(version_entry),      SLOT(install_package),      SLOT(remove_package),
    SLOT(enable_package),  SLOT(select_version),     SLOT(set_package_option),   SLOT(commit),
    SLOT(last_error),      SLOT(feature_count),      SLOT(feature_entry),        SLOT(feature_option_entry),
    SLOT(feature_option_choice), SLOT(enable_feature), SLOT(set_feature_option), SLOT(message_count),
    SLOT(message_entry),   SLOT(package_extension),  SLOT(package_type_name),    SLOT(match_session_mods),
    SLOT(file_count),      SLOT(file_entry),         SLOT(set_file),             SLOT(failure_count),
    SLOT(failure_entry),   SLOT(prepare),            SLOT(selection_token),
};
#undef SLOT

}  // namespace

// The gate comes before the log: a held commit counts as entered but has no line in calls() yet,
// so a test has to use wait_commit_entered to notice it.
int fake_mods_commit(void* u, const char* path) {
  FakeModsHook* f = self(u);
  {
    std::unique_lock<std::mutex> l(f->mu_);
    ++f->entered_;
    f->cv_.notify_all();
    f->cv_.wait(l, [f] { return !f->held_; });
  }
  // The block above has dropped the lock by now. respond takes the same non-recursive mutex, so
  // calling it with the lock held would deadlock.
  return f->respond("commit", "commit " + txt(path), 1);
}

FakeModsHook::FakeModsHook() {
  // The table points back at this object, which is why the fake cannot be copied: a copy's user
  // pointer would lead to the first fake.
  hook.user = this;
  hook.package_count = package_count;
  hook.package_entry = package_entry;
  hook.package_option_entry = package_option_entry;
  hook.package_option_choice = package_option_choice;
  hook.version_count = version_count;
  hook.version_entry = version_entry;
  hook.install_package = install_package;
  hook.remove_package = remove_package;
  hook.enable_package = enable_package;
  hook.select_version = select_version;
  hook.set_package_option = set_package_option;
  hook.commit = fake_mods_commit;
  hook.last_error = last_error;
  hook.feature_count = feature_count;
  hook.feature_entry = feature_entry;
  hook.feature_option_entry = feature_option_entry;
  hook.feature_option_choice = feature_option_choice;
  hook.enable_feature = enable_feature;
  hook.set_feature_option = set_feature_option;
  hook.message_count = message_count;
  hook.message_entry = message_entry;
  hook.package_extension = ".danmod";
  hook.package_type_name = "Dannoch mod package (.danmod)";
  hook.match_session_mods = match_session_mods;
  hook.file_count = file_count;
  hook.file_entry = file_entry;
  hook.set_file = set_file;
  hook.failure_count = failure_count;
  hook.failure_entry = failure_entry;
  hook.hide_developer_features = 0;
  hook.background_prepare = 0;
  hook.prepare = prepare;
  hook.selection_token = selection_token;
}

ModFeatureEntry FakeModsHook::feature(const char* package_id, const char* id, const char* name, const char* group,
                                      int enabled) {
  ModFeatureEntry f{};
  put(f.package_id, package_id);
  put(f.id, id);
  put(f.name, name);
  put(f.group, group);
  f.enabled = enabled;
  return f;
}

ModPackageEntry FakeModsHook::package(const char* id, const char* name, int enabled) {
  ModPackageEntry p{};
  put(p.id, id);
  put(p.name, name);
  put(p.version, "1.0");
  p.enabled = enabled;
  return p;
}

ModFileEntry FakeModsHook::file(const char* id, const char* label, int required, const char* path, const char* kind) {
  ModFileEntry f{};
  put(f.id, id);
  put(f.label, label);
  put(f.path, path);
  put(f.kind, kind);
  f.required = required;
  // Same rule as in set_file. put accepts a null path but path[0] does not, hence the extra test.
  f.satisfied = path && path[0];
  return f;
}

ModOptionEntry FakeModsHook::option(const char* id, int32_t kind, const char* value) {
  ModOptionEntry o{};
  put(o.id, id);
  put(o.label, id);
  put(o.value, value);
  o.kind = kind;
  return o;
}

void FakeModsHook::set_result(const char* slot, int value) {
  std::lock_guard<std::mutex> l(mu_);
  results_[slot] = value;
}

void FakeModsHook::answer(const std::string& call, int value) {
  std::lock_guard<std::mutex> l(mu_);
  answers_[call] = value;
}

void FakeModsHook::set_throw(const char* slot, Throw how, const char* text) {
  std::lock_guard<std::mutex> l(mu_);
  throws_[slot] = {how, text ? text : ""};
}

// Zeroes the slot's bytes at its offset, taking a slot to be as wide as void*. It takes no lock,
// so it belongs before another thread uses the table.
bool FakeModsHook::null_slot(const char* slot) {
  for (const SlotName& s : kSlots)
    if (std::strcmp(s.name, slot) == 0) {
      std::memset(reinterpret_cast<char*>(&hook) + s.offset, 0, sizeof(void*));
      return true;
    }
  return false;
}

void FakeModsHook::set_last_error(const char* text) {
  std::lock_guard<std::mutex> l(mu_);
  error_ = text ? text : "";
}

std::string FakeModsHook::last_error_text() {
  std::lock_guard<std::mutex> l(mu_);
  return error_;
}

// Stops later commits only; one that has already left the wait goes on. No notify is needed, since
// setting held_ cannot let a waiter proceed.
void FakeModsHook::hold_commit() {
  std::lock_guard<std::mutex> l(mu_);
  held_ = true;
}

void FakeModsHook::release_commit() {
  std::lock_guard<std::mutex> l(mu_);
  held_ = false;
  // One condition variable serves held commits and tests in wait_commit_entered, so all waiters
  // are woken and each checks its own condition.
  cv_.notify_all();
}

// entered_ only grows and clear_calls leaves it alone, so n counts from construction: to wait for
// a second commit pass 2, even if the first finished long ago. There is no timeout.
void FakeModsHook::wait_commit_entered(int n) {
  std::unique_lock<std::mutex> l(mu_);
  cv_.wait(l, [&] { return entered_ >= n; });
}

int FakeModsHook::commits_entered() {
  std::lock_guard<std::mutex> l(mu_);
  return entered_;
}

std::vector<std::string> FakeModsHook::calls() {
  std::lock_guard<std::mutex> l(mu_);
  return log_;
}

int FakeModsHook::count_calls(const char* slot) {
  std::lock_guard<std::mutex> l(mu_);
  const std::string s = slot;
  int n = 0;
  // The added blank makes this match a whole first word: "commit" counts "commit" and "commit
  // /roms/game.nes", but not a line that begins with "commits".
  for (const std::string& line : log_)
    if (line == s || line.compare(0, s.size() + 1, s + " ") == 0) ++n;
  return n;
}

void FakeModsHook::clear_calls() {
  std::lock_guard<std::mutex> l(mu_);
  log_.clear();
}

// The line is logged before the outcome is chosen, so a throwing call is recorded too. An exact
// line beats a slot's result, which beats the fallback: with set_result("enable_feature", 1) and
// answer("enable_feature pkg f3 0", 0), only that one line gives 0. A scripted throw beats them
// all.
int FakeModsHook::respond(const std::string& slot, const std::string& line, int fallback) {
  std::pair<Throw, std::string> thrown{THROW_NONE, ""};
  int result = fallback;
  {
    std::lock_guard<std::mutex> l(mu_);
    log_.push_back(line);
    auto t = throws_.find(slot);
    if (t != throws_.end()) thrown = t->second;
    auto a = answers_.find(line);
    auto r = results_.find(slot);
    if (a != answers_.end()) result = a->second;
    else if (r != results_.end()) result = r->second;
  }
  if (thrown.first == THROW_STD) throw std::runtime_error(thrown.second);
  if (thrown.first == THROW_OTHER) throw 7;
  return result;
}

// Turns each zero byte of a field into 'x', so "ab" in an 8-byte field becomes "abxxxxxx" with no
// end left. The size check skips a field that would reach past the record.
void FakeModsHook::fill_texts(void* record, size_t size, const std::vector<std::pair<size_t, size_t>>& fields) {
  if (!unterminated) return;
  char* base = static_cast<char*>(record);
  for (const auto& f : fields) {
    if (f.first + f.second > size) continue;
    for (size_t i = 0; i < f.second; ++i)
      if (base[f.first + i] == 0) base[f.first + i] = 'x';
  }
}

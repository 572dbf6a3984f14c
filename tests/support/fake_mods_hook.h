// A scripted mods provider for tests: it hands out a ModsHook whose slots
// answer from the records the test puts in, logs every call, and can have
// any slot nulled, made to fail or made to throw. Its commit can be held
// until the test releases it, so a test can look at a launcher that waits
// for a running commit without ever sleeping.
//
// Call log lines are the slot's name followed by its text arguments, one
// blank between each: "enable_feature pkg feat 1", "commit /roms/game.nes",
// "set_file pkg feat rom /x". Texts the fake gets as null are logged as
// "(null)". The commit may run on another thread; the log and everything the
// commit reads are guarded by one lock.
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "exec/mods_hook.h"

struct FakeModsHook {
  // How a slot misbehaves when the test asks it to.
  enum Throw { THROW_NONE = 0, THROW_STD = 1, THROW_OTHER = 2 };

  FakeModsHook();
  FakeModsHook(const FakeModsHook&) = delete;
  FakeModsHook& operator=(const FakeModsHook&) = delete;

  // The table to hand to the launcher; its user pointer is this fake.
  ModsHook hook{};
  const ModsHook* table() const { return &hook; }

  // --- Data the entry slots answer from ---------------------------------
  std::vector<ModFeatureEntry> features;
  std::vector<ModPackageEntry> packages;
  std::vector<ModMessage> failures;
  std::map<std::string, std::vector<ModOptionEntry>> feature_options;  // key "package/feature"
  std::map<std::string, std::vector<ModOptionEntry>> package_options;  // key "package"
  std::map<std::string, std::vector<ModOptionChoice>> choices;         // key "package/feature/option" ("package//option")
  std::map<std::string, std::vector<ModVersionEntry>> versions;        // key "package"
  std::map<std::string, std::vector<ModFileEntry>> files;              // key "package/feature"
  std::map<std::string, std::vector<ModMessage>> messages;             // key "package/feature"

  // Builders for the common records (texts are cut to their fields).
  static ModFeatureEntry feature(const char* package_id, const char* id, const char* name = "",
                                 const char* group = "", int enabled = 0);
  static ModPackageEntry package(const char* id, const char* name = "", int enabled = 1);
  static ModFileEntry file(const char* id, const char* label, int required = 1, const char* path = "",
                           const char* kind = "file");
  static ModOptionEntry option(const char* id, int32_t kind, const char* value);

  // --- Scripted answers ---------------------------------------------------
  // Result of a slot by its name ("commit", "prepare", "enable_package" ...)
  // when no call-specific answer applies; ok slots default to 1, prepare to
  // 1, counts to the size of their list.
  void set_result(const char* slot, int value);
  // Result of one exact call line (see the log format above), e.g.
  // answer("enable_feature pkg f3 0", 0).
  void answer(const std::string& call, int value);
  // The slot throws (std::runtime_error(text) or a plain int) on every call.
  void set_throw(const char* slot, Throw how, const char* text = "fake failure");
  // Makes the table's slot null; false for an unknown name.
  bool null_slot(const char* slot);
  // last_error's answer; `null_error` makes it return null.
  void set_last_error(const char* text);
  bool null_error = false;
  // selection_token's answer.
  void* token = nullptr;
  // Fills every text field of every record handed out with non-NUL bytes
  // up to its last one, as a careless provider might.
  bool unterminated = false;

  // --- Commit gate ---------------------------------------------------------
  // While held, commit waits inside the slot until release_commit().
  void hold_commit();
  void release_commit();
  // Waits until `n` commits have entered the slot in total.
  void wait_commit_entered(int n);
  int commits_entered();

  // --- Call log ---------------------------------------------------------
  std::vector<std::string> calls();
  int count_calls(const char* slot);  // lines whose first word is `slot`
  void clear_calls();

  // Used by the slot functions.
  int respond(const std::string& slot, const std::string& line, int fallback);
  std::string last_error_text();
  void fill_texts(void* record, size_t size, const std::vector<std::pair<size_t, size_t>>& fields);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> log_;
  std::map<std::string, int> results_;
  std::map<std::string, int> answers_;
  std::map<std::string, std::pair<Throw, std::string>> throws_;
  std::string error_;
  bool held_ = false;
  int entered_ = 0;

  friend int fake_mods_commit(void*, const char*);
};

// Choosers: the desktop helper run through a fake zenity, the dispatcher's
// outcomes, and the built-in browser's listing and buttons.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "launcher/core/picker_core.h"
#include "tests/unit/launcher_logic/launcher_test_util.h"

namespace {

// A fake zenity that records its arguments (one per line, calls separated
// by "--call--"), prints `answer` and exits with `code`.
void write_fake_zenity(const TempDir& bin, const std::string& log, const std::string& answer, int code) {
  // The shell's printf reuses its format for each argument, and "$@" keeps an argument with spaces
  // whole, so each lands on its own line. Appending keeps a dialog and a following message box in
  // one log. The log path and the answer sit in single quotes and must contain none themselves.
  std::string script = "#!/bin/sh\nprintf '%s\\n' --call-- \"$@\" >> '" + log + "'\n";
  if (!answer.empty()) script += "printf '%s\\n' '" + answer + "'\n";
  script += "exit " + std::to_string(code) + "\n";
  std::string p = bin.write_text("zenity", script);
  // The helper has to be executable to be run as a program.
  chmod(p.c_str(), 0755);
}

// Tells apart three results: no call yet (the request is still pending), a call with a path, and a
// call with null for a cancelled or refused choice.
struct Outcome {
  int calls = 0;
  bool got_null = false;
  std::string path;
};

// The callback keeps a bare pointer, so the Outcome must outlive the request, including a late
// cancel.
std::function<void(const char*)> recorder(Outcome* o) {
  return [o](const char* p) {
    o->calls++;
    if (p) {
      o->path = p;
    } else {
      o->got_null = true;
    }
  };
}

// The browser's state is shared by the whole process. A request left open would be completed by
// the next one, calling back into an Outcome that no longer exists.
void close_builtin() {
  if (vui_builtin_picker_state()->open) vui_builtin_picker_cancel();
}

}  // namespace

TEST(PickerDesktop, OutcomesThroughFakeZenity) {
  TempDir files;
  // The upper-case name against the pattern *.cue also checks that the filter ignores case.
  std::string chosen = files.write("GAME.CUE", {1});
  // With the slash this makes PATH_MAX + 11 characters, more than a path buffer of PATH_MAX can
  // hold.
  std::string too_long = "/" + std::string(PATH_MAX + 10, 'x');
  struct Case {
    const char* name;
    bool helper_present;
    std::string answer;
    int code;
    std::vector<std::string> patterns;
    int calls;             // on_done calls
    bool got_path;         // with a path
    bool builtin_open;     // handed to the built-in browser
    bool failed_flag;      // native_picker_failed afterwards
    // The same fake answers for both kinds of window, so a refused choice counts 2: the file
    // dialog, then the message that explains the refusal.
    int helper_runs;       // dialogs + message boxes
  } cases[] = {
      {"chosen", true, chosen, 0, {"*.cue"}, 1, true, false, false, 1},
      {"cancelled", true, "", 1, {}, 1, false, false, false, 1},
      {"filter_rejects", true, files.file("game.bin"), 0, {"*.cue"}, 1, false, false, false, 2},
      {"path_too_long", true, too_long, 0, {}, 1, false, false, false, 2},
      {"helper_cannot_show", true, "", 5, {}, 0, false, true, true, 1},
      {"helper_missing", false, "", 0, {}, 0, false, true, false, 0},
  };
  for (const Case& c : cases) {
    TempDir bin;
    std::string log = bin.file("log.txt");
    if (c.helper_present) write_fake_zenity(bin, log, c.answer, c.code);
    vui_picker_init(bin.path.c_str(), true);
    EXPECT_EQ(vui_picker_native_available(), c.helper_present) << c.name;
    MediaModel m;
    vui_media_init(&m, nullptr);
    Outcome o;
    bool failed_before = vui_native_picker_failed();
    // Quotes, a dollar sign, a semicolon and backquotes would all be changed or acted on if the
    // title passed through a shell command line.
    vui_request_open_file(&m, "Pick \"it\" $HOME; `x`", c.patterns, "Disc images", recorder(&o));
    EXPECT_EQ(o.calls, c.calls) << c.name;
    EXPECT_EQ(!o.path.empty(), c.got_path) << c.name;
    if (c.got_path) {
      EXPECT_EQ(o.path, chosen);
    }
    // Handing over to the built-in browser isn't a completion: in those cases on_done has had no
    // call and the request waits there.
    EXPECT_EQ(vui_builtin_picker_state()->open != 0, c.builtin_open) << c.name;
    // The flag is process-wide and stays set: check that this case set it.
    EXPECT_EQ(vui_native_picker_failed() && !failed_before, c.failed_flag) << c.name;
    std::string calls = read_text(log);
    size_t runs = 0;
    for (size_t p = calls.find("--call--"); p != std::string::npos; p = calls.find("--call--", p + 1)) runs++;
    EXPECT_EQ(runs, static_cast<size_t>(c.helper_runs)) << c.name << "\n" << calls;
    if (c.helper_runs > 0) {
      // The title arrives as one argument, untouched by any shell.
      EXPECT_NE(calls.find("\n--title=Pick \"it\" $HOME; `x`\n"), std::string::npos) << calls;
    }
    std::string name = c.name;
    if (name == "path_too_long") {
      // Searching backwards from position 0 can match at the start only, so this is a prefix test.
      EXPECT_EQ(std::string(m.error_text).rfind("The chosen path is too long (", 0), 0u) << m.error_text;
    } else if (name == "filter_rejects") {
      EXPECT_NE(calls.find("\n--warning\n"), std::string::npos);
    } else if (name == "chosen") {
      EXPECT_NE(calls.find("\n--file-filter=Disc images | *.cue\n"), std::string::npos) << calls;
    }
    // Has to run while o is still alive, because cancelling calls its recorder; the expectations
    // on o are already checked by then.
    close_builtin();
  }
  // Puts the picker back to having no helper, since the folder of the fake one is gone after its
  // case.
  vui_picker_init("", false);
}

TEST(PickerDesktop, SaveAndFolderArguments) {
  TempDir bin;
  std::string log = bin.file("log.txt");
  write_fake_zenity(bin, log, "/tmp/out.srm", 0);
  vui_picker_init(bin.path.c_str(), true);
  char out[PATH_MAX];
  // Null title, patterns and start path are accepted: the log below shows the default title and no
  // filter or file name argument.
  EXPECT_EQ(vui_picker_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), VUI_PICK_CHOSEN);
  EXPECT_STREQ(out, "/tmp/out.srm");
  EXPECT_EQ(vui_picker_select_folder(nullptr, out, sizeof out), VUI_PICK_CHOSEN);
  // Without a buffer the answer comes before any dialog is shown, which is why the log holds two
  // calls and not three.
  EXPECT_EQ(vui_picker_select_folder(nullptr, nullptr, 0), VUI_PICK_NO_BUFFER);
  EXPECT_EQ(read_text(log),
            "--call--\n--file-selection\n--save\n--confirm-overwrite\n--title=Save file\n"
            "--call--\n--file-selection\n--directory\n--title=Select folder\n");
  // Without a display no helper is used, even when one is installed.
  vui_picker_init(bin.path.c_str(), false);
  EXPECT_FALSE(vui_picker_native_available());
}

// The content chooser opens where the player's file is: the selected file's
// folder, else (nothing selected yet, as for a game shipped without its
// cartridge) the program's folder, and the desktop dialog is told so.
TEST(PickerDesktop, ContentChooserStartsBesideTheFileOrTheProgram) {
  TempDir bin;
  std::string log = bin.file("log.txt");
  // Exit code 1 without an answer is a cancel, which is enough here: the test looks at the
  // arguments, not at a choice.
  write_fake_zenity(bin, log, "", 1);
  vui_picker_init(bin.path.c_str(), true);
  TempDir games;
  std::string rom = games.write("g.nes", {1});
  char program[PATH_MAX];
  ASSERT_TRUE(vui_program_folder(program, sizeof program));
  struct Case {
    // start is the path put in the request, argument what the helper receives. A folder gains a
    // trailing slash on the way: /p becomes --filename=/p/, while a file is passed as it is.
    const char* name;
    std::string selected;
    std::string start;
    std::string argument;
  } cases[] = {
      {"a selected file", rom, rom, "--filename=" + rom},
      {"a selected file that is gone", games.file("gone.nes"), program, std::string("--filename=") + program + "/"},
      {"nothing selected", "", program, std::string("--filename=") + program + "/"},
  };
  for (const Case& c : cases) {
    MediaModel m;
    vui_media_init(&m, nullptr);
    // Written straight into the model so that a path to a file that doesn't exist can be in place
    // before the chooser opens.
    snprintf(m.content_path, sizeof m.content_path, "%s", c.selected.c_str());
    // The fake appends to its log, and the last two cases expect the same argument; without the
    // removal the second one's line would satisfy the third.
    remove(log.c_str());
    vui_pick_content_file(&m, "Select ROM", nullptr, 0, nullptr, false);
    // Builds the request again from the same inputs, since the pick above doesn't hand back the
    // start path it used.
    FilePickRequest r = vui_make_content_pick_request(&m, "Select ROM", nullptr, 0, nullptr, false);
    EXPECT_EQ(r.start_path, c.start) << c.name;
    EXPECT_NE(read_text(log).find("\n" + c.argument + "\n"), std::string::npos) << c.name << "\n" << read_text(log);
  }
  vui_picker_init("", false);
}

// What counts is the part after the last dot of the file name: x.tar.gz passes *.gz but not
// *.tar.gz, and the dot in the folder d.bin doesn't help a file without one. *.* takes a name with
// no dot too, while a pattern without a star accepts nothing here, not even the same name.
TEST(PickerDesktop, FilterCheckPatterns) {
  struct Case {
    const char* pattern;
    const char* path;
    bool accepted;
  } cases[] = {
      {"*.cue", "/g/GAME.CUE", true},   {"*.cue", "/g/game.bin", false}, {"*", "/g/noext", true},
      {"*.*", "/g/noext", true},        {"*.gz", "x.tar.gz", true},      {"*.tar.gz", "x.tar.gz", false},
      {"*.bin", "/d.bin/file", false}, {"game.bin", "game.bin", false}, {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vui_picker_desktop_pattern_accepts(c.pattern, c.path), c.accepted) << c.pattern << " " << c.path;
}

// Hidden entries are listed, but after the others of their kind: a home
// folder's dozens of hidden folders must not hide the player's own.
TEST(PickerBuiltin, ListingFoldersFirstFilteredHiddenLast) {
  TempDir dir;
  for (const char* d : {"b_dir", "A_dir", ".hidden_dir"}) dir.mkdir(d);
  for (const char* f : {"x.SFC", "a.sfc", "x.SFC.bak", ".h.sfc", "readme.txt", "cabin"}) dir.write(f, {});
  // Its name fits *.sfc, but the target doesn't exist. It appears in none of the expected lists,
  // not even the unfiltered one.
  symlink("/nonexistent/target", dir.file("dangling.sfc").c_str());
  struct Case {
    const char* name;
    // 0 opens a file, 1 saves one, 2 chooses a folder; with 2 no files are listed, whatever the
    // patterns say.
    int kind;
    // Matching is looser than in the desktop check: a suffix needs no dot (*bin finds cabin), and
    // a whole name matches without regard to case.
    std::vector<std::string> patterns;
    std::vector<std::string> expected;
  } cases[] = {
      {"sfc_filter", 0, {"*.sfc"}, {"A_dir", "b_dir", ".hidden_dir", "a.sfc", "x.SFC", ".h.sfc"}},
      {"suffix_without_dot", 0, {"*bin"}, {"A_dir", "b_dir", ".hidden_dir", "cabin"}},
      {"whole_name", 0, {"README.TXT"}, {"A_dir", "b_dir", ".hidden_dir", "readme.txt"}},
      {"folders_only", 2, {"*.sfc"}, {"A_dir", "b_dir", ".hidden_dir"}},
      {"no_filter", 1, {}, {"A_dir", "b_dir", ".hidden_dir", "a.sfc", "cabin", "readme.txt", "x.SFC", "x.SFC.bak",
                            ".h.sfc"}},
  };
  for (const Case& c : cases) {
    std::vector<PickerEntry> entries;
    ASSERT_TRUE(vui_picker_list_folder(dir.path.c_str(), c.kind, c.patterns, &entries));
    std::vector<std::string> names;
    for (const PickerEntry& e : entries) {
      names.push_back(e.name);
      EXPECT_EQ(e.path, dir.file(e.name));
    }
    EXPECT_EQ(names, c.expected) << c.name;
  }
  std::vector<PickerEntry> none;
  // A folder that can't be read is reported as a failure, so that it isn't taken for an empty one.
  EXPECT_FALSE(vui_picker_list_folder(dir.file("missing").c_str(), 0, {}, &none));
}

TEST(PickerBuiltin, MainButtonRules) {
  TempDir dir;
  std::string existing = dir.write("save1.srm", {1});
  std::string rom = dir.write("g.sfc", {1});
  // With no helper, requests go straight to the built-in browser, whose shared state the test then
  // edits as a player would.
  vui_picker_init("", false);
  MediaModel m;
  vui_media_init(&m, nullptr);
  BuiltinPickerState* s = vui_builtin_picker_state();

  // Save mode: a relative name lands in the folder; an existing file asks first.
  Outcome save;
  vui_request_save_file(&m, "Save", {}, nullptr, recorder(&save));
  ASSERT_TRUE(s->open);
  snprintf(s->folder, sizeof s->folder, "%s", dir.path.c_str());
  snprintf(s->name, sizeof s->name, "save1.srm");
  EXPECT_STREQ(vui_builtin_picker_main_label(), "Save here");
  // The first press only asks: it returns false, leaves the request pending and changes the label.
  // The second press on the same name is the consent, and the single call counted below shows that
  // the first one completed nothing.
  EXPECT_FALSE(vui_builtin_picker_press_main());
  EXPECT_STREQ(s->status, "That file already exists. Press Overwrite to replace it.");
  EXPECT_STREQ(vui_builtin_picker_main_label(), "Overwrite");
  EXPECT_TRUE(vui_builtin_picker_press_main());
  EXPECT_EQ(save.calls, 1);
  EXPECT_EQ(save.path, existing);

  struct Case {
    const char* name;
    int kind;
    // The file may be relative to folder or a full path. A full path is judged by its own folder,
    // so gone/x.srm is refused although the open folder exists.
    std::string folder, file;
    const char* status;
  } cases[] = {
      {"folder_missing", 2, dir.file("gone"), "", "Open an existing folder first."},
      {"no_file_name", 1, dir.path, "", "Type a file name to save as."},
      {"save_folder_missing", 1, dir.path, dir.file("gone/x.srm"), "That folder does not exist."},
      {"wrong_type", 0, dir.path, existing, "Select an existing file matching: SNES ROM"},
  };
  for (const Case& c : cases) {
    Outcome o;
    FilePickRequest r;
    r.kind = c.kind;
    r.patterns = {"*.sfc"};
    r.description = "SNES ROM";
    r.on_done = recorder(&o);
    vui_begin_builtin_picker(&m, std::move(r));
    // Set after the picker has begun, because beginning a request fills in folder and name itself.
    snprintf(s->folder, sizeof s->folder, "%s", c.folder.c_str());
    snprintf(s->name, sizeof s->name, "%s", c.file.c_str());
    EXPECT_FALSE(vui_builtin_picker_press_main()) << c.name;
    EXPECT_STREQ(s->status, c.status) << c.name;
    // A refused press keeps the request open for another try; the cancel that follows is what
    // completes it, once and with null.
    EXPECT_EQ(o.calls, 0) << c.name;
    vui_builtin_picker_cancel();
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.got_null);
  }
}

TEST(PickerBuiltin, ReplacingPendingRequestCompletesItOnce) {
  vui_picker_init("", false);
  TempDir dir;
  std::string rom = dir.write("g.nes", {1});
  MediaModel m;
  vui_media_init(&m, nullptr);
  Outcome first, second;
  vui_request_open_file(&m, "First", {}, nullptr, recorder(&first));
  // The browser holds one request at a time. Starting the second must finish the first with null,
  // or its caller would wait for an answer that never comes.
  vui_request_open_file(&m, "Second", {}, nullptr, recorder(&second));
  EXPECT_EQ(first.calls, 1);
  EXPECT_TRUE(first.got_null);
  EXPECT_EQ(second.calls, 0);
  EXPECT_STREQ(vui_builtin_picker_state()->title, "Second");
  snprintf(vui_builtin_picker_state()->name, 1024, "%s", rom.c_str());
  EXPECT_TRUE(vui_builtin_picker_press_main());
  // Still 1: completing the second request must not reach the first one's callback again.
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(second.path, rom);
  EXPECT_FALSE(vui_builtin_picker_state()->open);
}

TEST(PickerBuiltin, StartsAtRequestedFile) {
  vui_picker_init("", false);
  TempDir dir;
  std::string rom = dir.write("g.nes", {1});
  MediaModel m;
  vui_media_init(&m, nullptr);
  FilePickRequest r;
  // A start path naming a file is split up: its folder is opened, and the file is preselected by
  // its full path.
  r.start_path = rom;
  vui_begin_builtin_picker(&m, std::move(r));
  EXPECT_STREQ(vui_builtin_picker_state()->folder, dir.path.c_str());
  EXPECT_STREQ(vui_builtin_picker_state()->name, rom.c_str());
  vui_builtin_picker_up();
  // Relies on the temporary folder lying directly in /tmp. Going up also drops the preselected
  // name, which belonged to the folder just left.
  EXPECT_STREQ(vui_builtin_picker_state()->folder, "/tmp");
  EXPECT_STREQ(vui_builtin_picker_state()->name, "");
  vui_builtin_picker_cancel();
}

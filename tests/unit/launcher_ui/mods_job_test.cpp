// The mod commit job, PLAY's mods step and the loop's duties around them,
// against a scripted mods provider. A held commit keeps the worker inside
// the slot until the test releases it; the test waits for the worker's
// published result, never for time. Also built with ThreadSanitizer.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mods_job.h"
#include "model.h"
#include "pages.h"
#include "run.h"
#include "tests/support/fake_mods_hook.h"
#include "ui_frame.h"

// The file's own names: a batch compiles it with its neighbours.
namespace mods_job_test {

namespace {

// A model with content selected and nothing else switched on.
std::unique_ptr<LauncherModel> make_model(const ModsHook* mods, const char* content = "/roms/game.nes") {
  // The model lives on the heap and the caller owns it, so its address stays the same when the
  // unique_ptr is returned and tests can pass m.get() around freely.
  std::unique_ptr<LauncherModel> m(new LauncherModel());
  static ConsoleDescriptor d{};  // outlives every model, as the game's descriptor does
  LauncherSettings s{};
  vui_model_init(m.get(), &s, &d, nullptr);
  // Set after vui_model_init because init takes the table from the descriptor, which is null here,
  // and would overwrite an earlier assignment.
  m->mods = mods;
  // Selected content, a non-empty path and the dashboard page are all needed before background
  // preparation asks the hook anything, so every test starts from a model that qualifies and
  // changes only what it is about.
  m->media.content_selected = 1;
  std::snprintf(m->media.content_path, sizeof m->media.content_path, "%s", content);
  m->page = VUI_PAGE_DASHBOARD;
  return m;
}

// The loop registers its job for the test's lifetime and drops it at the end.
struct Loop {
  // The address of this member is registered as vui_active_mod_job, so a Loop must stay where it
  // was built. A copy would hold a different job from the registered one.
  ModJob job;
  bool close_requested = false;
  Loop() { vui_mod_loop_begin(&job); }
  ~Loop() { vui_mod_loop_end(&job); }
  // One pass of the loop's mod duties: collection, then (the frame would
  // be drawn here) the background preparation and the thread start.
  void pass(LauncherModel* m) {
    // Collection comes first so that a finished commit is taken in before the later steps look at
    // the job. It gets the address of the close flag, while the other steps read whatever value it
    // left there.
    vui_mod_loop_collect(m, &job, &close_requested);
    vui_mod_loop_note_close(&job, close_requested);
    vui_mod_loop_background_prepare(m, &job, close_requested, true);
    // Comes last so that a commit armed just above, or by PLAY before this pass, gets its worker
    // in the same pass. Tests rely on this when one pass is enough to bring the worker into the
    // commit.
    vui_mod_loop_start_thread(&job, close_requested);
  }
  // Passes until the commit has been collected.
  void until_idle(LauncherModel* m) {
    // A job that is armed but not started has no worker to wait for, so it goes straight to pass,
    // which starts it. After that each round yields once while the worker runs. A held commit must
    // be released before this call, or busy never clears and the loop does not end.
    while (job.busy) {
      if (!job.start_pending && !vui_mod_job_finished(&job)) std::this_thread::yield();
      pass(m);
    }
  }
};

// Needs a started worker, otherwise it spins forever. It only watches for the published result and
// collects nothing, so the caller still has to join the thread.
void wait_finished(const ModJob& job) {
  while (!vui_mod_job_finished(&job)) std::this_thread::yield();
}

// record_text receives nothing but the text, so the list it fills is reached through this pointer.
// It points at a vector local to a test and must be set back to null before that vector goes away.
std::vector<std::string>* g_texts = nullptr;
void record_text(const char* t) {
  if (g_texts) g_texts->push_back(t);
}

}  // namespace

// --- the job record ---------------------------------------------------------

TEST(ModJob, BeginArmsOnceAndRefusesWhileBusy) {
  FakeModsHook fake;
  ModJob job;
  // A null commit callback is refused and the job stays idle, so a host without that slot cannot
  // leave the job busy with nothing to run.
  EXPECT_FALSE(vui_mod_job_begin(&job, nullptr, nullptr, nullptr, "x"));
  EXPECT_FALSE(job.busy);
  // Leftover text from an earlier job. A successful begin has to clear it, and has to turn the
  // null path into an empty string.
  std::snprintf(job.error, sizeof job.error, "old");
  ASSERT_TRUE(vui_mod_job_begin(&job, fake.hook.commit, fake.hook.last_error, &fake, nullptr));
  EXPECT_EQ(job.path, "");
  EXPECT_STREQ(job.error, "");
  EXPECT_TRUE(job.busy && job.start_pending);
  // The refused second begin must leave the armed job as it was: the path stays empty and does not
  // become "y".
  EXPECT_FALSE(vui_mod_job_begin(&job, fake.hook.commit, fake.hook.last_error, &fake, "y"));
  EXPECT_EQ(job.path, "");
  EXPECT_EQ(fake.commits_entered(), 0);  // arming never runs the operation
}

TEST(ModJob, WorkerResultsAndTexts) {
  // Longer than the job's error buffer. The case that uses it expects the first 1023 characters,
  // which with the terminator fill 1024 bytes.
  const std::string long_text(3000, 'e');
  // An exception outranks the result: the throwing cases script a result of 1 and still expect
  // failure. A successful commit must leave the error empty even when the hook has text to offer,
  // which is what "ignored" checks. A missing or empty text falls back to a fixed sentence.
  struct Case {
    const char* name;
    int result;
    FakeModsHook::Throw how;
    const char* thrown;
    const char* last_error;
    bool null_error_slot;
    bool success;
    std::string error;
  } cases[] = {
      {"ok", 1, FakeModsHook::THROW_NONE, "", "ignored", false, true, ""},
      {"failed with text", 0, FakeModsHook::THROW_NONE, "", "disk full", false, false, "disk full"},
      {"failed, empty text", 0, FakeModsHook::THROW_NONE, "", "", false, false, "The mod operation failed."},
      {"failed, no error slot", 0, FakeModsHook::THROW_NONE, "", "x", true, false, "The mod operation failed."},
      {"long text cut", 0, FakeModsHook::THROW_NONE, "", long_text.c_str(), false, false, long_text.substr(0, 1023)},
      {"standard exception", 1, FakeModsHook::THROW_STD, "bad archive", "", false, false, "bad archive"},
      {"standard exception, no text", 1, FakeModsHook::THROW_STD, "", "", false, false, "The mod operation failed."},
      {"other exception", 1, FakeModsHook::THROW_OTHER, "", "", false, false, "The mod operation raised an exception."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModsHook fake;
    fake.set_result("commit", c.result);
    fake.set_last_error(c.last_error);
    if (c.how) fake.set_throw("commit", c.how, c.thrown);
    // Cleared before begin reads fake.hook.last_error, so the job is really handed a null function
    // pointer.
    if (c.null_error_slot) fake.null_slot("last_error");
    ModJob job;
    ASSERT_TRUE(vui_mod_job_begin(&job, fake.hook.commit, fake.hook.last_error, &fake, "/roms/a.nes"));
    vui_start_mod_job_thread(&job);
    EXPECT_FALSE(job.start_pending);
    wait_finished(job);
    // Joined before the results are read and before job is destroyed; destroying a std::thread
    // that is still joinable ends the program.
    job.thread.join();
    EXPECT_EQ(job.success != 0, c.success);
    EXPECT_EQ(std::string(job.error), c.error);
    EXPECT_EQ(fake.calls().front(), "commit /roms/a.nes");
  }
}

TEST(ModJob, PrepareOutcomes) {
  // The hook's prepare answers 1 for ready and 0 for a commit that must run first; any other
  // number, such as 7 or -1, is an error with the hook's own text. prep_failed is expected only
  // when the callback threw, not when it returned an error.
  struct Case {
    const char* name;
    int prepare;
    FakeModsHook::Throw how;
    const char* thrown;
    const char* last_error;
    bool busy_before;
    int result;
    const char* prep_error;
    bool prep_failed;
  } cases[] = {
      {"ready", 1, FakeModsHook::THROW_NONE, "", "", false, VUI_MOD_PREP_READY, "", false},
      {"commit first", 0, FakeModsHook::THROW_NONE, "", "", false, VUI_MOD_PREP_STARTED, "", false},
      {"commit first while busy", 0, FakeModsHook::THROW_NONE, "", "", true, VUI_MOD_PREP_FAILED, "", false},
      {"error with text", 7, FakeModsHook::THROW_NONE, "", "missing base game", false, VUI_MOD_PREP_FAILED,
       "missing base game", false},
      {"error without text", -1, FakeModsHook::THROW_NONE, "", "", false, VUI_MOD_PREP_FAILED,
       "The mod operation failed.", false},
      {"standard exception", 1, FakeModsHook::THROW_STD, "index broken", "", false, VUI_MOD_PREP_FAILED,
       "index broken", true},
      {"other exception", 1, FakeModsHook::THROW_OTHER, "", "", false, VUI_MOD_PREP_FAILED,
       "The mod preparation callback raised an exception.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModsHook fake;
    fake.set_result("prepare", c.prepare);
    fake.set_last_error(c.last_error);
    if (c.how) fake.set_throw("prepare", c.how, c.thrown);
    ModJob job;
    // Marks the job busy by hand, without a worker. Prepare then asks for a commit that cannot be
    // armed, and the outcome is a failure with no text.
    if (c.busy_before) job.busy = 1;
    // Every outcome has to replace this text, including the ones that expect an empty error.
    std::snprintf(job.prep_error, sizeof job.prep_error, "stale");
    EXPECT_EQ(vui_mod_job_prepare(&job, fake.table(), "/roms/a.nes", 1), c.result);
    EXPECT_STREQ(job.prep_error, c.prep_error);
    EXPECT_EQ(job.prep_failed != 0, c.prep_failed);
    if (c.result == VUI_MOD_PREP_STARTED) {
      EXPECT_TRUE(job.busy && job.start_pending);
      // The last argument of prepare travels with the armed job as launch_after, which later
      // decides whether a successful commit goes on to PLAY.
      EXPECT_EQ(job.launch_after, 1);
      EXPECT_EQ(job.path, "/roms/a.nes");
    }
    // Prepare may arm the job but must not run the commit itself; that is left to the worker.
    EXPECT_EQ(fake.commits_entered(), 0);
  }
}

TEST(ModJob, TokenQueryAndContent) {
  FakeModsHook fake;
  int marker = 0;
  fake.token = &marker;
  ModJob job;
  // Any address other than marker's would do. It lets the check below tell a query that only fills
  // the out parameter from one that also overwrites the job's stored token.
  job.token = &job;
  void* token = nullptr;
  ASSERT_TRUE(vui_mod_job_query_token(&job, fake.table(), &token));
  EXPECT_EQ(token, &marker);
  EXPECT_EQ(job.token, &job);  // the job's own token is left alone

  fake.set_throw("selection_token", FakeModsHook::THROW_OTHER);
  EXPECT_FALSE(vui_mod_job_query_token(&job, fake.table(), &token));
  EXPECT_STREQ(job.prep_error, "The mod preparation callback raised an exception.");
  EXPECT_TRUE(job.prep_failed);

  // Follows the throwing query on purpose: prep_failed is still set from it, and recording new
  // content has to clear it along with storing the path and the hook.
  ASSERT_TRUE(vui_mod_job_set_content(&job, fake.table(), "/roms/b.nes", &marker));
  EXPECT_FALSE(job.prep_failed);
  EXPECT_TRUE(job.content_set);
  EXPECT_EQ(job.content_path, "/roms/b.nes");
  EXPECT_EQ(job.hook, fake.table());
}

// --- PLAY ------------------------------------------------------------------------

TEST(ModsPlay, WithoutModsPlaysAtOnceAndStartsNoThread) {
  auto m = make_model(nullptr);
  std::snprintf(m->status_line, sizeof m->status_line, "old message");
  {
    // The inner scope ends the Loop before the checks further down, so they see the state after
    // vui_mod_loop_end has unregistered the job.
    Loop loop;
    EXPECT_EQ(vui_active_mod_job, &loop.job);
    vui_apply_mods_before_launch(m.get());
    EXPECT_EQ(m->action, VUI_ACTION_PLAY);
    EXPECT_STREQ(m->status_line, "");
    // Further passes must not start a thread either, since without a mods table there is nothing
    // to prepare or commit.
    for (int i = 0; i < 3; ++i) loop.pass(m.get());
    EXPECT_FALSE(loop.job.thread.joinable());
    EXPECT_FALSE(loop.job.busy || loop.job.start_pending);
  }
  EXPECT_EQ(vui_active_mod_job, nullptr);
  // Outside the loop PLAY goes through the synchronous commit.
  m->action = VUI_ACTION_NONE;
  vui_apply_mods_before_launch(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_PLAY);
}

TEST(ModsPlay, ForegroundCommitFailureShowsTheModsPage) {
  struct Case {
    const char* name;
    FakeModsHook::Throw how;
    const char* last_error;
    const char* status;
  } cases[] = {
      {"hook text", FakeModsHook::THROW_NONE, "Texture pack needs version 2", "Texture pack needs version 2"},
      {"empty text", FakeModsHook::THROW_NONE, "", "The mod operation failed."},
      {"throwing commit", FakeModsHook::THROW_OTHER, "", "The mod operation raised an exception."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModsHook fake;
    // background_prepare is not set in this test, so the commit runs inside the PLAY call on the
    // calling thread. Its failure shows up without a single pass, and the registered job is never
    // made busy.
    fake.set_result("commit", 0);
    fake.set_last_error(c.last_error);
    if (c.how) fake.set_throw("commit", c.how);
    auto m = make_model(fake.table());
    Loop loop;
    vui_apply_mods_before_launch(m.get());
    EXPECT_EQ(m->action, VUI_ACTION_NONE);
    EXPECT_EQ(m->page, VUI_PAGE_MODS);
    EXPECT_STREQ(m->status_line, c.status);
    EXPECT_EQ(fake.calls().front(), "commit /roms/game.nes");
    EXPECT_FALSE(loop.job.busy);
  }
}

TEST(ModsPlay, PrepareReadyPlaysWithoutAThread) {
  FakeModsHook fake;
  fake.hook.background_prepare = 1;
  // Ready means no commit is needed, so PLAY is set within the same call and the job is not armed.
  fake.set_result("prepare", 1);
  auto m = make_model(fake.table());
  Loop loop;
  vui_apply_mods_before_launch(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_PLAY);
  EXPECT_FALSE(loop.job.busy || loop.job.start_pending);
  EXPECT_EQ(fake.count_calls("commit"), 0);
  EXPECT_EQ(fake.count_calls("prepare"), 1);
}

TEST(ModsPlay, CommitOnTheWorkerThenPlay) {
  FakeModsHook fake;
  fake.hook.background_prepare = 1;
  fake.set_result("prepare", 0);
  // Held before anything can start the worker, so the second PLAY below is certain to meet a
  // commit that is still running.
  fake.hold_commit();
  auto m = make_model(fake.table());
  Loop loop;
  vui_apply_mods_before_launch(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_NONE);
  ASSERT_TRUE(loop.job.busy);
  loop.pass(m.get());  // starts the worker
  // Without this wait the worker might not have reached the commit yet, and the second PLAY would
  // test a different moment.
  fake.wait_commit_entered(1);
  // PLAY while the commit runs changes nothing.
  vui_apply_mods_before_launch(m.get());
  EXPECT_EQ(fake.count_calls("prepare"), 1);
  EXPECT_EQ(m->action, VUI_ACTION_NONE);
  // Released before until_idle, which would otherwise wait for a result that cannot arrive.
  fake.release_commit();
  loop.until_idle(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_PLAY);
  EXPECT_EQ(fake.count_calls("commit"), 1);
}

TEST(ModsPlay, CommitWithoutPrepareSlotsRunsOnTheWorker) {
  FakeModsHook fake;
  fake.hook.background_prepare = 1;
  // With no prepare slot there is no way to ask whether a commit is needed, so PLAY arms one
  // directly. Its failure is reported at collection, with the same page and status line as a
  // foreground failure.
  fake.null_slot("prepare");
  fake.set_result("commit", 0);
  fake.set_last_error("locked by another program");
  auto m = make_model(fake.table());
  Loop loop;
  vui_apply_mods_before_launch(m.get());
  ASSERT_TRUE(loop.job.busy);
  loop.until_idle(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_NONE);
  EXPECT_EQ(m->page, VUI_PAGE_MODS);
  EXPECT_STREQ(m->status_line, "locked by another program");
}

TEST(ModsPlay, BackgroundCommitDoesNotStartTheGame) {
  FakeModsHook fake;
  fake.hook.background_prepare = 1;
  fake.set_result("prepare", 0);
  // The token is compared by address, so a variable's address is enough to stand for one selection
  // and a second variable for another.
  int token = 0;
  fake.token = &token;
  auto m = make_model(fake.table());
  std::snprintf(m->status_line, sizeof m->status_line, "old message");
  Loop loop;
  loop.pass(m.get());  // background preparation arms and starts the commit
  // The worker may already be done here, but busy is cleared only by a collection, and that comes
  // with the next pass.
  ASSERT_TRUE(loop.job.busy);
  EXPECT_EQ(loop.job.launch_after, 0);
  loop.until_idle(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_NONE);
  EXPECT_STREQ(m->status_line, "");
  // Nothing changed since: later passes neither prepare nor commit again.
  fake.set_result("prepare", 1);
  // The token and the content are unchanged, so the counts below must stay at one from the first
  // pass.
  for (int i = 0; i < 20; ++i) loop.pass(m.get());
  EXPECT_EQ(fake.count_calls("prepare"), 1);
  EXPECT_EQ(fake.count_calls("commit"), 1);
  // A changed selection is prepared again.
  int other = 0;
  fake.token = &other;
  loop.pass(m.get());
  EXPECT_EQ(fake.count_calls("prepare"), 2);
}

TEST(ModsPlay, BackgroundPreparationWaitsForAQuietLauncher) {
  FakeModsHook fake;
  fake.hook.background_prepare = 1;
  // Each case changes one condition of an otherwise quiet launcher. The quiet run at the end shows
  // that the hook is asked when nothing is in the way, so the empty call lists above it mean
  // something.
  struct Case {
    const char* name;
    void (*set)(LauncherModel*, bool* ui_idle, bool* close);
  } cases[] = {
      {"no content", [](LauncherModel* m, bool*, bool*) { m->media.content_selected = 0; }},
      {"empty path", [](LauncherModel* m, bool*, bool*) { m->media.content_path[0] = 0; }},
      {"netplay page", [](LauncherModel* m, bool*, bool*) { m->page = VUI_PAGE_LOBBY_ROOM; }},
      {"sign-in page", [](LauncherModel* m, bool*, bool*) { m->page = VUI_PAGE_SIGN_IN; }},
      {"job running", [](LauncherModel* m, bool*, bool*) { m->media.job_running = 1; }},
      {"game running", [](LauncherModel* m, bool*, bool*) { m->game_running = 1; }},
      {"action set", [](LauncherModel* m, bool*, bool*) { m->action = VUI_ACTION_PLAY; }},
      {"item active", [](LauncherModel*, bool* idle, bool*) { *idle = false; }},
      {"close requested", [](LauncherModel*, bool*, bool* close) { *close = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear_calls();
    auto m = make_model(fake.table());
    bool idle = true, close = false;
    c.set(m.get(), &idle, &close);
    ModJob job;
    // Called directly with a fresh job, so no content or token remembered from another case can
    // explain the silence. An empty call list also rules out the token query, not just prepare.
    vui_mod_loop_background_prepare(m.get(), &job, close, idle);
    EXPECT_TRUE(fake.calls().empty());
  }
  // The same launcher, quiet: it asks.
  fake.clear_calls();
  auto m = make_model(fake.table());
  ModJob job;
  vui_mod_loop_background_prepare(m.get(), &job, false, true);
  EXPECT_EQ(fake.count_calls("selection_token"), 1);
  EXPECT_EQ(fake.count_calls("prepare"), 1);
}

TEST(ModsPlay, ThrowingTokenIsAskedOncePerContent) {
  FakeModsHook fake;
  fake.hook.background_prepare = 1;
  fake.set_throw("selection_token", FakeModsHook::THROW_STD, "selection store unreadable");
  auto m = make_model(fake.table());
  Loop loop;
  // Only the first pass may ask and report. The status line and page are reset right after it, so
  // a second report in the other 99 passes would show.
  for (int i = 0; i < 100; ++i) {
    loop.pass(m.get());
    if (i == 0) {
      EXPECT_STREQ(m->status_line, "selection store unreadable");
      EXPECT_EQ(m->page, VUI_PAGE_MODS);
      m->status_line[0] = 0;
      m->page = VUI_PAGE_DASHBOARD;
    }
  }
  EXPECT_EQ(fake.count_calls("selection_token"), 1);
  EXPECT_STREQ(m->status_line, "");  // shown once, never again
  EXPECT_EQ(fake.count_calls("prepare"), 0);
  // Other content is asked about again, once.
  std::snprintf(m->media.content_path, sizeof m->media.content_path, "/roms/other.nes");
  // The failure is remembered for the content it happened with, so a new path allows one more
  // query: two in total after ten passes.
  for (int i = 0; i < 10; ++i) loop.pass(m.get());
  EXPECT_EQ(fake.count_calls("selection_token"), 2);
}

TEST(ModsPlay, CloseDuringACommitClosesWithoutPlaying) {
  FakeModsHook fake;
  fake.hook.background_prepare = 1;
  fake.set_result("prepare", 0);
  fake.hold_commit();
  auto m = make_model(fake.table());
  Loop loop;
  vui_apply_mods_before_launch(m.get());
  loop.pass(m.get());
  fake.wait_commit_entered(1);
  loop.close_requested = true;
  // The commit is still held, so this pass can only note the close. The window has to stay until
  // the worker is done, which is why leaving is refused below.
  loop.pass(m.get());
  EXPECT_TRUE(loop.job.close_when_done);
  EXPECT_FALSE(vui_mod_loop_may_leave(m.get(), &loop.job, loop.close_requested));

  std::vector<std::string> texts;
  // Set before the observer is installed, and taken down after it is removed, so a text drawn in
  // between always has a live list to go to.
  g_texts = &texts;
  vui_set_ui_text_observer(record_text);
  {
    UiFrame frame;
    frame.draw([&] { vui_draw_mod_wait_window(&loop.job, &frame.theme); });
    // ImGui shows only the part before "##" but looks windows up by the full name, so the whole
    // string is needed here.
    ImGuiWindow* w = ImGui::FindWindowByName("Preparing game##launch_commit");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 420.0f);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoMove);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoSavedSettings);
  }
  vui_set_ui_text_observer(nullptr);
  g_texts = nullptr;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Closing when preparation finishes."), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Preparing your game..."), texts.end());

  fake.release_commit();
  loop.until_idle(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_NONE);  // the commit succeeded, yet no play
  EXPECT_TRUE(vui_mod_loop_may_leave(m.get(), &loop.job, loop.close_requested));
  // No game is running, so closing must not start another commit; the count below stays at the one
  // the worker ran.
  vui_mod_loop_resume_on_close(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_NONE);
  EXPECT_EQ(fake.count_calls("commit"), 1);
}

TEST(ModsPlay, WaitingWindowTextWithoutClose) {
  ModJob job;
  // Busy alone is enough to draw the window. close_when_done is left unset, so the normal text is
  // expected and the closing text must be absent.
  job.busy = 1;
  std::vector<std::string> texts;
  g_texts = &texts;
  vui_set_ui_text_observer(record_text);
  {
    UiFrame frame;
    frame.draw([&] { vui_draw_mod_wait_window(&job, &frame.theme); });
  }
  vui_set_ui_text_observer(nullptr);
  g_texts = nullptr;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Checking and preparing your selected content. Please wait."),
            texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Closing when preparation finishes."), texts.end());
}

TEST(ModsPlay, CloseWhileTheGameRunsResumesThroughTheCommit) {
  // A running game is resumed whether the commit succeeds or not, so a failure must not strand it:
  // both results end in PLAY after exactly one commit.
  for (int result : {1, 0}) {
    SCOPED_TRACE(result);
    FakeModsHook fake;
    fake.set_result("commit", result);
    auto m = make_model(fake.table());
    m->game_running = 1;
    vui_mod_loop_resume_on_close(m.get());
    EXPECT_EQ(m->action, VUI_ACTION_PLAY);
    EXPECT_EQ(fake.count_calls("commit"), 1);
  }
  // A game that is not running is not committed for on a close.
  FakeModsHook fake;
  auto m = make_model(fake.table());
  vui_mod_loop_resume_on_close(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_NONE);
  EXPECT_EQ(fake.count_calls("commit"), 0);
}

TEST(ModsPlay, PrelaunchCommitAndModError) {
  FakeModsHook fake;
  fake.set_result("commit", 0);
  fake.set_last_error("conflicting packages");
  auto m = make_model(fake.table());
  EXPECT_FALSE(vui_prelaunch_commit(m.get()));
  EXPECT_STREQ(m->status_line, "conflicting packages");
  // Now the hook has no text at all, and the fixed sentence has to replace "conflicting packages"
  // in the status line.
  fake.null_error = true;
  vui_show_mod_error(m.get());
  EXPECT_STREQ(m->status_line, "The mod operation failed.");
  fake.set_result("commit", 1);
  EXPECT_TRUE(vui_prelaunch_commit(m.get()));
  // A null model has nothing to commit and counts as success, so the launch is not blocked.
  EXPECT_TRUE(vui_prelaunch_commit(nullptr));
}

TEST(ModsPlay, ModelTakesTheDescriptorsTable) {
  FakeModsHook fake;
  // The cast gives both list elements the same pointer type, which the braced list needs. The null
  // round checks that init stores a missing table as null.
  for (const ModsHook* table : {fake.table(), static_cast<const ModsHook*>(nullptr)}) {
    ConsoleDescriptor d{};
    d.mods = table;
    LauncherSettings s{};
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    vui_model_init(m.get(), &s, &d, nullptr);
    EXPECT_EQ(m->mods, table);
  }
}

TEST(ModsPlay, PlayButtonRunsTheModsStepAfterThePatchStep) {
  FakeModsHook fake;
  fake.set_result("commit", 0);
  fake.set_last_error("Pack needs the base game");
  auto m = make_model(fake.table());
  Loop loop;
  // The failed commit leaves the action unset and moves to the mods page, where the second press
  // below has to work as well and clear the old message.
  vui_play_pressed(m.get());
  EXPECT_EQ(fake.count_calls("commit"), 1);
  EXPECT_EQ(m->action, VUI_ACTION_NONE);
  EXPECT_EQ(m->page, VUI_PAGE_MODS);
  EXPECT_STREQ(m->status_line, "Pack needs the base game");
  fake.set_result("commit", 1);
  vui_play_pressed(m.get());
  EXPECT_EQ(m->action, VUI_ACTION_PLAY);
  EXPECT_STREQ(m->status_line, "");
}

}  // namespace mods_job_test

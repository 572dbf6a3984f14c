// The mod commit job, PLAY's mods step and the loop's duties around them.
#include "mods_job.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "logic_calls.h"
#include "model.h"
#include "mods_catalogue.h"

// Runs a hook's commit at once on the calling thread or on the worker of one ModJob, and turns the
// outcome into a launcher action, a status line or the mods page. A worker commit goes through
// begin, thread start, the worker's publication of done, and collect, which joins and clears busy.
// PLAY and the background preparation share the steps before it: query the token, remember the
// content, call prepare, and begin a commit only when prepare answers 0. This pointer tells PLAY
// whether a loop's job exists to take the commit.
ModJob* vui_active_mod_job = nullptr;

namespace {

const char kFailed[] = "The mod operation failed.";
const char kRaised[] = "The mod operation raised an exception.";
const char kPrepRaised[] = "The mod preparation callback raised an exception.";

template <size_t N>
void put(char (&dst)[N], const char* text) {
  vui_copy_text(dst, N, text ? text : "");
}

const char* what_or(const std::exception& e, const char* fallback) {
  const char* w = e.what();
  return (w && *w) ? w : fallback;
}

const char* content_path(LauncherModel* m) {
  const char* p = vui_logic_effective_content_path(m);
  return p ? p : "";
}

void set_status(LauncherModel* m, const char* text) { vui_copy_text(m->status_line, sizeof m->status_line, text); }

// Status line from the job's texts, then the mods page: the player sees why.
void show_job_failure(LauncherModel* m, const ModJob* job) {
  // A text in prep_error wins over error, so prep_error has to be emptied before a new attempt or
  // an old reason would be shown.
  set_status(m, job->prep_error[0] ? job->prep_error : job->error);
  vui_set_page(m, VUI_PAGE_MODS);
}

// A commit called on the UI thread: 1 done, 0 failed with *text set.
int commit_now(const ModsHook* h, const char* path, std::string* text) {
  try {
    if (h->commit(h->user, path)) return 1;
    *text = vui_mod_error_or_default(h);
  } catch (const std::exception& e) {
    *text = what_or(e, kFailed);
  } catch (...) {
    *text = kRaised;
  }
  return 0;
}

}  // namespace

bool vui_mod_job_begin(ModJob* job, ModJobOp op, ModJobErrorFn error_fn, void* user, const char* path) {
  // While busy the worker may be reading path and op, so they must not be replaced. The null op
  // test also refuses a hook without a commit slot.
  if (!job || job->busy || !op) return false;
  try {
    // Copied before any other field changes: if the allocation throws, the job stays idle.
    job->path = path ? path : "";
  } catch (const std::exception& e) {
    put(job->error, what_or(e, kFailed));
    return false;
  }
  job->op = op;
  job->error_fn = error_fn;
  job->user = user;
  job->error[0] = 0;
  job->success = 0;
  // Relaxed is enough because no worker exists yet; starting the thread later orders these writes
  // before its reads.
  job->done.store(0, std::memory_order_relaxed);
  job->busy = 1;
  // Only marks the job; the thread itself starts later, in vui_start_mod_job_thread.
  job->start_pending = 1;
  return true;
}

void vui_mod_job_thread(ModJob* job) {
  uint8_t ok = 0;
  // An exception leaving a thread's function would end the process, so each one becomes a failed
  // result with a text.
  try {
    ok = job->op(job->user, job->path.c_str()) != 0;
    if (!ok) {
      // Fetched on the worker, right after the failed op and inside the try, so a throwing
      // error_fn is also reported as a failure.
      const char* t = job->error_fn ? job->error_fn(job->user) : nullptr;
      put(job->error, (t && *t) ? t : kFailed);
    }
  } catch (const std::exception& e) {
    ok = 0;
    put(job->error, what_or(e, kFailed));
  } catch (...) {
    ok = 0;
    put(job->error, kRaised);
  }
  job->success = ok;
  job->done.store(1, std::memory_order_release);
}

void vui_start_mod_job_thread(ModJob* job) {
  if (!job || !job->start_pending) return;
  job->start_pending = 0;
  // begin refuses while busy and busy clears only after the join, so no
  // worker can be attached here; joining keeps that true even if it were.
  if (job->thread.joinable()) job->thread.join();
  // If no thread can be created, the failure is published as a worker would do it; otherwise done
  // would stay 0 and collect would never clear busy.
  try {
    job->thread = std::thread(vui_mod_job_thread, job);
  } catch (const std::exception& e) {
    put(job->error, what_or(e, kFailed));
    job->success = 0;
    job->done.store(1, std::memory_order_release);
  }
}

bool vui_mod_job_finished(const ModJob* job) { return job && job->done.load(std::memory_order_acquire) != 0; }

bool vui_mod_job_query_token(ModJob* job, const ModsHook* hook, void** token) {
  if (!job || !token) return false;
  *token = nullptr;
  if (!hook || !hook->selection_token) {
    put(job->prep_error, kFailed);
    job->prep_failed = 1;
    return false;
  }
  // Success is told by the return value, not by the token: a null token from the slot is accepted.
  try {
    *token = hook->selection_token(hook->user);
    return true;
  } catch (const std::exception& e) {
    put(job->prep_error, what_or(e, kFailed));
  } catch (...) {
    put(job->prep_error, kPrepRaised);
  }
  job->prep_failed = 1;
  return false;
}

bool vui_mod_job_set_content(ModJob* job, const ModsHook* hook, const char* path, void* token) {
  if (!job) return false;
  try {
    job->content_path = path ? path : "";
  } catch (const std::exception& e) {
    put(job->prep_error, what_or(e, kFailed));
    return false;
  }
  job->hook = hook;
  job->token = token;
  job->content_set = 1;
  // New content starts without a failure mark, so a caller that wants the mark must set it after
  // this call.
  job->prep_failed = 0;
  return true;
}

int vui_mod_job_prepare(ModJob* job, const ModsHook* hook, const char* path, int launch_after) {
  if (!job) return VUI_MOD_PREP_FAILED;
  job->prep_error[0] = 0;
  if (!hook || !hook->prepare) {
    put(job->prep_error, kFailed);
    return VUI_MOD_PREP_FAILED;
  }
  const char* p = path ? path : "";
  int r;
  try {
    r = hook->prepare(hook->user, p);
  } catch (const std::exception& e) {
    put(job->prep_error, what_or(e, kFailed));
    job->prep_failed = 1;
    return VUI_MOD_PREP_FAILED;
  } catch (...) {
    put(job->prep_error, kPrepRaised);
    job->prep_failed = 1;
    return VUI_MOD_PREP_FAILED;
  }
  // Answer 1 means no commit is needed, 0 starts one, and anything else is a failure explained by
  // the hook's last error.
  if (r == 1) return VUI_MOD_PREP_READY;
  if (r == 0) {
    job->launch_after = launch_after ? 1 : 0;
    return vui_mod_job_begin(job, hook->commit, hook->last_error, hook->user, p) ? VUI_MOD_PREP_STARTED
                                                                                 : VUI_MOD_PREP_FAILED;
  }
  put(job->prep_error, vui_mod_error_or_default(hook).c_str());
  return VUI_MOD_PREP_FAILED;
}

void vui_show_mod_error(LauncherModel* m) {
  if (!m) return;
  set_status(m, vui_mod_error_or_default(m->mods).c_str());
}

bool vui_prelaunch_commit(LauncherModel* m) {
  if (!m) return true;
  const ModsHook* h = m->mods;
  // A hook without a commit slot has nothing to commit and does not hold up the launch.
  if (h && h->commit) {
    std::string text;
    if (!commit_now(h, content_path(m), &text)) {
      set_status(m, text.c_str());
      return false;
    }
  }
  if (m->bios_used && (m->bios_check || m->bios_check_simple)) {
    vui_logic_verify_bios(m);
    if (!m->media.bios_usable) {
      set_status(m, m->media.bios_message);
      return false;
    }
  }
  return true;
}

void vui_apply_mods_before_launch(LauncherModel* m) {
  if (!m) return;
  ModJob* job = vui_active_mod_job;
  if (!job) {
    if (vui_prelaunch_commit(m)) m->action = VUI_ACTION_PLAY;
    return;
  }
  const std::string path = content_path(m);
  if (job->busy) return;
  // PLAY retries even what the background preparation has given up on for this content.
  job->prep_failed = 0;
  job->prep_error[0] = 0;
  const ModsHook* h = m->mods;
  if (!h || !h->commit) {
    m->status_line[0] = 0;
    m->action = VUI_ACTION_PLAY;
    return;
  }
  // With a game running, or a hook without background_prepare, the commit blocks the UI thread and
  // the action is set right here.
  if (m->game_running || !h->background_prepare) {
    std::string text;
    if (commit_now(h, path.c_str(), &text)) {
      m->status_line[0] = 0;
      m->action = VUI_ACTION_PLAY;
      return;
    }
    put(job->prep_error, text.c_str());
    show_job_failure(m, job);
    return;
  }
  // Remembering content and token here also lets the background preparation see that this
  // selection has been handled.
  if (h->prepare && h->selection_token) {
    void* token = nullptr;
    if (!vui_mod_job_query_token(job, h, &token) || !vui_mod_job_set_content(job, h, path.c_str(), token)) {
      show_job_failure(m, job);
      return;
    }
    switch (vui_mod_job_prepare(job, h, path.c_str(), 1)) {
      case VUI_MOD_PREP_READY:
        m->status_line[0] = 0;
        m->action = VUI_ACTION_PLAY;
        return;
      case VUI_MOD_PREP_STARTED:
        return;  // the loop plays when the commit succeeds
      default:
        show_job_failure(m, job);
        return;
    }
  }
  // Without prepare or a token there is no way to ask whether a commit is needed, so it always
  // runs.
  job->launch_after = 1;
  if (vui_mod_job_begin(job, h->commit, h->last_error, h->user, path.c_str())) return;
  show_job_failure(m, job);
}

// --- loop duties -------------------------------------------------------------

void vui_mod_loop_begin(ModJob* job) { vui_active_mod_job = job; }

void vui_mod_loop_note_close(ModJob* job, bool close_requested) {
  if (job && close_requested && job->busy) job->close_when_done = 1;
}

void vui_mod_loop_collect(LauncherModel* m, ModJob* job, bool* close_requested) {
  if (!m || !job || !job->busy || !vui_mod_job_finished(job)) return;
  // The join comes before busy is cleared, since begin may reuse the job's fields as soon as busy
  // is 0.
  if (job->thread.joinable()) job->thread.join();
  job->busy = 0;
  if (job->close_when_done || (close_requested && *close_requested)) {
    // Closing wins over what the commit asked for: the launcher closes as
    // if the window had been closed, whatever the commit answered.
    if (close_requested) *close_requested = true;
    return;
  }
  if (job->success) {
    m->status_line[0] = 0;
    // A commit begun by the background preparation has launch_after 0 and merely clears the status
    // line.
    if (job->launch_after) m->action = VUI_ACTION_PLAY;
  } else {
    set_status(m, job->error);
    vui_set_page(m, VUI_PAGE_MODS);
  }
}

void vui_mod_loop_background_prepare(LauncherModel* m, ModJob* job, bool close_requested, bool ui_idle) {
  if (!m || !job || job->busy) return;
  if (m->action != VUI_ACTION_NONE || close_requested) return;
  if (!m->media.content_selected || m->job_running || m->media.job_running) return;
  const int page = m->page;
  if (page == VUI_PAGE_LOBBY_LIST || page == VUI_PAGE_LOBBY_ROOM || page == VUI_PAGE_NETPLAY_LANDING ||
      page == VUI_PAGE_SIGN_IN)
    return;
  if (!ui_idle || m->game_running) return;
  const ModsHook* h = m->mods;
  if (!h || !h->background_prepare || !h->commit || !h->prepare || !h->selection_token) return;
  const std::string path = content_path(m);
  if (path.empty()) return;

  // A different hook table or path makes this false, which lifts an earlier failure mark.
  const bool same_content = job->content_set && job->hook == h && job->content_path == path;
  // A failing token query is not asked again every frame for the same content.
  if (job->prep_failed && same_content) return;
  void* token = nullptr;
  if (!vui_mod_job_query_token(job, h, &token)) {
    vui_mod_job_set_content(job, h, path.c_str(), nullptr);
    // Set after set_content, which clears it. If the query fails for "a.bin", the next frame
    // returns at the check above; choosing "b.bin" asks again.
    job->prep_failed = 1;
    show_job_failure(m, job);
    return;
  }
  // An unchanged token means this selection was already prepared. It also keeps a prepare that
  // answered with an error from being repeated until the token changes.
  if (same_content && job->token == token) return;
  if (!vui_mod_job_set_content(job, h, path.c_str(), token)) {
    show_job_failure(m, job);
    return;
  }
  switch (vui_mod_job_prepare(job, h, path.c_str(), 0)) {
    case VUI_MOD_PREP_READY:
      m->status_line[0] = 0;
      break;
    case VUI_MOD_PREP_STARTED:
      break;
    default:
      show_job_failure(m, job);
      break;
  }
}

void vui_mod_loop_start_thread(ModJob* job, bool close_requested) {
  if (!job || !job->start_pending) return;
  // A close arriving before the thread starts does not cancel the commit; it runs, and collect
  // then closes.
  if (close_requested) job->close_when_done = 1;
  vui_start_mod_job_thread(job);
}

bool vui_mod_loop_may_leave(const LauncherModel* m, const ModJob* job, bool close_requested) {
  // Busy outranks even a close request, so the loop stays until collect has joined the worker.
  if (job && job->busy) return false;
  return close_requested || (m && m->action != VUI_ACTION_NONE);
}

void vui_mod_loop_resume_on_close(LauncherModel* m) {
  if (!m || m->action != VUI_ACTION_NONE || !m->game_running) return;
  // The answer is ignored: the game resumes even when the commit or the BIOS check fails.
  vui_prelaunch_commit(m);
  m->action = VUI_ACTION_PLAY;
}

void vui_mod_loop_end(ModJob* job) {
  // The pointer goes first: nothing may find the job while it is joined.
  vui_active_mod_job = nullptr;
  // Waits for a running commit to return; destroying a std::thread that is still joinable would
  // end the process.
  if (job && job->thread.joinable()) job->thread.join();
}

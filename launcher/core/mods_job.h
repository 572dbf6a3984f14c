// Committing the mod selection before the game starts: the one ModJob that
// runs a hook's commit on a worker thread while the launcher shows a waiting
// window, PLAY's mods step, the preparation the loop runs in the background
// and the loop's duties around the job.
//
// Threads: only `op` runs on the worker. The worker writes `success` and
// `error`, then publishes `done` (release); the UI thread reads them only
// after it has seen `done` (acquire) and joins the worker before it clears
// `busy`. Every other hook call happens on the UI thread and never while
// `busy` is set.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "exec/mods_hook.h"

struct LauncherModel;
struct LauncherTheme;

using ModJobOp = int (*)(void* user, const char* path);
using ModJobErrorFn = const char* (*)(void* user);

struct ModJob {
  std::thread thread;              // not joinable when no worker is attached
  std::atomic<uint8_t> done{0};    // set last by the worker
  uint8_t busy = 0;                // cleared only by the loop after the join
  uint8_t start_pending = 0;
  uint8_t success = 0;
  ModJobOp op = nullptr;
  ModJobErrorFn error_fn = nullptr;
  void* user = nullptr;
  std::string path;
  char error[1024] = {};
  const ModsHook* hook = nullptr;  // the table the remembered content belongs to
  std::string content_path;
  void* token = nullptr;
  uint8_t content_set = 0;
  uint8_t launch_after = 0;  // 1: play when the commit succeeds (PLAY)
  uint8_t prep_failed = 0;   // the last token query failed for this content
  char prep_error[1024] = {};
  uint8_t close_when_done = 0;
};

// The loop's job while the loop runs, null otherwise.
extern ModJob* vui_active_mod_job;

bool vui_mod_job_begin(ModJob* job, ModJobOp op, ModJobErrorFn error_fn, void* user, const char* path);
void vui_start_mod_job_thread(ModJob* job);
// The worker's body; public so a test can run it on its own thread.
void vui_mod_job_thread(ModJob* job);
bool vui_mod_job_query_token(ModJob* job, const ModsHook* hook, void** token);
bool vui_mod_job_set_content(ModJob* job, const ModsHook* hook, const char* path, void* token);
enum { VUI_MOD_PREP_READY = 1, VUI_MOD_PREP_STARTED = 2, VUI_MOD_PREP_FAILED = 3 };
int vui_mod_job_prepare(ModJob* job, const ModsHook* hook, const char* path, int launch_after);
// True once the worker has published its result.
bool vui_mod_job_finished(const ModJob* job);

// PLAY's step after the ROM patch: sets action 1 or leaves a message.
void vui_apply_mods_before_launch(LauncherModel* m);
// Commit at once and check the BIOS again; false with the status line set.
bool vui_prelaunch_commit(LauncherModel* m);
// The hook's last error, else "The mod operation failed.", in the status line.
void vui_show_mod_error(LauncherModel* m);

// --- The back-end loop's duties, in the order it calls them ---------------
// Registers the loop's job (vui_active_mod_job).
void vui_mod_loop_begin(ModJob* job);
// A close request (window, host event, frame limit, script quit) while the
// job is busy becomes close_when_done. Call whenever close_requested is set.
void vui_mod_loop_note_close(ModJob* job, bool close_requested);
// Completion, before events: joins a finished worker and applies its
// result. May set *close_requested.
void vui_mod_loop_collect(LauncherModel* m, ModJob* job, bool* close_requested);
// After rendering: the background preparation, then the thread start.
// `ui_idle`: no UI item is active and no popup is open.
void vui_mod_loop_background_prepare(LauncherModel* m, ModJob* job, bool close_requested, bool ui_idle);
void vui_mod_loop_start_thread(ModJob* job, bool close_requested);
// The loop may end: an action or a close, and no commit running.
bool vui_mod_loop_may_leave(const LauncherModel* m, const ModJob* job, bool close_requested);
// After the loop, when it was closed without an action: a running game
// resumes through the pre-launch commit (action 1 whatever it answers).
void vui_mod_loop_resume_on_close(LauncherModel* m);
// Clears vui_active_mod_job, then joins a worker still attached.
void vui_mod_loop_end(ModJob* job);

// The waiting window drawn instead of the launcher frame while busy.
void vui_draw_mod_wait_window(const ModJob* job, const LauncherTheme* t);

// The launcher's single background job (disc preparation, rebuild,
// toolchain, FMV passes, BIOS preparation), the setup flow that picks it,
// the toolchain step and the BIOS switch flow. Every function takes the
// model first and does nothing (or returns false or null) without it.
#pragma once
#include <cstdint>

#include "descriptor.h"

struct LauncherModel;

enum LauncherJobKind : int32_t {
    VUI_JOB_PREPARE_DISC = 0, VUI_JOB_REBUILD = 1, VUI_JOB_TOOLCHAIN = 2,
    VUI_JOB_FMV_OPTIMIZE = 3, VUI_JOB_FMV_TIMING = 4, VUI_JOB_BIOS_PREPARE = 5,
};

typedef int (*VuiJobFileFn)(const char*, char*, int, char*, int, VuiJobProgressFn, LauncherJob*);

// One process-wide record. The UI thread fills it before the worker starts
// and reads the results only after it has seen `done` under the job lock.
// The worker calls the callbacks copied here, never the model: a model may
// be gone while its job finishes.
struct LauncherJob {
    LauncherModel* model;  // who started it; compared by the poller, never read by the worker
    char input_path[512];
    char result_path[512];
    char error[256];
    char progress_text[256];
    char toolchain_zip[512];
    float progress;
    int32_t kind;
    int32_t toolchain_mode;
    int32_t success;
    int32_t done;
    int32_t progress_updated;
    int (*prepare_disc)(const char*, char*, int, char*, int);
    VuiJobFileFn file_fn;  // kinds 0 (with progress), 1, 3, 4
    int (*bios_prepare)(const char*, char*, int, VuiJobProgressFn, LauncherJob*);
    int (*toolchain_ensure)(int, const char*, char*, int, VuiJobProgressFn, LauncherJob*);
};

// Worker side.
bool vui_start_job_thread(LauncherModel* m);
void vui_run_job(LauncherJob* job);
void vui_report_job_progress(LauncherJob* job, float fraction, const char* text);
void vui_poll_job(LauncherModel* m);
// Waits for a running worker to end and joins it. Called before the model
// that started it goes away, so the process never ends mid-job.
void vui_job_wait(LauncherModel* m);

// Starters.
void vui_start_setup_job(LauncherModel* m);
void vui_start_rebuild_job(LauncherModel* m);
void vui_disc_prepare_start(LauncherModel* m, const char* path);
void vui_start_fmv_optimize_job(LauncherModel* m);
void vui_start_fmv_timing_job(LauncherModel* m);
void vui_toolchain_start_install(LauncherModel* m);
void vui_toolchain_keep_current(LauncherModel* m);
void vui_start_bios_rebuild(LauncherModel* m);
bool vui_toolchain_ready(const LauncherModel* m);

// FMV confirmations.
void vui_ask_fmv_optimize(LauncherModel* m);
void vui_cancel_fmv_optimize(LauncherModel* m);
void vui_cancel_fmv_timing(LauncherModel* m);

// BIOS flow.
bool vui_bios_missing(const LauncherModel* m);
bool vui_play_needs_bios_prompt(const LauncherModel* m);
void vui_open_bios_not_ready_dialog(LauncherModel* m);
void vui_close_bios_not_ready_dialog(LauncherModel* m);
void vui_bios_not_ready_prepare(LauncherModel* m);
void vui_bios_not_ready_use_builtin(LauncherModel* m);
void vui_accept_bios_switch(LauncherModel* m);
void vui_cancel_bios_switch(LauncherModel* m);
void vui_revert_bios_switch(LauncherModel* m);
bool vui_can_prepare_bios(const LauncherModel* m);
bool vui_bios_needs_rebuild(const LauncherModel* m);
const char* vui_bios_rebuild_blocked_reason(const LauncherModel* m);
bool vui_setup_is_confirm_only(const LauncherModel* m);
const char* vui_prepare_bios_label(const LauncherModel* m);
const char* vui_prepare_this_bios_label(const LauncherModel* m);
const char* vui_prepare_bios_note(const LauncherModel* m);

// The descriptor when it switches the setup jobs on, else null.
const ConsoleDescriptor* vui_setup_desc(const LauncherModel* m);
// Construction's setup steps: whether the wizard opens and at which step.
void vui_setup_model_init(LauncherModel* m);
// Sets the wizard's open flag in both places that read it.
void vui_set_setup_open(LauncherModel* m, bool open, int step);

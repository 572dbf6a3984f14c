// Background jobs: one worker thread at a time, progress and results handed
// over under one lock, and the flows around them (setup, toolchain, BIOS
// switch, FMV confirmations).
#include "jobs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "launcher/core/media_ops.h"
#include "launcher/core/discs_set.h"
#include "launcher/core/paths_files.h"
#include "model.h"

namespace {

LauncherJob g_job;
// Both are constructed before main runs, so neither side ever creates them
// lazily from two threads at once.
std::mutex g_job_lock;
std::thread g_worker;

const char* text_or(const char* s, const char* fallback) { return (s && *s) ? s : fallback; }

// The kind's texts: descriptor text when given, else the default.
struct KindTexts {
    const char* start;
    const char* success;
    const char* failure;
    const char* refusal;
};

KindTexts kind_texts(const LauncherModel* m, int kind) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    auto t = [&](const char* ConsoleDescriptor::*field, const char* fallback) {
        return d ? text_or(d->*field, fallback) : fallback;
    };
    switch (kind) {
        case VUI_JOB_PREPARE_DISC:
            return {t(&ConsoleDescriptor::disc_prepare_text, "Preparing disc image…"),
                    t(&ConsoleDescriptor::disc_ready_text, "Disc ready."), "Disc prepare failed.",
                    "No prepare callback."};
        case VUI_JOB_REBUILD:
            return {t(&ConsoleDescriptor::build_progress_text, "Building game…"),
                    t(&ConsoleDescriptor::build_done_text, "Build complete."), "Rebuild failed.",
                    "No rebuild callback."};
        case VUI_JOB_TOOLCHAIN:
            return {"", "Build tools ready — continue with BIOS and disc.", "Toolchain install failed.",
                    "No toolchain ensure callback."};
        case VUI_JOB_FMV_OPTIMIZE:
            return {t(&ConsoleDescriptor::fmv_optimize_text, "Optimizing FMV (instrument → train → rebuild)…"),
                    t(&ConsoleDescriptor::fmv_optimize_done_text, "FMV optimize complete."), "FMV optimize failed.",
                    "No PGO optimize callback."};
        case VUI_JOB_FMV_TIMING:
            return {t(&ConsoleDescriptor::fmv_timing_text, "Regenerating sources and rebuilding…"),
                    t(&ConsoleDescriptor::fmv_timing_done_text, "FMV timing applied."), "FMV timing apply failed.",
                    "No FMV timing optimize callback."};
        default:
            return {t(&ConsoleDescriptor::bios_compiling_text, "Compiling your BIOS for this build…"),
                    t(&ConsoleDescriptor::bios_ready_text, "BIOS ready."), "BIOS prepare failed.",
                    "No BIOS prepare callback."};
    }
}

bool running(const LauncherModel* m) { return m->media.job_running != 0; }

void set_running(LauncherModel* m, bool on) {
    m->media.job_running = on;
    m->job_running = on;
}

void set_build_done(LauncherModel* m) {
    m->media.build_done = 1;
    m->build_done = 1;
}

void clear_bios_mark(LauncherModel* m) {
    MediaModel& md = m->media;
    md.bios_switch_marked = 0;
    md.bios_previous_path[0] = 0;
    md.bios_pending_path[0] = 0;
}

void reopen_wizard_after_failure(LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    if (m->job_from_wizard || (d && d->build_required)) vui_set_setup_open(m, true, 1);
    m->job_from_wizard = 0;
}

// The previous worker has set `done` and is at most returning: join it
// before its record is reused.
void join_previous() {
    if (g_worker.joinable()) g_worker.join();
}

bool start_job(LauncherModel* m, int kind, const char* input, const char* title) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    join_previous();
    std::memset(&g_job, 0, sizeof g_job);
    g_job.model = m;
    g_job.kind = kind;
    g_job.progress = -1.0f;
    vui_copy_text(g_job.input_path, sizeof g_job.input_path, input);
    if (d) {
        g_job.prepare_disc = d->prepare_disc;
        switch (kind) {
            case VUI_JOB_PREPARE_DISC: g_job.file_fn = d->prepare_disc_progress; break;
            case VUI_JOB_REBUILD: g_job.file_fn = d->rebuild; break;
            case VUI_JOB_FMV_OPTIMIZE: g_job.file_fn = d->fmv_optimize; break;
            case VUI_JOB_FMV_TIMING: g_job.file_fn = d->fmv_timing; break;
            default: break;
        }
        g_job.bios_prepare = d->bios_prepare;
        g_job.toolchain_ensure = d->toolchain_required ? d->toolchain_ensure : nullptr;
    }
    if (kind == VUI_JOB_TOOLCHAIN) {
        g_job.toolchain_mode = m->toolchain_auto_download ? ((m->toolchain_update_available &&
                                                              !m->toolchain_keep_current) ? 2 : 1)
                                                          : 0;
        vui_copy_text(g_job.toolchain_zip, sizeof g_job.toolchain_zip, m->toolchain_zip_path);
    }
    set_running(m, true);
    m->job_kind = kind;
    m->job_spinner = 0.0f;
    m->job_progress = -1.0f;
    m->media.error_text[0] = 0;
    if (kind != VUI_JOB_TOOLCHAIN)
        vui_copy_text(m->media.status_text, sizeof m->media.status_text, kind_texts(m, kind).start);
    if (title) vui_copy_text(m->job_title, sizeof m->job_title, title);
    return vui_start_job_thread(m);
}

void persist(LauncherModel* m) { vui_persist_media_choice(&m->media); }

}  // namespace

const ConsoleDescriptor* vui_setup_desc(const LauncherModel* m) {
    return (m && m->setup_jobs && m->desc) ? m->desc : nullptr;
}

void vui_set_setup_open(LauncherModel* m, bool open, int step) {
    if (!m) return;
    m->setup_open = open;
    m->media.setup_open = open;
    if (step >= 0) m->setup_wizard_step = step;
}

bool vui_start_job_thread(LauncherModel* m) {
    if (!m) return false;
    try {
        g_worker = std::thread(vui_run_job, &g_job);
    } catch (const std::system_error&) {
        set_running(m, false);
        vui_copy_text(m->media.error_text, sizeof m->media.error_text, "Failed to start prepare thread.");
        m->media.status_text[0] = 0;
        return false;
    }
    return true;
}

void vui_run_job(LauncherJob* job) {
    if (!job) return;
    // The UI thread wrote the record before the thread was created and does
    // not touch it again until `done`; only progress goes through the lock.
    job->success = 0;
    job->result_path[0] = 0;
    job->error[0] = 0;
    const char* refusal = nullptr;
    int ok = 0;
    char* res = job->result_path;
    char* err = job->error;
    switch (job->kind) {
        case VUI_JOB_PREPARE_DISC:
            if (job->file_fn) ok = job->file_fn(job->input_path, res, 512, err, 256, vui_report_job_progress, job);
            else if (job->prepare_disc) ok = job->prepare_disc(job->input_path, res, 512, err, 256);
            else refusal = "No prepare callback.";
            break;
        case VUI_JOB_REBUILD:
        case VUI_JOB_FMV_OPTIMIZE:
        case VUI_JOB_FMV_TIMING:
            if (job->file_fn) ok = job->file_fn(job->input_path, res, 512, err, 256, vui_report_job_progress, job);
            else refusal = job->kind == VUI_JOB_REBUILD ? "No rebuild callback."
                           : job->kind == VUI_JOB_FMV_OPTIMIZE ? "No PGO optimize callback."
                                                               : "No FMV timing optimize callback.";
            break;
        case VUI_JOB_TOOLCHAIN:
            if (job->toolchain_ensure)
                ok = job->toolchain_ensure(job->toolchain_mode, job->toolchain_zip[0] ? job->toolchain_zip : nullptr,
                                           err, 256, vui_report_job_progress, job);
            else refusal = "No toolchain ensure callback.";
            break;
        default:
            if (job->bios_prepare) ok = job->bios_prepare(job->input_path, err, 256, vui_report_job_progress, job);
            else refusal = "No BIOS prepare callback.";
            break;
    }
    job->result_path[sizeof job->result_path - 1] = 0;  // the game's texts are not trusted to end
    job->error[sizeof job->error - 1] = 0;
    if (refusal) vui_copy_text(job->error, sizeof job->error, refusal);
    job->success = ok != 0;
    if (job->success && (job->kind == VUI_JOB_TOOLCHAIN || job->kind == VUI_JOB_BIOS_PREPARE))
        vui_copy_text(job->result_path, sizeof job->result_path, "ok");
    std::lock_guard<std::mutex> lock(g_job_lock);
    job->done = 1;
}

void vui_report_job_progress(LauncherJob* job, float fraction, const char* text) {
    if (!job) return;
    std::lock_guard<std::mutex> lock(g_job_lock);
    job->progress = fraction;
    if (text && *text) vui_copy_text(job->progress_text, sizeof job->progress_text, text);
    job->progress_updated = 1;
}

void vui_job_wait(LauncherModel* m) {
    (void)m;
    join_previous();
}

void vui_poll_job(LauncherModel* m) {
    if (!m || !running(m)) return;
    MediaModel& md = m->media;
    m->job_spinner += 0.02f;
    if (m->job_spinner > 1.0f) m->job_spinner = 0.0f;
    bool done = false;
    int success = 0, kind = 0;
    char result[512] = {0}, error[256] = {0};
    {
        std::lock_guard<std::mutex> lock(g_job_lock);
        if (g_job.model == m && g_job.progress_updated) {
            if (g_job.progress >= 0.0f) m->job_progress = g_job.progress;
            if (g_job.progress_text[0]) vui_copy_text(md.status_text, sizeof md.status_text, g_job.progress_text);
            g_job.progress_updated = 0;
        }
        if (g_job.model == m && g_job.done) {
            done = true;
            success = g_job.success;
            kind = g_job.kind;
            vui_copy_text(result, sizeof result, g_job.result_path);
            vui_copy_text(error, sizeof error, g_job.error);
            g_job.model = nullptr;
        }
    }
    if (!done) return;
    join_previous();
    set_running(m, false);
    m->job_progress = -1.0f;
    const ConsoleDescriptor* d = vui_setup_desc(m);
    KindTexts texts = kind_texts(m, kind);

    if (kind == VUI_JOB_TOOLCHAIN) {
        m->job_title[0] = 0;
        if (success) {
            m->toolchain_found = 1;
            m->toolchain_update_available = 0;
            m->toolchain_keep_current = 0;
            m->setup_wizard_step = 1;
            md.error_text[0] = 0;
            vui_copy_text(md.status_text, sizeof md.status_text, texts.success);
        } else {
            md.status_text[0] = 0;
            vui_copy_text(md.error_text, sizeof md.error_text, text_or(error, texts.failure));
        }
        return;
    }
    if (kind == VUI_JOB_BIOS_PREPARE) {
        m->job_title[0] = 0;
        if (success) {
            if (md.bios_switch_marked) {
                clear_bios_mark(m);
                persist(m);
            }
            vui_verify_bios(&md);
            md.error_text[0] = 0;
            vui_copy_text(md.status_text, sizeof md.status_text, texts.success);
        } else {
            vui_revert_bios_switch(m);
            md.status_text[0] = 0;
            vui_copy_text(md.error_text, sizeof md.error_text, text_or(error, texts.failure));
        }
        reopen_wizard_after_failure(m);
        return;
    }
    // For the other kinds a success must name what it produced.
    if (success && result[0]) {
        if (kind == VUI_JOB_PREPARE_DISC) {
            vui_select_content_file(&md, result);
            md.error_text[0] = 0;
            if (d && d->build_after_sources && d->rebuild) {
                vui_start_rebuild_job(m);  // the wizard flag and the BIOS mark carry over
                return;
            }
            if (md.bios_switch_marked) {
                clear_bios_mark(m);
                persist(m);
            }
            m->job_from_wizard = 0;
            set_build_done(m);
            vui_copy_text(md.status_text, sizeof md.status_text, texts.success);
            return;
        }
        vui_copy_text(md.build_output_dir, sizeof md.build_output_dir, result);
        vui_copy_text(m->build_output_dir, sizeof m->build_output_dir, result);
        if (md.bios_switch_marked) {
            clear_bios_mark(m);
            persist(m);
        }
        m->job_from_wizard = 0;
        persist(m);
        set_build_done(m);
        vui_copy_text(md.status_text, sizeof md.status_text, texts.success);
        md.error_text[0] = 0;
        if (d && d->restart_after_job) {
            vui_copy_text(md.status_text, sizeof md.status_text,
                          kind == VUI_JOB_FMV_OPTIMIZE ? "FMV optimize complete — restarting…"
                          : kind == VUI_JOB_FMV_TIMING ? "FMV timing applied — restarting…"
                                                       : "Build complete — restarting…");
            m->action = VUI_ACTION_RESTART;
        }
        return;
    }
    vui_revert_bios_switch(m);
    md.status_text[0] = 0;
    vui_copy_text(md.error_text, sizeof md.error_text, text_or(error, texts.failure));
    reopen_wizard_after_failure(m);
}

void vui_start_setup_job(LauncherModel* m) {
    if (!m) return;
    const ConsoleDescriptor* d = vui_setup_desc(m);
    MediaModel& md = m->media;
    if (!d) {
        vui_revert_bios_switch(m);
        m->job_from_wizard = 0;
        return;
    }
    if (running(m)) return;
    vui_set_setup_open(m, false, -1);
    md.bios_switch_pending = 0;
    m->bios_not_ready_dialog = 0;
    if (d->bios_prepare && md.bios_path[0]) {
        start_job(m, VUI_JOB_BIOS_PREPARE, md.bios_path, vui_prepare_this_bios_label(m));
        return;
    }
    if (d->toolchain_required && !m->toolchain_found) {
        if (d->toolchain_present && d->toolchain_present()) m->toolchain_found = 1;
        if (!m->toolchain_found) {
            if (m->job_from_wizard || d->build_required) vui_set_setup_open(m, true, 0);
            m->job_from_wizard = 0;
            if (!m->media.setup_open) vui_revert_bios_switch(m);
            return;
        }
    }
    if (!md.content_selected || !md.content_path[0] || (!d->prepare_disc && !d->prepare_disc_progress)) {
        vui_revert_bios_switch(m);
        vui_set_setup_open(m, true, 1);
        m->job_from_wizard = 0;
        return;
    }
    persist(m);
    char path[512];
    vui_copy_text(path, sizeof path, md.content_path);
    start_job(m, VUI_JOB_PREPARE_DISC, path, "");
}

void vui_start_rebuild_job(LauncherModel* m) {
    if (!m || running(m) || !vui_setup_desc(m)) return;
    char path[512];
    vui_copy_text(path, sizeof path, m->media.content_path);
    start_job(m, VUI_JOB_REBUILD, path, nullptr);
}

void vui_disc_prepare_start(LauncherModel* m, const char* path) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    if (!d || running(m) || (!d->prepare_disc && !d->prepare_disc_progress) || !path || !*path) return;
    char chosen[512];
    vui_copy_text(chosen, sizeof chosen, path);
    if (std::strcmp(chosen, m->media.content_path) != 0) vui_select_content_file(&m->media, chosen);
    persist(m);
    start_job(m, VUI_JOB_PREPARE_DISC, chosen, "");
}

void vui_start_fmv_optimize_job(LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    if (!d || running(m) || !d->fmv_optimize) return;
    m->fmv_optimize_confirm = 0;
    if (!m->media.content_path[0]) {
        vui_copy_text(m->media.error_text, sizeof m->media.error_text, "Select a disc image before optimizing FMV.");
        return;
    }
    char path[512];
    vui_copy_text(path, sizeof path, m->media.content_path);
    start_job(m, VUI_JOB_FMV_OPTIMIZE, path, "Optimize FMV Playback");
}

void vui_start_fmv_timing_job(LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    if (!d || running(m) || !d->fmv_timing) return;
    m->fmv_timing_confirm = 0;
    if (!m->media.content_path[0]) {
        vui_copy_text(m->media.error_text, sizeof m->media.error_text,
                      "Select a disc image before applying FMV timing.");
        return;
    }
    char path[512];
    vui_copy_text(path, sizeof path, m->media.content_path);
    start_job(m, VUI_JOB_FMV_TIMING, path, "Apply FMV Timing Opt");
}

bool vui_toolchain_ready(const LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    if (!d || !d->toolchain_required) return true;
    if (running(m)) return false;
    bool pending = m->toolchain_update_available && !m->toolchain_keep_current;
    if (m->toolchain_found && !pending) return true;
    if (m->toolchain_auto_download) return true;
    return m->toolchain_zip_path[0] != 0;
}

void vui_toolchain_keep_current(LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    if (!d || !d->toolchain_required || !m->toolchain_found || !m->toolchain_update_available) return;
    m->toolchain_keep_current = 1;
    m->setup_wizard_step = 1;
    m->media.error_text[0] = 0;
    vui_copy_text(m->media.status_text, sizeof m->media.status_text,
                  "Keeping current toolchain — continue with BIOS and disc.");
}

void vui_toolchain_start_install(LauncherModel* m) {
    if (!m || running(m)) return;
    const ConsoleDescriptor* d = vui_setup_desc(m);
    MediaModel& md = m->media;
    if (!d || !d->toolchain_required) {
        m->toolchain_found = 1;
        m->setup_wizard_step = 1;
        return;
    }
    bool pending = m->toolchain_update_available && !m->toolchain_keep_current;
    bool found = m->toolchain_found || (d->toolchain_present && d->toolchain_present());
    if (!pending && found) {
        m->toolchain_found = 1;
        m->setup_wizard_step = 1;
        md.error_text[0] = 0;
        vui_copy_text(md.status_text, sizeof md.status_text, "Using existing portable toolchain.");
        return;
    }
    if (!d->toolchain_ensure) {
        vui_copy_text(md.error_text, sizeof md.error_text, "Toolchain install is not available in this build.");
        return;
    }
    if (!m->toolchain_auto_download && !m->toolchain_zip_path[0]) {
        vui_copy_text(md.error_text, sizeof md.error_text,
                      "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    const char* start = m->toolchain_auto_download
                            ? (pending ? "Downloading toolchain update…" : "Downloading portable cmake/clang…")
                            : "Installing toolchain from zip…";
    vui_copy_text(md.status_text, sizeof md.status_text, start);
    start_job(m, VUI_JOB_TOOLCHAIN, "", pending ? "Updating build tools…" : "Installing build tools…");
}

void vui_start_bios_rebuild(LauncherModel* m) {
    if (!m || running(m)) return;
    if (!vui_bios_needs_rebuild(m) || vui_bios_rebuild_blocked_reason(m)) return;
    if (m->media.setup_open) m->job_from_wizard = 1;
    vui_start_setup_job(m);
}

void vui_ask_fmv_optimize(LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    if (d && d->fmv_optimize && !running(m)) m->fmv_optimize_confirm = 1;
}
void vui_cancel_fmv_optimize(LauncherModel* m) {
    if (m) m->fmv_optimize_confirm = 0;
}
void vui_cancel_fmv_timing(LauncherModel* m) {
    if (m) m->fmv_timing_confirm = 0;
}

bool vui_bios_missing(const LauncherModel* m) {
    return m && m->bios_used && !m->media.bios_not_needed && !m->media.bios_usable;
}

bool vui_play_needs_bios_prompt(const LauncherModel* m) {
    if (!m || !m->bios_used || running(m)) return false;
    const MediaModel& md = m->media;
    if (!md.content_selected || std::strcmp(md.content_size_text, "--") == 0) return false;
    if (md.disc_profile && (md.disc_info.status == 0 || md.disc_info.status == 3)) return false;
    if (!md.bios_path[0]) return false;
    if (m->bios_name) return md.bios_needs_prepare != 0;
    return md.bios_needs_prepare || !md.bios_usable;
}

void vui_open_bios_not_ready_dialog(LauncherModel* m) {
    if (m) m->bios_not_ready_dialog = 1;
}
void vui_close_bios_not_ready_dialog(LauncherModel* m) {
    if (m) m->bios_not_ready_dialog = 0;
}

void vui_bios_not_ready_prepare(LauncherModel* m) {
    if (!m || running(m)) return;
    m->bios_not_ready_dialog = 0;
    vui_start_setup_job(m);
}

void vui_bios_not_ready_use_builtin(LauncherModel* m) {
    if (!m) return;
    m->bios_not_ready_dialog = 0;
    vui_choose_bios_file(&m->media, "");
}

void vui_revert_bios_switch(LauncherModel* m) {
    if (!m || !m->media.bios_switch_marked) return;
    MediaModel& md = m->media;
    vui_copy_text(md.bios_path, sizeof md.bios_path, md.bios_previous_path);
    clear_bios_mark(m);
    vui_verify_bios(&md);
    persist(m);
}

void vui_accept_bios_switch(LauncherModel* m) {
    if (!m || running(m)) return;
    MediaModel& md = m->media;
    md.bios_switch_pending = 0;
    vui_copy_text(md.bios_previous_path, sizeof md.bios_previous_path, md.bios_path);
    vui_copy_text(md.bios_path, sizeof md.bios_path, md.bios_pending_path);
    md.bios_switch_marked = 1;
    vui_verify_bios(&md);
    vui_start_setup_job(m);
}

void vui_cancel_bios_switch(LauncherModel* m) {
    if (!m) return;
    m->media.bios_switch_pending = 0;
    m->media.bios_pending_path[0] = 0;
    if (m->job_from_wizard) {
        m->job_from_wizard = 0;
        vui_set_setup_open(m, true, -1);
    }
    vui_verify_bios(&m->media);
}

bool vui_can_prepare_bios(const LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    return d && d->bios_prepare;
}

bool vui_bios_needs_rebuild(const LauncherModel* m) {
    return vui_setup_desc(m) && m->bios_used && m->media.bios_path[0] && m->media.bios_needs_prepare;
}

const char* vui_bios_rebuild_blocked_reason(const LauncherModel* m) {
    if (!vui_bios_needs_rebuild(m)) return nullptr;
    const ConsoleDescriptor* d = vui_setup_desc(m);
    const MediaModel& md = m->media;
    if (running(m)) return "Wait for the current job to finish";
    if (d->bios_prepare) return nullptr;
    if (!d->prepare_disc && !d->prepare_disc_progress) return "Generate is unavailable (project/SDK not found)";
    if (!md.content_selected || !md.content_path[0] || std::strcmp(md.content_size_text, "--") == 0)
        return "Select a disc image first";
    int discs = vui_disc_count(&md);
    if (discs >= 2 && vui_located_disc_count(&md) < discs) return "Locate every disc of the set first";
    if (md.disc_profile && (md.disc_info.status == 0 || md.disc_info.status == 3)) return "Disc image not accepted";
    return nullptr;
}

bool vui_setup_is_confirm_only(const LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    return d && !d->build_required && (d->prepare_disc || d->prepare_disc_progress);
}

const char* vui_prepare_bios_label(const LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    return text_or(d ? d->bios_prepare_label : nullptr, "Prepare BIOS");
}
const char* vui_prepare_this_bios_label(const LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    return text_or(d ? d->bios_prepare_this_label : nullptr, "Prepare this BIOS");
}
const char* vui_prepare_bios_note(const LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    return text_or(d ? d->bios_prepare_note : nullptr,
                   "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                   "this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}

void vui_setup_model_init(LauncherModel* m) {
    const ConsoleDescriptor* d = vui_setup_desc(m);
    m->job_progress = -1.0f;
    m->toolchain_auto_download = 1;
    if (!d) {
        m->setup_wizard_step = 1;
        m->toolchain_found = 1;
        return;
    }
    const MediaModel& md = m->media;
    bool open = d->setup_always || !md.content_selected || std::strcmp(md.content_size_text, "--") == 0 ||
                (m->bios_used && !md.bios_usable && !md.bios_needs_prepare);
    vui_set_setup_open(m, open, -1);
    if (!d->toolchain_required) {
        m->setup_wizard_step = 1;
        m->toolchain_found = 1;
        return;
    }
    m->toolchain_found = d->toolchain_present ? d->toolchain_present() != 0 : 0;
    if (!m->toolchain_found) {
        const char* text = d->toolchain_status_text ? d->toolchain_status_text() : nullptr;
        if (text && *text) vui_copy_text(m->media.status_text, sizeof m->media.status_text, text);
    } else if (d->toolchain_versions) {
        char installed[64] = {0}, latest[64] = {0};
        int update = d->toolchain_versions(installed, sizeof installed, latest, sizeof latest);
        installed[63] = latest[63] = 0;
        if (update) m->toolchain_update_available = 1;
        if (update || installed[0]) vui_copy_text(m->toolchain_installed_version, 64, installed);
        if (update || latest[0]) vui_copy_text(m->toolchain_latest_version, 64, latest);
    }
    bool closed = !m->media.setup_open;
    m->setup_wizard_step = (closed || (m->toolchain_found && !m->toolchain_update_available)) ? 1 : 0;
}

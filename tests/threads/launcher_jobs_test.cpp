// The launcher's background job under a real worker thread: progress,
// results and the flows that follow them. Fake game callbacks wait on gates
// the test opens, so every step is ordered by signals, never by time. Built
// with ThreadSanitizer by scripts/test.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "jobs.h"
#include "launcher/core/media_ops.h"
#include "model.h"

namespace {

// A gate the worker waits at and a mark it reaches, both under one lock.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    int opened = 0;   // how many gates the test has opened
    int reached = 0;  // how many marks the worker has reached
    void reach(int n) {
        std::unique_lock<std::mutex> l(mu);
        reached = n;
        cv.notify_all();
        cv.wait(l, [&] { return opened >= n; });
    }
    void wait_reached(int n) {
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [&] { return reached >= n; });
    }
    void open(int n) {
        std::lock_guard<std::mutex> l(mu);
        opened = n;
        cv.notify_all();
    }
};

Gate* g_gate = nullptr;
std::string g_result;       // what the fake callback reports as its product
const char* g_error = "";   // the fake callback's own error text
bool g_ok = true;
std::mutex g_finished_mu;
bool g_finished = false;

void mark_finished() {
    std::lock_guard<std::mutex> l(g_finished_mu);
    g_finished = true;
}
bool finished() {
    std::lock_guard<std::mutex> l(g_finished_mu);
    return g_finished;
}

int fake_file_job(const char*, char* out, int out_size, char* err, int err_size, VuiJobProgressFn progress,
                  LauncherJob* job) {
    if (g_gate) {
        progress(job, 0.5f, "half way");
        g_gate->reach(1);
        progress(job, -1.0f, "unknown length");
        g_gate->reach(2);
        progress(job, 0.75f, "");
        g_gate->reach(3);
    }
    std::snprintf(out, size_t(out_size), "%s", g_result.c_str());
    std::snprintf(err, size_t(err_size), "%s", g_error);
    mark_finished();
    return g_ok;
}

int fake_bios_job(const char*, char* err, int err_size, VuiJobProgressFn, LauncherJob*) {
    std::snprintf(err, size_t(err_size), "%s", g_error);
    return g_ok;
}

int usable_unless_retail(const char* bios, BiosCheckResult* out) {
    bool retail = bios && std::strstr(bios, "retail");
    out->usable = !retail;
    out->needs_prepare = retail;
    return 1;
}

LauncherModel g_model;

struct LauncherJobs : ::testing::Test {
    std::string dir, content;
    ConsoleDescriptor d{};
    Gate gate;

    void SetUp() override {
        char t[] = "/tmp/kes_jobs_XXXXXX";
        dir = mkdtemp(t) ? t : "";
        content = dir + "/game.cue";
        if (FILE* f = std::fopen(content.c_str(), "wb")) {
            std::fputs("disc", f);
            std::fclose(f);
        }
        vui_fill_console_descriptor("nes", &d);
        d.setup_jobs = 1;
        d.rom_cfg_path = nullptr;
        d.host_persists_media_paths = 1;  // nothing written to the program's shared folder
        d.prepare_disc_progress = fake_file_job;
        d.rebuild = fake_file_job;
        g_result = dir + "/out";
        if (FILE* f = std::fopen(g_result.c_str(), "wb")) std::fclose(f);
        g_error = "";
        g_ok = true;
        g_gate = nullptr;
        g_finished = false;
    }
    void TearDown() override {
        vui_job_wait(&g_model);
        g_gate = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void open() {
        LauncherSettings s{};
        vui_model_init(&g_model, &s, &d, content.c_str());
    }
    // Polls until the job is collected; each poll is a frame of the UI.
    void run_out() {
        while (g_model.media.job_running) {
            vui_poll_job(&g_model);
            std::this_thread::yield();
        }
    }
};

}  // namespace

TEST_F(LauncherJobs, ProgressKeepsBarOnUnknownAndTextOnEmpty) {
    g_gate = &gate;
    open();
    vui_disc_prepare_start(&g_model, content.c_str());
    ASSERT_TRUE(g_model.media.job_running);
    EXPECT_STREQ(g_model.media.status_text, "Preparing disc image…");
    struct Step {
        int mark;
        float bar;
        const char* status;
    } steps[] = {
        {1, 0.5f, "half way"},
        {2, 0.5f, "unknown length"},  // −1: the bar stays, the text moves
        {3, 0.75f, "unknown length"}, // empty text: the previous one stays
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mark);
        gate.wait_reached(s.mark);
        vui_poll_job(&g_model);
        EXPECT_FLOAT_EQ(g_model.job_progress, s.bar);
        EXPECT_STREQ(g_model.media.status_text, s.status);
        gate.open(s.mark);
    }
    run_out();
    EXPECT_FLOAT_EQ(g_model.job_progress, -1.0f);
    EXPECT_STREQ(g_model.media.status_text, "Disc ready.");
    EXPECT_TRUE(g_model.media.build_done);
    EXPECT_STREQ(g_model.media.content_path, g_result.c_str()) << "the prepared image is selected";
}

TEST_F(LauncherJobs, OutcomesOfADiscPreparation) {
    struct Case {
        const char* name;
        bool ok;
        bool empty_result;
        const char* error;
        const char* want_error;
        bool build_done;
    } cases[] = {
        {"success", true, false, "", "", true},
        {"success without a product is a failure", true, true, "", "Disc prepare failed.", false},
        {"failure with the game's own text", false, false, "disk full", "disk full", false},
        {"failure without text", false, false, "", "Disc prepare failed.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ok = c.ok;
        g_error = c.error;
        g_result = c.empty_result ? "" : dir + "/out";
        open();
        vui_disc_prepare_start(&g_model, content.c_str());
        run_out();
        EXPECT_STREQ(g_model.media.error_text, c.want_error);
        EXPECT_EQ(g_model.media.build_done != 0, c.build_done);
    }
}

TEST_F(LauncherJobs, DiscPreparationChainsTheRebuildInOnePoll) {
    d.build_after_sources = 1;
    d.restart_after_job = 1;
    open();
    vui_disc_prepare_start(&g_model, content.c_str());
    // Wait for the worker to end, then one poll collects it and starts the rebuild.
    while (!finished()) std::this_thread::yield();
    vui_job_wait(&g_model);
    vui_poll_job(&g_model);
    EXPECT_TRUE(g_model.media.job_running) << "the rebuild runs";
    EXPECT_EQ(g_model.job_kind, VUI_JOB_REBUILD);
    EXPECT_STREQ(g_model.media.status_text, "Building game…");
    EXPECT_FALSE(g_model.media.build_done) << "not before the rebuild succeeds";
    run_out();
    EXPECT_TRUE(g_model.media.build_done);
    EXPECT_STREQ(g_model.media.build_output_dir, g_result.c_str());
    EXPECT_STREQ(g_model.media.status_text, "Build complete — restarting…");
    EXPECT_EQ(g_model.action, VUI_ACTION_RESTART) << "run_window returns 3 for this action";
}

TEST_F(LauncherJobs, FailedBiosPreparationRestoresThePreviousBios) {
    std::string good = dir + "/open.bin", retail = dir + "/retail.bin";
    for (const std::string& p : {good, retail})
        if (FILE* f = std::fopen(p.c_str(), "wb")) std::fclose(f);
    d.bios_used = 1;
    d.bios_check_simple = usable_unless_retail;
    d.bios_prepare = fake_bios_job;
    g_ok = false;
    LauncherSettings s{};
    std::snprintf(s.bios_path, sizeof s.bios_path, "%s", good.c_str());
    vui_model_init(&g_model, &s, &d, content.c_str());
    vui_choose_bios_file(&g_model.media, retail.c_str());
    ASSERT_TRUE(g_model.media.bios_switch_pending) << "\"Switch BIOS?\" asks first";
    vui_accept_bios_switch(&g_model);
    ASSERT_TRUE(g_model.media.job_running);
    EXPECT_STREQ(g_model.media.bios_path, retail.c_str());
    EXPECT_STREQ(g_model.job_title, "Prepare this BIOS");
    run_out();
    EXPECT_STREQ(g_model.media.bios_path, good.c_str());
    EXPECT_TRUE(g_model.media.bios_usable) << "re-verified";
    EXPECT_FALSE(g_model.media.bios_switch_marked);
    EXPECT_STREQ(g_model.media.error_text, "BIOS prepare failed.");
}

TEST_F(LauncherJobs, StartersAreRefusedWhileAJobRuns) {
    g_gate = &gate;
    d.fmv_optimize = fake_file_job;
    d.fmv_timing = fake_file_job;
    d.bios_prepare = fake_bios_job;
    d.toolchain_required = 1;
    d.toolchain_ensure = [](int, const char*, char*, int, VuiJobProgressFn, LauncherJob*) { return 1; };
    open();
    vui_disc_prepare_start(&g_model, content.c_str());
    gate.wait_reached(1);
    vui_poll_job(&g_model);
    void (*starters[])(LauncherModel*) = {vui_start_setup_job, vui_start_rebuild_job, vui_start_fmv_optimize_job,
                                          vui_start_fmv_timing_job, vui_toolchain_start_install,
                                          vui_start_bios_rebuild, vui_accept_bios_switch, vui_bios_not_ready_prepare};
    for (auto start : starters) {
        start(&g_model);
        EXPECT_EQ(g_model.job_kind, VUI_JOB_PREPARE_DISC);
        EXPECT_STREQ(g_model.media.status_text, "half way");
    }
    vui_disc_prepare_start(&g_model, g_result.c_str());
    EXPECT_STREQ(g_model.media.content_path, content.c_str());
    EXPECT_FALSE(vui_toolchain_ready(&g_model));
    gate.open(3);
    run_out();
    EXPECT_STREQ(g_model.media.status_text, "Disc ready.");
}

TEST_F(LauncherJobs, CloseMidJobReturnsAfterTheWorker) {
    g_gate = &gate;
    open();
    vui_disc_prepare_start(&g_model, content.c_str());
    gate.wait_reached(1);
    std::thread opener([&] { gate.open(3); });
    vui_job_wait(&g_model);
    EXPECT_TRUE(finished()) << "the wait returns only once the game's callback has ended";
    opener.join();
}

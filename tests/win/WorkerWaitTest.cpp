// The worker wait under Wine: a dialog stays live (it repaints, and its Cancel
// button answers) while a worker runs; a cancelled worker that stops reporting
// is ended by its watchdog; a silent wait blocks without any window.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "DialogBinding.h"
#include "DialogLayout.h"
#include "FormStream.h"
#include "ImageListPool.h"
#include "PoolTemplate.h"
#include "ScriptVariables.h"
#include "VariableManager.h"
#include "WorkerThread.h"

namespace qv {
namespace {

const TWorkerKind kPlugIn = {TImageListPool::kPlugTimer, true, false, false,
                             "Cancel at Plug-In Time"};

// Runs up to five seconds in 20 ms steps, reporting each step, and stops at the
// terminate request (unless it is told to stay deaf and silent).
class TestWorker : public TWorkerThread {
  public:
    TestWorker(TImageListPool& pool, ScriptVariables& vars, bool deaf)
        : TWorkerThread(pool, vars), deaf_(deaf) {}
    std::atomic<DWORD> sawCancelAt{0};
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};  // lets a deaf worker end with the test

  protected:
    void Execute() override {
        running = true;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 5000 || (deaf_ && !release)) {
            if (!deaf_ && Terminated()) {
                sawCancelAt = GetTickCount();
                break;
            }
            if (!deaf_) PublishProgress("working", (GetTickCount() - start) / 50, 100, 0);
            Sleep(20);
        }
        running = false;
    }

  private:
    bool deaf_;
};

std::string ClassOf(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

// Presses the button of the message box of this process that has that button
// (and returns once the box has handled the click).
bool AnswerMessageBox(int button) {
    for (int i = 0; i < 500; ++i) {
        struct Search {
            int button;
            HWND box = nullptr;
        } s{button};
        EnumWindows(
            +[](HWND w, LPARAM lp) __attribute__((stdcall))->BOOL {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                auto* s = reinterpret_cast<Search*>(lp);
                if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || ClassOf(w) != "#32770" ||
                    !GetDlgItem(w, s->button))
                    return TRUE;
                s->box = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&s));
        if (s.box) {
            SendMessageA(GetDlgItem(s.box, button), BM_CLICK, 0, 0);
            return true;
        }
        Sleep(20);
    }
    return false;
}

struct WaitFixture {
    TVariableManager store;
    ScriptVariables vars{store};
    WaitFixture(bool silent) {
        vars.SetSilent(silent);
        vars.SetVariable("ZEPH_IsCancelled", "FALSE", "test");
        vars.SetVariable("ABORTEDONERROR", "FALSE", "test");
    }
};

std::unique_ptr<TPoolTemplate> ProgressPage(ScriptVariables& vars) {
    std::ifstream in(std::string(QV_BUILT_FORMS_DIR) + "\\progress.dfm", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto form = std::make_unique<TPoolTemplate>(
        forms::BuildDialogLayout(forms::ReadDialogFile(bytes.str()).root), vars);
    form->CreateWindows();
    return form;
}

HWND ButtonNamed(TPoolTemplate& form, const std::string& name) {
    for (size_t i = 0; i < form.Layout().controls.size(); ++i)
        if (form.Layout().controls[i].name == name) return form.ControlWindow(i);
    return nullptr;
}

TEST(WorkerWait, PageRepaintsAndCancelReachesTheWorker) {
    WaitFixture f(false);
    TImageListPool pool(f.vars);
    ASSERT_NE(pool.Window(), nullptr);
    auto page = ProgressPage(f.vars);
    TDialogBinding binding(f.vars, pool, "", [&] { return page.get(); });
    page->events = &binding;
    binding.PrepareDialog(*page);
    page->hidden = false;
    ShowWindow(page->Window(), SW_SHOW);
    pool.SetDialogWindow(page->Window());
    TestWorker worker(pool, f.vars, false);

    std::atomic<bool> repaintedWhileRunning{false};
    std::atomic<DWORD> repaintMs{0}, clickedAt{0}, confirmedAt{0};
    std::atomic<bool> answered{false};
    std::string shownText;
    std::atomic<int> shownPosition{0};
    std::thread user([&] {
        while (!worker.running) Sleep(10);
        Sleep(500);
        // The page is invalidated and must be painted by the waiting main thread.
        const DWORD invalidated = GetTickCount();
        InvalidateRect(page->Window(), nullptr, TRUE);
        while (GetUpdateRect(page->Window(), nullptr, FALSE)) Sleep(5);
        repaintMs = GetTickCount() - invalidated;
        repaintedWhileRunning = worker.running.load();
        // The page's timer shows the worker's text and position once a second.
        for (int i = 0; i < 150 && !(shownText == "working" && shownPosition > 0); ++i) {
            char text[64] = {};
            GetWindowTextA(ButtonNamed(*page, "StatusText"), text, sizeof text);
            shownText = text;
            shownPosition =
                static_cast<int>(SendMessageA(ButtonNamed(*page, "ProgressBar"), PBM_GETPOS, 0, 0));
            Sleep(20);
        }
        clickedAt = GetTickCount();
        PostMessageA(ButtonNamed(*page, "CancelButton"), BM_CLICK, 0, 0);
        answered = AnswerMessageBox(IDYES);  // "Are you sure you want to cancel?"
        confirmedAt = GetTickCount();
        AnswerMessageBox(IDOK);  // "Setup cancelled"
    });
    const TWaitOutcome outcome = WaitForWorker(pool, f.vars, worker, kPlugIn);
    user.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(outcome, TWaitOutcome::Cancelled);
    EXPECT_TRUE(repaintedWhileRunning) << "the page was painted only after the worker ended";
    EXPECT_EQ(shownText, "working");
    EXPECT_GT(shownPosition.load(), 0) << "the bar did not follow the worker";
    ASSERT_NE(worker.sawCancelAt.load(), 0u) << "the worker never saw the cancellation";
    EXPECT_EQ(f.vars.GetVariable("ABORTEDONERROR"), "TRUE");
    EXPECT_FALSE(pool.Busy());
    std::printf(
        "repaint while the worker runs: %lu ms; click on Cancel -> worker's cancel flag: %lu ms, "
        "of which the click on Yes in the confirmation box returned after %lu ms and "
        "the worker saw the cancellation %lu ms later\n",
        static_cast<unsigned long>(repaintMs.load()),
        static_cast<unsigned long>(worker.sawCancelAt - clickedAt),
        static_cast<unsigned long>(confirmedAt - clickedAt),
        static_cast<unsigned long>(worker.sawCancelAt - confirmedAt));
}

TEST(WorkerWait, WatchdogEndsTheWaitOnACancelledWorkerThatStoppedReporting) {
    WaitFixture f(false);
    TImageListPool pool(f.vars);
    f.vars.SetVariable("ABORTEDONERROR", "TRUE", "test");  // no "Setup cancelled" box
    TestWorker worker(pool, f.vars, true);
    f.vars.SetVariable("ZEPH_IsCancelled", "TRUE", "test");
    // Without a dialog nothing else wakes the first pass (a user's input would).
    PostMessageA(pool.Window(), WM_NULL, 0, 0);
    const DWORD start = GetTickCount();
    EXPECT_EQ(WaitForWorker(pool, f.vars, worker, kPlugIn), TWaitOutcome::Cancelled);
    const DWORD waited = GetTickCount() - start;
    // The wait ended while the deaf worker still ran: the watchdog ended it.
    EXPECT_EQ(WaitForSingleObject(worker.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::printf("watchdog ended the wait after %lu ms\n", static_cast<unsigned long>(waited));
    worker.release = true;
    WaitForSingleObject(worker.Handle(), 10000);
}

TEST(WorkerWait, SilentWaitBlocksOnTheWorkerWithoutAWindow) {
    WaitFixture f(true);
    TImageListPool pool(f.vars);
    EXPECT_EQ(pool.Window(), nullptr);
    TestWorker worker(pool, f.vars, false);
    f.vars.SetVariable("ZEPH_IsCancelled", "FALSE", "test");
    EXPECT_EQ(WaitForWorker(pool, f.vars, worker, kPlugIn), TWaitOutcome::Completed);
    EXPECT_TRUE(worker.finished);
    EXPECT_EQ(WaitForSingleObject(worker.Handle(), 1000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(f.vars.GetVariable("ZEPH_thProgressText"), "working");
}

}  // namespace
}  // namespace qv

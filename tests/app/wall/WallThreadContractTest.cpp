// The video-wall layer, its screens and their cells belong to the UI thread: a worker that
// reaches them ends the process under the owner checks instead of racing the UI thread.

#include <gtest/gtest.h>

#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/WallLayerHost.h"
#include "framework/runtime/UiThreadDeath.h"
#include "support/QtTestEnvironment.h"

namespace {

using WallThreadContractDeathTest = WallLayerFixture;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the aborting calls
// come before tests that may leave threads running.
TEST_F(WallThreadContractDeathTest, VideoWallLayerCalledFromAWorkerAborts) {
#if !ZR_OWNER_CHECKS
    // Without the owner checks nothing would stop the worker, so the calls would really run beside
    // the UI thread; skipping avoids that.
    GTEST_SKIP() << "owner checks are built into debug and sanitizer builds only";
#else
    // The lambdas capture by reference, so grid has to outlive the ExpectWorkerCallsAbort call.
    const tag_VIDEO_WINDOWS_LAYOUT grid{1, 4, 1, 0, 0};
    // Results are cast to void because only the abort matters, and each label tells which call
    // failed to abort.
    ExpectWorkerCallsAbort({
        {"ApplyLayout", [&] { wall->ApplyLayout(&grid, false); }},
        {"SetFocusedScreen", [&] { wall->SetFocusedScreen(1); }},
        {"LayoutScreens", [&] { wall->LayoutScreens(); }},
        {"FindVideoWindow", [&] { (void)wall->FindVideoWindow(1, 2, 3); }},
        {"OpenLocalChannel", [&] { (void)wall->OpenLocalChannel(0, 0, 0, 0, 0); }},
        {"CloseAllVideoWindows", [&] { wall->CloseAllVideoWindows(false); }},
        {"ShowPTZBar", [&] { wall->ShowPTZBar(false); }},
    });
#endif
}

TEST_F(WallThreadContractDeathTest, ScreenAndCellCalledFromAWorkerAbort) {
#if !ZR_OWNER_CHECKS
    GTEST_SKIP() << "owner checks are built into debug and sanitizer builds only";
#else
    // Screen and cell are fetched here, not in the lambdas: an abort inside GetScreen or GetCell
    // would otherwise pass for one in the method named by the label.
    VideoLayoutManager* screen = wall->GetScreen(0);
    ASSERT_NE(screen, nullptr);
    VideoLayoutWindow* cell = screen->GetCell(0);
    ASSERT_NE(cell, nullptr);
    ExpectWorkerCallsAbort({
        {"Relayout", [&] { screen->Relayout(); }},
        {"FindWindow", [&] { (void)screen->FindWindow(1, 2, 3); }},
        {"OpenUser",
         [&] { (void)screen->OpenUser(100, 0, 7000, &kWallRelay, &kWallRelay, 0, false); }},
        {"CloseAll", [&] { screen->CloseAll(); }},
        {"SetContent", [&] { cell->SetContent(1, 2, 3); }},
        {"CloseContent", [&] { cell->CloseContent(); }},
        {"SetMute", [&] { cell->SetMute(true); }},
        {"ShowTitle", [&] { cell->ShowTitle(true); }},
    });
#endif
}

}  // namespace

// The open time-out at its real limit: an unanswered open is given up after 15 s, by the
// main window's 1-s timer.

#include "app/layers/MonitorFixture.h"

using namespace monitortest;

namespace {

TEST_F(MonitorTest, UnansweredOpenIsGivenUpAfterFifteenSeconds) {
    OpenMonitor();
    const DWORD start = GetTickCount();
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() != nullptr; }, 30000));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 15000u);
    EXPECT_FALSE(m_dlg->IsDeviceChannelOpen(kChannel));
}

}  // namespace

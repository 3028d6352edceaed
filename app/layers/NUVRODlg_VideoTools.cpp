// The main window's video tools: the video manager of the bottom bar and the event report of
// a video window (snapshot, the dialog, the server's list of event types).

#include "app/layers/CNUVRODlg.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/layers/ChildDialog.h"
#include "ui/dialogs/CDialogSendChannelEvent.h"
#include "ui/dialogs/CDialogVideoManager.h"

namespace {

// The snapshot is written by the player; the report waits this long for it to be readable.
constexpr int kSnapshotAttempts = 20;
constexpr auto kSnapshotRetry = std::chrono::milliseconds(10);

bool WaitReadable(const std::string& path) {
    for (int i = 0; i < kSnapshotAttempts; ++i) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return true;
        }
        std::this_thread::sleep_for(kSnapshotRetry);
    }
    return false;
}

}  // namespace

bool CNUVRODlg::CreateVideoManagerDialog() {
    return CreateChild(m_pVideoManagerDlg, IDD_VIDEO_MANAGER, this,
                       [this] { return std::make_unique<CDialogVideoManager>(&m_VideoManagerHost, this); },
                       [](CDialogVideoManager&) {});
}

void CNUVRODlg::ShowVideoManagerDialog() {
    if (IsInMeeting() || !CheckMeetingRight(true)) {
        return;
    }
    if (CreateVideoManagerDialog()) {
        CenterInVideoArea(m_pVideoManagerDlg.get());
    }
}

void CNUVRODlg::CloseVideoManagerDialog() {
    if (m_pVideoManagerDlg) {
        m_pVideoManagerDlg->DestroyWindow();
        // Esc or the close button led here from inside the dialog's own handler.
        m_pVideoManagerDlg.release()->DeleteLater();
    }
    m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
}

void CNUVRODlg::ShowSendChannelEventDialog(int kind, DWORD firstId, DWORD secondId) {
    std::string bitmap;
    const int channel = SaveSnapshot(kind, firstId, secondId, &bitmap);
    if (channel == 0 || bitmap.empty()) {
        return;
    }
    // A snapshot still not readable is handed over all the same: the board then shows none.
    WaitReadable(bitmap);
    CreateChild(m_pSendEventDlg, IDD_SEND_CHANNEL_EVENT, this,
                [this] { return std::make_unique<CDialogSendChannelEvent>(&m_ChannelEventHost, this); },
                [](CDialogSendChannelEvent&) {});
    if (m_pSendEventDlg) {
        m_pSendEventDlg->SetSnapshot(static_cast<DWORD>(channel), bitmap.c_str());
        if (CWnd* self = m_pSendEventDlg.get(); self->GetSafeHwnd() != 0) {
            CenterInVideoArea(self);
        }
    }
    std::remove(bitmap.c_str());
}

void CNUVRODlg::CloseSendChannelEventDialog() {
    if (!m_pSendEventDlg) {
        return;
    }
    m_pSendEventDlg->DestroyWindow();
    // Its cancel led here from inside the dialog's own handler.
    m_pSendEventDlg.release()->DeleteLater();
}

void CNUVRODlg::OnEventTypeList(const BYTE* data, int32_t len) {
    if (m_pSendEventDlg) {
        m_pSendEventDlg->SetEventTypes(data, len);
    }
}

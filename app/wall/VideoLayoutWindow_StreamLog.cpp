// The cell's stream information log: created on the network-information command, fed on
// the UI thread from the cell's status queue, closed with the cell.
#include "app/wall/VideoLayoutWindow.h"

#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "ui/dialogs/CDialogVideoInfo.h"

void VideoLayoutWindow::ShowStreamLog() {
    ZR_ASSERT_UI_THREAD();
    if (!m_pStreamLog) {
        auto log = std::make_unique<CDialogVideoInfo>(this, Session());
        bool created;
        {
            CZRDllAutolockRes guard;
            created = log->Create(IDD_VIDEO_INFO, this) != FALSE;
        }
        if (!created) {
            log->DestroyWindow();
            return;
        }
        m_pStreamLog = std::move(log);
        m_pStreamLog->SetVideoWindow(this);
    }
    m_pStreamLog->SetStreamInfo(BuildSummary().c_str());
    FeedStreamLog();
    m_pStreamLog->ShowWindow(SW_SHOW);
}

void VideoLayoutWindow::CloseStreamLog() {
    ZR_ASSERT_UI_THREAD();
    if (!m_pStreamLog) return;
    // Lines still queued in the log go with it; the log may be inside one of its handlers.
    m_pStreamLog->DestroyWindow();
    m_pStreamLog.release()->DeleteLater();
}

void VideoLayoutWindow::FeedStreamLog() {
    ZR_ASSERT_UI_THREAD();
    if (!m_pStreamLog || m_pStreamLog->GetSafeHwnd() == 0) return;
    const std::string text = TakeStatusText();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        m_pStreamLog->AddInfo(text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

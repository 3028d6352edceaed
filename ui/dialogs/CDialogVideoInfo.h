#pragma once
// The network and stream information of one video cell: a running log of status lines and a
// one-line stream summary. The cell creates it for its network-information command and feeds
// it the status lines its channels left in the cell's queue.
//
// Lifetime: only the UI thread holds a pointer to this dialog. Channel threads never see it;
// they leave their lines in the cell's status queue, which the cell drains on the UI thread
// into AddInfo. Lines queued here when the window ends are freed with it.
//
// AddInfo: any thread (only the line queue and PostMessage are touched); everything else: UI
// thread only.

#include <deque>
#include <mutex>
#include <string>

#include "framework/window/CQZDialog.h"
#include "platform/window/CWnd.h"

class CCMSSessionMgr;
class VideoLayoutWindow;

constexpr UINT IDD_VIDEO_INFO = 10006;
constexpr UINT IDC_VIDEO_INFO_CLEAR = 7;
constexpr UINT IDC_VIDEO_INFO_LOG = 10012;
constexpr UINT IDC_VIDEO_INFO_SUMMARY = 1107;
// Above this many characters the log box is emptied before the next line.
constexpr int VIDEO_INFO_LOG_LIMIT = 1024;

class CDialogVideoInfo : public CQZDialog {
public:
    // The parent is the cell; the session (borrowed, may be null) names its content.
    CDialogVideoInfo(CWnd* parent, CCMSSessionMgr* session);
    ~CDialogVideoInfo() override;

    // Queues a copy of the line (an empty one is ignored) and posts the update. Any thread.
    void AddInfo(const char* text);
    void SetStreamInfo(const char* text);
    // The cell the log is of (null: none); sets the title from it.
    void SetVideoWindow(VideoLayoutWindow* cell);
    VideoLayoutWindow* GetVideoWindow() const;
    // The lines waiting for the UI thread.
    size_t PendingLines() const;

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Hides the log; the cell's command shows it again.
    void OnOK() override;
    void OnCancel() override;
    void PressControl(int index) override;

private:
    void DrainLines();
    void ClearLog();

    CCMSSessionMgr* m_pSession;
    CWndRef m_target;
    int m_nSlot = -1;
    mutable std::mutex m_lock;
    std::deque<std::string> m_lines;  // guarded by m_lock
};

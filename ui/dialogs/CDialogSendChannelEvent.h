#pragma once
// The event report: the snapshot of a video window shown on a whiteboard of its own, the
// event type chosen from the server's list, where it happened and a description; Send saves
// the shown picture as a JPEG beside the snapshot and hands the report with it to the
// picture uploader. The dialog stays open for further reports; its cancel posts
// (DLGCODE_SEND_CHANNEL_EVENT, 0) to the main window, which destroys it. The whiteboard's
// events are not used.
//
// UI thread only.

#include <cstdint>
#include <string>

#include "libs/boardcast/IBoardcast.h"
#include "platform/window/CDialog.h"

class CComboBox;
struct tag_JPG_UPLOAD_JOB;

constexpr UINT IDD_SEND_CHANNEL_EVENT = 17123;
constexpr UINT IDC_CHANNEL_EVENT_TYPE = 3162;
constexpr UINT IDC_CHANNEL_EVENT_LOCATION = 3163;
constexpr UINT IDC_CHANNEL_EVENT_DESCRIPTION = 3164;
constexpr UINT IDC_CHANNEL_EVENT_SEND = 3165;
constexpr UINT IDC_CHANNEL_EVENT_PICTURE = 3166;

// What the report needs of the main window.
class IChannelEventHost {
public:
    virtual ~IChannelEventHost() = default;
    // Asks the management server for its event types (80081 to peer 0, no payload).
    virtual void RequestEventTypes() = 0;
    // The operator's own user id.
    virtual uint32_t GetOwnUserId() = 0;
    // Queues the report with the uploader; the job is copied.
    virtual void SendJPG(const tag_JPG_UPLOAD_JOB* job) = 0;
};

class CDialogSendChannelEvent : public CDialog, public IBoardcastEvent {
public:
    // Host and main window are borrowed: both outlive the dialog.
    CDialogSendChannelEvent(IChannelEventHost* host, CWnd* mainWnd);
    ~CDialogSendChannelEvent() override;

    // The server's list (80081 payload): fills the combo afresh and selects the first type.
    void SetEventTypes(const BYTE* payload, int length);
    // The snapshot of that channel: the picture goes onto the board, the time is now, the
    // report's picture path is the snapshot's with ".jpg"; the dialog is shown.
    void SetSnapshot(DWORD channel, const char* picturePath);

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnOK() override {}
    void OnCancel() override;

    // For the main window and tests.
    IBoardcast* GetBoard() const { return m_pBoard; }
    const std::string& GetPicturePath() const { return m_strPicturePath; }
    DWORD GetSnapshotChannel() const { return m_dwChannel; }
    // The Send button's action.
    void Send();

    // IBoardcastEvent: nothing.
    void OnLocalData(const void*, int) override {}
    void OnBoardEvent1() override {}
    void OnBoardEvent2() override {}
    void OnLButtonDown() override {}
    void OnLButtonDblClk() override {}
    void OnBoardEvent5() override {}

private:
    void LayoutBoard(int cx, int cy);

    IChannelEventHost* m_pHost;
    CWnd* m_pMainWnd;
    // Owned; ends with Release (in DestroyWindow, before the window goes).
    IBoardcast* m_pBoard = nullptr;
    DWORD m_dwChannel = 0;
    int64_t m_llSnapshotTime = 0;
    std::string m_strPicturePath;
    bool m_bTextInputSet = false;
};

#pragma once
// The meeting list: the rooms the management server offers, one row each, and the join
// button. The meeting layer creates it (CreateList), sends the room-list request with its
// request id and adds the rooms of the matching answer (AddMeeting). Joining copies the
// selected row's room into m_SelectedRoom and, for a room with a password, asks for it with
// the masked prompt; then it posts (DLGCODE_MEETING_LIST, 1) to the owner. Closing posts
// (DLGCODE_MEETING_LIST, 0). The owner destroys the dialog after either notice.
//
// UI thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cms/CMeetingRecords.h"
#include "framework/window/CQZDialog.h"

class CListCtrl;

constexpr UINT IDD_MEETING_LIST = 17071;
constexpr UINT IDD_MEETING_LIST_FORM = 17104;
constexpr UINT IDC_MEETING_LIST_JOIN = 1;
constexpr UINT IDC_MEETING_LIST_ROOMS = 1050;
constexpr int MEETING_LIST_COLUMNS = 8;

// The texts of one row (ANSI), in column order: id, type, name, host, users, MCU, password
// mark, creation time.
std::array<std::string, MEETING_LIST_COLUMNS> MeetingListRowTexts(const tag_MEETING_ROOM_INFO& room);

class CDialogMeetingList : public CQZDialog {
public:
    explicit CDialogMeetingList(CWnd* mainWnd);
    ~CDialogMeetingList() override;

    // Stores the owner and its notify message and creates the window; true on success.
    bool CreateList(CWnd* owner, UINT notifyMsg);
    // Appends a row with a copy of the record; null adds nothing.
    void AddMeeting(const tag_MEETING_ROOM_INFO* room);
    // The id the room-list request carries; an answer with another id is not for this list.
    DWORD GetRequestId() const { return m_dwRequestId; }
    int GetRoomCount() const { return static_cast<int>(m_Rooms.size()); }
    CListCtrl* GetList() const { return m_pList; }

    BOOL OnInitDialog() override;
    // Join: the button, Enter on it, or a double-click on a row.
    void OnOK() override;
    void OnCancel() override;
    void OnCloseButton() override;
    void PressControl(int index) override;
    // Left and right belong to the list while it is the current item.
    bool WantLeftRightKeys(int index) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL DestroyWindow() override;

    // The room chosen by the last join and its password (ANSI); valid after (7, 1).
    tag_MEETING_ROOM_INFO m_SelectedRoom{};
    std::string m_strPassword;

protected:
    // The room password prompt; false when cancelled. Tests answer it themselves.
    virtual bool AskPassword(std::string* password);

private:
    void UpdateJoinButton();
    void Notify(LPARAM result);

    CWnd* m_pJoinButton = nullptr;  // borrowed: a child of this dialog
    CListCtrl* m_pList = nullptr;   // borrowed: a child of this dialog
    DWORD m_dwRequestId = 0;
    CWnd* m_pOwner = nullptr;  // borrowed: the main window outlives its dialogs
    UINT m_nNotifyMsg = 0;
    // The rows' records, by row index (each row's item data is its index here).
    std::vector<std::unique_ptr<tag_MEETING_ROOM_INFO>> m_Rooms;
};

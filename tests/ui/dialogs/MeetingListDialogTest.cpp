// The meeting list dialog on its own: the join button follows the selection, a join tells
// the owner the chosen room (asking for the password of a room that has one), closing tells
// it the list is done, and each row keeps its own copy of its room.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <vector>

#include "app/NuvroMessages.h"
#include "platform/window/ListControls.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogMeetingList.h"
#include "ui/dialogs/NoticeRecorder.h"

namespace {

// The list with its password prompt answered by the test.
class TestMeetingList : public CDialogMeetingList {
public:
    using CDialogMeetingList::CDialogMeetingList;
    bool answer = true;
    std::string typed;
    int prompts = 0;

protected:
    bool AskPassword(std::string* password) override {
        ++prompts;
        *password = typed;
        return answer;
    }
};

tag_MEETING_ROOM_INFO Room(DWORD id, BYTE hasPassword) {
    tag_MEETING_ROOM_INFO r{};
    r.RoomID = id;
    std::strcpy(r.RoomName, "room");
    r.HasPassword = hasPassword;
    return r;
}

class MeetingListDialog : public ::testing::Test {
protected:
    void SetUp() override {
        m_list = std::make_unique<TestMeetingList>(&m_owner);
        ASSERT_TRUE(m_list->CreateList(&m_owner, WM_CHILD_DIALOG_NOTIFY));
        m_list->ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list->GetWidget(), 5000));
        m_tree = qobject_cast<QTreeWidget*>(m_list->GetList()->GetWidget());
        ASSERT_NE(m_tree, nullptr);
    }
    void TearDown() override {
        if (m_list) {
            m_list->DestroyWindow();
        }
        PumpFor(20);
    }
    bool JoinEnabled() { return m_list->GetDlgItem(IDC_MEETING_LIST_JOIN)->IsWindowEnabled() != FALSE; }
    // The list widget's double click on the row, as the operator joins.
    void DoubleClickRow(int row) {
        QTreeWidgetItem* item = m_tree->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        m_tree->setCurrentItem(item);
        emit m_tree->itemDoubleClicked(item, 0);
        PumpFor(50);
    }

    NoticeRecorder m_owner;
    std::unique_ptr<TestMeetingList> m_list;
    QTreeWidget* m_tree = nullptr;
};

TEST_F(MeetingListDialog, JoinButtonIsEnabledExactlyWhileARowIsSelected) {
    const tag_MEETING_ROOM_INFO a = Room(1, 0), b = Room(2, 0);
    m_list->AddMeeting(&a);
    m_list->AddMeeting(&b);
    m_list->AddMeeting(nullptr);
    EXPECT_EQ(m_list->GetRoomCount(), 2);
    EXPECT_FALSE(JoinEnabled());
    m_tree->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(JoinEnabled());
    m_tree->clearSelection();
    EXPECT_FALSE(JoinEnabled());
    // Without a selection a join does nothing.
    m_list->OnOK();
    PumpFor(50);
    EXPECT_TRUE(m_owner.notices.empty());
}

TEST_F(MeetingListDialog, JoinTellsTheOwnerOnlyWithAPasswordWhereTheRoomHasOne) {
    const struct {
        const char* name;
        BYTE hasPassword;
        bool answer;
        const char* typed;
        bool joins;
    } rows[] = {
        {"noPassword", 0, true, "", true},
        {"passwordTyped", 1, true, "pw", true},
        {"promptCancelled", 1, false, "pw", false},
        {"emptyPassword", 1, true, "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_list->DestroyWindow();
        m_owner.notices.clear();
        SetUp();
        tag_MEETING_ROOM_INFO room = Room(42, row.hasPassword);
        m_list->AddMeeting(&room);
        room.RoomID = 99;  // the row keeps its own copy
        m_list->answer = row.answer;
        m_list->typed = row.typed;
        DoubleClickRow(0);
        EXPECT_EQ(m_list->prompts, row.hasPassword != 0 ? 1 : 0);
        if (!row.joins) {
            EXPECT_TRUE(m_owner.notices.empty());
            EXPECT_NE(m_list->GetSafeHwnd(), HWND(0)) << "the list closed";
            continue;
        }
        ASSERT_EQ(m_owner.notices.size(), 1u);
        EXPECT_EQ(m_owner.notices[0], std::make_pair(WPARAM(DLGCODE_MEETING_LIST), LPARAM(1)));
        EXPECT_EQ(m_list->m_SelectedRoom.RoomID, 42u);
        EXPECT_EQ(m_list->m_strPassword, row.typed);
    }
}

TEST_F(MeetingListDialog, ClosingTellsTheOwner) {
    m_list->OnCancel();
    PumpFor(50);
    ASSERT_EQ(m_owner.notices.size(), 1u);
    EXPECT_EQ(m_owner.notices[0], std::make_pair(WPARAM(DLGCODE_MEETING_LIST), LPARAM(0)));
}

}  // namespace

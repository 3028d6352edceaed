// The meeting list on an X server of the test's own, filled from the fake management
// server's answer to the list's request: both record forms, counts that do not match the
// bytes, an answer for another request, and what the screen shows of a row.

#include "app/layers/MeetingLayerFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include "app/frame/PrivateXServer.h"
#include "libs/uxora/Language.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/CDialogMeetingList.h"

using namespace meetingtest;

namespace {

constexpr uint32_t kOther = 0x0A000001;  // 10.0.0.1, a room address before the server's

// The 188-byte old room record at its offsets: addresses 156, creation time 172, maximum 180,
// users 182, type 186, has-password 187.
std::vector<uint8_t> OldRoom(uint32_t id, const std::string& name, uint16_t users, uint16_t max, uint8_t type) {
    std::vector<uint8_t> r(188, 0);
    PutU32LE(r.data(), id);
    memcpy(r.data() + 4, name.data(), name.size());
    PutU32LE(r.data() + 156, kOther);
    PutU32LE(r.data() + 160, 0x7F000001);
    PutU16LE(r.data() + 172, 2026);
    r[174] = 12;
    r[175] = 24;
    r[176] = 9;
    r[177] = 5;
    r[178] = 7;
    PutU16LE(r.data() + 180, max);
    PutU16LE(r.data() + 182, users);
    r[186] = type;
    return r;
}

// The 200-byte record at its offsets: name 4, MCU 64, host 124, addresses 156, port 172,
// creation time 176, maximum 184, users 186, type 190, has-password 191.
std::vector<uint8_t> NewRoom(uint32_t id, const std::string& name, uint16_t users, uint16_t max, uint8_t type,
                             uint8_t hasPassword) {
    std::vector<uint8_t> r = Room(id, kOther, 9000, 5, hasPassword, name);
    PutU32LE(r.data() + 160, 0x7F000001);
    memcpy(r.data() + 64, "mcu", 3);
    memcpy(r.data() + 124, "host", 4);
    PutU16LE(r.data() + 176, 2026);
    r[178] = 1;
    r[179] = 2;
    r[180] = 3;
    r[181] = 4;
    r[182] = 5;
    PutU16LE(r.data() + 184, max);
    PutU16LE(r.data() + 186, users);
    r[190] = type;
    return r;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class MeetingListX11 : public MeetingLayer {
protected:
    void SetUp() override {
        ASSERT_TRUE(frametest::PrivateXServerRunning()) << "no Xvfb";
        MeetingLayer::SetUp();
    }
    // Opens the list once the answer is scripted; the list, after the answer had its time.
    CDialogMeetingList* OpenList() {
        const size_t before = m_server.GetFrames(0).size();
        m_dlg->ShowMeetingListDialog();
        CDialogMeetingList* list = m_dlg->GetMeetingListDialog();
        if (list == nullptr || !m_server.WaitForFrame(0, 83001, kWaitMs, nullptr, before)) {
            return nullptr;
        }
        PumpFor(300);
        return list;
    }
    // The row's room as the list hands it to the join.
    tag_MEETING_ROOM_INFO Chosen(CDialogMeetingList* list, int row) {
        list->GetList()->SetItemState(row, TRUE);
        list->OnOK();
        return list->m_SelectedRoom;
    }
};

TEST_F(MeetingListX11, AnswerFillsTheListInEitherFormAndOnlyForItsOwnRequest) {
    const struct {
        const char* name;
        uint32_t n;
        std::vector<uint8_t> rooms;
        bool otherId;
        std::vector<std::string> rows;  // column 4 ("users/max") of each row
    } cases[] = {
        {"oldForm", 2, Concat({OldRoom(1, "a", 12, 50, 2), OldRoom(2, "b", 1, 8, 7)}), false, {"12/50", "1/8"}},
        {"newForm", 2, Concat({NewRoom(3, "c", 3, 9, 1, 1), NewRoom(4, "d", 0, 4, 3, 0)}), false, {"3/9", "0/4"}},
        {"countZero", 0, NewRoom(5, "e", 1, 2, 0, 0), false, {}},
        {"countPastTheBytes", 3, Concat({NewRoom(6, "f", 1, 2, 0, 0), NewRoom(7, "g", 2, 3, 0, 0)}), false,
         {"1/2", "2/3"}},
        // n x 188 is past 32 bits: neither form fits a record, no row.
        {"countOverflowing", 0x80000001u, OldRoom(8, "h", 1, 2, 0), false, {}},
        {"otherRequest", 1, NewRoom(9, "i", 1, 2, 0, 0), true, {}},
    };
    OpenMeetingWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dlg->CloseMeetingListDialog();
        PumpFor(50);
        m_server.SetMeetingListAnswer(c.n, c.rooms, c.otherId);
        CDialogMeetingList* list = OpenList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetRoomCount(), static_cast<int>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(list->GetList()->GetItemText(static_cast<int>(i), 4), c.rows[i]);
        }
    }
    // The rows of the two forms in detail.
    m_dlg->CloseMeetingListDialog();
    PumpFor(50);
    m_server.SetMeetingListAnswer(2, Concat({OldRoom(1, "a", 12, 50, 2), NewRoom(3, "c", 3, 9, 1, 1)}));
    // 8 + 388 bytes is no multiple of 2 x 188: the 200-byte form, and the second record is cut.
    CDialogMeetingList* list = OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRoomCount(), 1);

    m_dlg->CloseMeetingListDialog();
    PumpFor(50);
    m_server.SetMeetingListAnswer(1, OldRoom(1, "a", 12, 50, 2));
    list = OpenList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRoomCount(), 1);
    CListCtrl* rows = list->GetList();
    EXPECT_EQ(rows->GetItemText(0, 0), "1");
    EXPECT_EQ(rows->GetItemText(0, 1), GetLanguageString("NUVRO", "room_type_hz"));
    EXPECT_EQ(rows->GetItemText(0, 2), "a");
    EXPECT_EQ(rows->GetItemText(0, 6), "");
    EXPECT_EQ(rows->GetItemText(0, 7), "2026-12-24 09:05:07");
    const tag_MEETING_ROOM_INFO old = Chosen(list, 0);
    EXPECT_EQ(old.Port, 9902);  // the old form's port
    // The management server's address first.
    EXPECT_EQ(old.ServerIP[0], 0x7F000001u);
    EXPECT_EQ(old.ServerIP[1], kOther);
}

TEST_F(MeetingListX11, ScreenShowsTheRowsTexts) {
    OpenMeetingWindow();
    m_server.SetMeetingListAnswer(1, NewRoom(77, "room-on-screen", 12, 50, 0, 1));
    CDialogMeetingList* list = OpenList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRoomCount(), 1);
    QWidget* w = list->GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    w->raise();
    PumpFor(300);
    auto* tree = qobject_cast<QTreeWidget*>(list->GetList()->GetWidget());
    ASSERT_NE(tree, nullptr);
    // The row as far as the list shows it (its columns run on past the visible width).
    const QRect row = tree->visualItemRect(tree->topLevelItem(0)).intersected(tree->viewport()->rect());
    ASSERT_FALSE(row.isEmpty());
    const QPoint at = tree->viewport()->mapToGlobal(row.topLeft());
    // What the X server shows: the row, and the empty space just under it.
    const QImage shot = w->screen()->grabWindow(0, at.x(), at.y(), row.width(), row.height() * 2).toImage();
    ASSERT_EQ(shot.height(), row.height() * 2);
    const auto dark = [&](int top) {
        int n = 0;
        for (int y = top; y < top + row.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                n += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(dark(0), 40) << "no text drawn in the row";
    EXPECT_EQ(dark(row.height()), 0) << "ink under the only row";
}

}  // namespace

// The meeting channel manager on its own (offscreen), with a host that records what it sends:
// the query at opening, the layout combos that rebuild the grid without sending and "应用"
// that sends their layout, a stream switch that keeps what the stream left showed, the
// encoder record "保存编码" sends, drops by kind with the share buffer cleared, the answers
// of the controlled side, and the close notice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <vector>

#include "cms/CMeetingRecords.h"
#include "libs/uxora/CVideoDropTarget.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogMeetingChannelManager.h"
#include "ui/dialogs/NoticeRecorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One request as the host received it. The data is held as a copy, so a test can compare it after
// the sender's buffer is gone.
struct Sent {
    uint8_t target, code;
    Bytes data;
};

class RecordingHost : public IMeetingChannelHost {
public:
    void SendChannelControl(BYTE target, BYTE code, const void* data, int32_t len) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // A null pointer is recorded as empty data without looking at len, so a request with no
        // data can be told from one with bytes.
        sent.push_back({target, code, p != nullptr ? Bytes(p, p + len) : Bytes{}});
    }
    // Only channel 1, the one the dialog is opened for, has a record; other indexes get null.
    tag_MEETING_AV_CHANNEL* GetAVChannel(int index) override { return index == 1 ? &channel : nullptr; }
    bool GetMemberName(DWORD, std::string* name) override {
        *name = "bob";
        return true;
    }
    bool GetEndpointName(DWORD, std::string*) override { return false; }
    bool GetDeviceChannelName(DWORD, std::string*) override { return false; }

    std::vector<Sent> sent;
    tag_MEETING_AV_CHANNEL channel{};
};

class ChannelManagerDialog : public ::testing::Test {
protected:
    void SetUp() override {
        m_dlg = std::make_unique<CDialogMeetingChannelManager>(&m_host, &m_owner);
        // The index is set before Create, so that the title and the first query already refer to
        // channel 1.
        m_dlg->m_dwChannelIndex = 1;
        ASSERT_TRUE(m_dlg->Create(IDD_MEETING_CHANNEL_MANAGER, &m_owner));
        m_dlg->ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg->GetWidget(), 5000));
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed. The window is destroyed here,
        // and events still pending are then pumped while the owner and the host exist.
        if (m_dlg) m_dlg->DestroyWindow();
        PumpFor(20);
    }
    QComboBox* ComboOf(UINT id) { return qobject_cast<QComboBox*>(m_dlg->GetDlgItem(id)->GetWidget()); }
    // The user's choice of an item, as the combo reports it.
    void Choose(UINT id, int index) {
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user. It is emitted by hand so that the dialog reacts as it would to a real choice.
        QComboBox* combo = ComboOf(id);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        PumpFor(10);
    }
    // Finds the item by its stored value, because a layout type is not its index: type 25, for
    // example, is item 27.
    void ChooseData(UINT id, int data) { Choose(id, ComboOf(id)->findData(data)); }
    void Click(UINT id) {
        QTest::mouseClick(qobject_cast<QAbstractButton*>(m_dlg->GetDlgItem(id)->GetWidget()), Qt::LeftButton);
        PumpFor(10);
    }
    void Reply(Bytes b) { m_dlg->OnRemoteReply(b.data(), static_cast<int32_t>(b.size())); }

    // Members are destroyed in reverse order, so m_dlg goes first, while the owner and the host it
    // has pointers to are still alive.
    NoticeRecorder m_owner{900, 700};
    RecordingHost m_host;
    std::unique_ptr<CDialogMeetingChannelManager> m_dlg;
};

// SetUp has already opened the dialog, so the one request recorded is the opening query: code 1 to
// target 1, with no data.
TEST_F(ChannelManagerDialog, OpensOnTheDefaultsAndAsksTheChannel) {
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].target, 1);
    EXPECT_EQ(m_host.sent[0].code, 1);
    EXPECT_TRUE(m_host.sent[0].data.empty());
    EXPECT_EQ(m_dlg->GetGrid().cellCount, 4) << "the 2 x 2 grid";
    EXPECT_EQ(ComboOf(IDC_MCM_AUDIO_CODEC)->currentText(), "Speex(8HZ)");
    EXPECT_EQ(ComboOf(IDC_MCM_RESOLUTION)->currentText(), "1920x1080(1080p)");
    EXPECT_EQ(ComboOf(IDC_MCM_FRAME_RATE)->currentText(), "25(fps)");
    EXPECT_EQ(ComboOf(IDC_MCM_BITRATE)->currentText(), "2(mbps)");
    EXPECT_EQ(ComboOf(IDC_MCM_VIDEO_CODEC)->currentText(), "H264");
    EXPECT_EQ(ComboOf(IDC_MCM_LAYOUT_TYPE)->count(), 40);
    EXPECT_EQ(ComboOf(IDC_MCM_LAYOUT_TYPE)->currentData().toInt(), 1);
    EXPECT_EQ(ComboOf(IDC_MCM_CELL_COUNT)->currentText(), "2");
    EXPECT_EQ(m_dlg->m_strTitle.substr(m_dlg->m_strTitle.size() - 3), "(2)") << "channel 1 shown as 2";
}

// Type 25 offers only 5 and 6 cells, so the 2 shown at opening is raised to 5 and the count combo
// is refilled with two items.
TEST_F(ChannelManagerDialog, TypeComboRaisesTheCountAndRebuildsWithoutSendingThenApplySendsIt) {
    m_host.sent.clear();
    ChooseData(IDC_MCM_LAYOUT_TYPE, 25);
    EXPECT_TRUE(m_host.sent.empty()) << "a combo sends nothing";
    EXPECT_EQ(ComboOf(IDC_MCM_CELL_COUNT)->currentText(), "5");
    EXPECT_EQ(ComboOf(IDC_MCM_CELL_COUNT)->count(), 2) << "5 and 6";
    EXPECT_EQ(m_dlg->GetGrid().layout.Type, 25);
    EXPECT_EQ(m_dlg->GetGrid().layout.Number, 5);
    EXPECT_GT(m_dlg->GetGrid().cellCount, 4) << "rebuilt at once";
    ChooseData(IDC_MCM_PINP, 1);
    EXPECT_TRUE(m_host.sent.empty());
    Click(IDC_MCM_APPLY);
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].code, 3);
    // The layout record starts with type 25 in two bytes and count 5 in the next two, low byte
    // first; the 1 after them is the IDC_MCM_PINP choice. The remaining bytes are zero.
    EXPECT_EQ(m_host.sent[0].data, (Bytes{25, 0, 5, 0, 1, 0, 0, 0}));
}

// On a stream change the combos' values must be stored for the stream being left before those of
// the new one are loaded. In the other order, stream 0 would lose its 384 kbps and 5 fps.
TEST_F(ChannelManagerDialog, SwitchingStreamKeepsTheValuesOfTheOneLeft) {
    Choose(IDC_MCM_BITRATE, 2);     // 384 kbps on stream 0
    Choose(IDC_MCM_FRAME_RATE, 1);  // 5 fps
    Choose(IDC_MCM_STREAM, 1);
    EXPECT_EQ(ComboOf(IDC_MCM_BITRATE)->currentText(), "1(mbps)") << "stream 1's default";
    EXPECT_EQ(ComboOf(IDC_MCM_RESOLUTION)->currentText(), "1280x720(720p)");
    Choose(IDC_MCM_RESOLUTION, 3);
    Choose(IDC_MCM_STREAM, 0);
    EXPECT_EQ(ComboOf(IDC_MCM_BITRATE)->currentText(), "384(kbps)");
    EXPECT_EQ(ComboOf(IDC_MCM_FRAME_RATE)->currentText(), "5(fps)");
    m_host.sent.clear();
    Click(IDC_MCM_SAVE_ENCODER);
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].code, 2);
    // Saving sends all streams, not only the one shown. Stream 1 contributes resolution 4 and
    // stream 0 frame rate 5. The bit rates are 0x0180 = 384, 0x0400 = 1024 and the untouched
    // 0x0200 = 512.
    EXPECT_EQ(m_host.sent[0].data,
              (Bytes{20, 6, 6, 6, 1, 4, 3, 5, 25, 25, 0x80, 0x01, 0x00, 0x04, 0x00, 0x02}));
}

TEST_F(ChannelManagerDialog, AnswersShowInCombosChecksAndTheChannelRecord) {
    // Two header bytes and the 16-byte encoder record. Only stream 0, the one shown, is filled in:
    // resolution at 6, frame rate at 9, bit rate at 12 and 13. The combos show the nearest entry
    // upwards, so 12 fps reads 15 and 1000 kbps reads 1 mbps.
    Bytes encoder(18, 0);
    encoder[0] = 1;
    encoder[1] = 107;
    encoder[2] = 2;
    encoder[6] = 2;
    encoder[9] = 12;
    encoder[12] = 0xE8;
    encoder[13] = 0x03;  // 1000 kbps
    Reply(encoder);
    EXPECT_EQ(ComboOf(IDC_MCM_BITRATE)->currentText(), "1(mbps)");
    EXPECT_EQ(ComboOf(IDC_MCM_FRAME_RATE)->currentText(), "15(fps)");
    EXPECT_EQ(ComboOf(IDC_MCM_RESOLUTION)->currentText(), "1280x720(720p)");
    EXPECT_EQ(ComboOf(IDC_MCM_AUDIO_CODEC)->currentText(), "G723.1");
    Reply({1, 111, 1});
    EXPECT_EQ(m_dlg->IsDlgButtonChecked(IDC_MCM_AUTO), 1);
    EXPECT_EQ(m_dlg->IsDlgButtonChecked(IDC_MCM_MANUAL), 0);
    Reply({1, 15, 1});
    EXPECT_EQ(m_dlg->IsDlgButtonChecked(IDC_MCM_ROTATION), 1);
    // Target 0 is not this dialog's channel, so the voice check must stay off even though the
    // message is otherwise well formed.
    Reply({0, 16, 1});
    EXPECT_EQ(m_dlg->IsDlgButtonChecked(IDC_MCM_VOICE), 0) << "the other channel's";
    Reply({1, 108, 100, 1});
    EXPECT_EQ(m_host.channel.Muted, 1);
    // The id bytes F6 01 00 00 are 0x01F6 = 502, and the last byte is camera 2. Both are written
    // to the host's channel record, which the dialog reaches through GetAVChannel.
    Reply({1, 110, 0, 0xF6, 0x01, 0, 0, 2});
    EXPECT_EQ(m_host.channel.SpeakerId, 502u);
    EXPECT_EQ(m_host.channel.SpeakerChannel, 2);
}

TEST_F(ChannelManagerDialog, DropsSendByKindAndClearTheBuffer) {
    const RECT grid = m_dlg->GetGrid().gridRect;
    const RECT cell = m_dlg->GetGrid().cells[3].rect;
    // Cell rectangles count from the grid's corner while the drop message carries a dialog
    // position, so the grid's left and top are added to the middle of cell 3.
    const LPARAM at = MAKELPARAM(grid.left + (cell.left + cell.right) / 2, grid.top + (cell.top + cell.bottom) / 2);
    BYTE* buffer = GetShareBufferData();
    m_host.sent.clear();
    // The buffer is reached through a global function and outlives the dialog, so it is zeroed
    // here and again at the end to keep leftovers out of other tests.
    memset(buffer, 0, SHARE_BUFFER_SIZE);
    buffer[0] = 3;  // member 502's camera 2
    buffer[1] = 2;
    buffer[2] = 0xF6;
    buffer[3] = 0x01;
    m_dlg->SendMessage(WM_VIDEO_DROP, 0, at);
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].code, 8);
    EXPECT_EQ(m_host.sent[0].data, (Bytes{0, 0xF6, 0x01, 0, 0, 2, 3}));
    EXPECT_EQ(buffer[0], 0) << "cleared";
    // The buffer is cleared only after a drop the grid has taken. Kind 1 belongs to another
    // target, so it must still be there afterwards, whether it is dropped on a cell or beside the
    // grid.
    buffer[0] = 1;  // a wall cell: not for the grid, and left alone
    m_dlg->SendMessage(WM_VIDEO_DROP, 0, at);
    m_dlg->SendMessage(WM_VIDEO_DROP, 0, MAKELPARAM(grid.right + 5, grid.top + 5));
    EXPECT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(buffer[0], 1);
    buffer[0] = 2;  // a device channel dropped outside the grid: nothing either
    m_dlg->SendMessage(WM_VIDEO_DROP, 0, MAKELPARAM(grid.right + 5, grid.top + 5));
    EXPECT_EQ(m_host.sent.size(), 1u);
    memset(buffer, 0, SHARE_BUFFER_SIZE);
}

// In contrast to the layout combos, these buttons send at once. Closing all sends code 9 with 100
// in place of a cell, and the "1+4" button sends type 20 with count 4 as a layout record under
// code 3.
TEST_F(ChannelManagerDialog, CloseButtonsAndTheCloseNotice) {
    m_host.sent.clear();
    Click(IDC_MCM_CLOSE_ALL);
    Click(IDC_MCM_AUTO);
    Click(1084);  // "1+4"
    ASSERT_EQ(m_host.sent.size(), 3u);
    EXPECT_EQ(m_host.sent[0].code, 9);
    EXPECT_EQ(m_host.sent[0].data, Bytes{100});
    EXPECT_EQ(m_host.sent[1].code, 14);
    EXPECT_EQ(m_host.sent[1].data, Bytes{1});
    EXPECT_EQ(m_dlg->IsDlgButtonChecked(IDC_MCM_MANUAL), 0);
    EXPECT_EQ(m_host.sent[2].code, 3);
    EXPECT_EQ(m_host.sent[2].data, (Bytes{20, 0, 4, 0, 0, 0, 0, 0}));
    m_dlg->OnCancel();
    // The notice need not have reached the owner when OnCancel returns, so events are pumped until
    // it arrives, for 5 seconds at most.
    ASSERT_TRUE(PumpUntil([this] { return !m_owner.notices.empty(); }, 5000));
    EXPECT_EQ(m_owner.notices[0].first, static_cast<WPARAM>(DLGCODE_MEETING_CHANNEL_MANAGER));
    EXPECT_EQ(m_owner.notices[0].second, 0);
}

}  // namespace

// The monitoring layer against the fake management server with real channels: a device
// channel opened from the layer asks the server byte for byte, plays what the server's answer
// points at, and tells the device when it closes; refusals and time-outs show their pop-ups;
// sharing a channel tells exactly the call's other members.

#include "app/layers/MonitorFixture.h"

#include <filesystem>

#include "libs/mevik/video/VideoTestSupport.h"
#include "libs/uxora/Language.h"
#include "peers/FakeRelayServer.h"
#include "ui/dialogs/CDialogMessage.h"

using namespace monitortest;
using cmswire::Buf;

namespace {

// Gives a braced byte list a vector type, so it can stand as a macro argument; the call's own
// parentheses keep the list's commas from splitting that argument.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }

// The whole life of one channel in a single run: request, answer, moving picture, close notice.
// The directory record is read after each step, because its window state and reserved fields
// follow the cell.
TEST_F(MonitorTest, OpenPlaysTheAnswerAndCloseTellsTheDevice) {
    MovingPublisher publisher;
    // Must be running before the answer is built, since the answer carries its port. The stream id
    // is the one the answer names too.
    ASSERT_TRUE(publisher.Start(kStreamId));
    OpenMonitor();

    VideoLayoutWindow* cell = m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(WaitFrames(80014, 1));
    const PeerFrame request = FramesOf(80014)[0];
    // Channel 5001 is 0x1389, so its low byte 0x89 comes first. The leading 0 and the closing 1
    // are the second and last arguments of the open call.
    EXPECT_EQ(request.peer, 0u);
    // {u8 stream, u32 channel id, u8 flag}
    EXPECT_EQ(request.payload, Bytes({0, 0x89, 0x13, 0, 0, 1}));
    EXPECT_EQ(Record(kChannel)->dwWindowState, 3u);
    // Follows the stream argument of the open: 0 here, 1 in the placeholder test.
    EXPECT_EQ(Record(kChannel)->byReserved2, 0);
    EXPECT_TRUE(m_dlg->IsDeviceChannelOpen(kChannel));

    // Shown already: the same cell, no second request.
    EXPECT_EQ(m_dlg->OpenDeviceChannelCell(kChannel, 1, -1, -1, true, true, 1), cell);

    // Forgets repaints recorded up to here, so that finding the channel below proves the answer
    // asked for one.
    Dlg()->treeUpdates.clear();
    m_server.SendFrame(0, 80015, 0,
                       ChannelAnswer(0xA1, kDevice, kChannelNo, kChannel, kStreamId, publisher.GetPort()));
    // The answer id ends up in dwReserved, which makes it the sign that the answer was handled.
    // The close notice later sends the same 0xA1 back.
    ASSERT_TRUE(PumpUntil([&] { return Record(kChannel)->dwReserved == 0xA1; }, kWaitMs));
    EXPECT_EQ(Record(kChannel)->dwDeviceID, kDevice);
    EXPECT_EQ(Record(kChannel)->dwChannelNo, kChannelNo);
    EXPECT_EQ(Record(kChannel)->dwWindowState, 3u);
    EXPECT_NE(std::find(Dlg()->treeUpdates.begin(), Dlg()->treeUpdates.end(), kChannel),
              Dlg()->treeUpdates.end());
    ASSERT_NE(cell->GetChannel(), nullptr);

    // Playing: the picture changes from the waiting text to video, and then again as the
    // bar moves.
    QImage last = Grab(cell);
    int changes = 0;
    // Each grab that differs from the one before counts once and becomes the new reference. Going
    // from the waiting text to a frozen picture gives only 1, so reaching 2 needs a picture that
    // goes on changing.
    const bool moving = PumpUntil(
        [&] {
            const QImage now = Grab(cell);
            if (now != last) {
                ++changes;
                last = now;
            }
            return changes >= 2;
        },
        kWaitMs);
    EXPECT_TRUE(moving) << "no moving picture in the cell";

    m_dlg->CloseDeviceChannel(kChannel, true);
    EXPECT_EQ(Record(kChannel)->dwWindowState, 0u);
    EXPECT_FALSE(m_dlg->IsDeviceChannelOpen(kChannel));
    ASSERT_TRUE(WaitFrames(80017, 1));
    const PeerFrame notice = FramesOf(80017)[0];
    // The close notice is addressed to the device, whereas the open request went to peer 0.
    EXPECT_EQ(notice.peer, kDevice);
    // {answer id, device id, channel id, u8 channel number, u8 stream, 2 zero bytes}
    EXPECT_EQ(notice.payload, Bytes({0xA1, 0, 0, 0, 0xF4, 0x01, 0, 0, 0x89, 0x13, 0, 0, 3, 0, 0, 0}));
    // Counted only at the end: the close notice left after the repeated open, so a second request
    // would have come in ahead of it.
    EXPECT_EQ(FramesOf(80014).size(), 1u) << "the second open asked again";
}

// A snapshot of device channel 2 playing a picture of the fake relay (left half red, right
// half blue), at an injected clock: the file's name, a BMP of the stream's size, its colours.
TEST_F(MonitorTest, SnapshotOfAPlayingChannelIsABmpOfItsPicture) {
    constexpr int kW = 352, kH = 288;
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    stream.audioPerSecond = 0;
    stream.videoFrames = EncodeRedBlueFrames(6, 25, kW, kH);
    // Without encoded frames the relay has nothing to show, so the test stops here instead of
    // waiting for a picture.
    ASSERT_FALSE(stream.videoFrames.empty());
    relay.SetStream(stream);
    ASSERT_TRUE(relay.Start());
    OpenMonitor();
    constexpr DWORD kTwo = 2;
    // The fixture's directory holds only channel 5001, so this one is added with channel number 1,
    // the number its answer below repeats. Its id 2 turns up in the file name.
    m_dlg->AddChannel(kTwo, kDevice, 1, 2, 0, 0, 0.0, 0.0, 0, 0, "two");
    VideoLayoutWindow* cell = m_dlg->OpenDeviceChannelCell(kTwo, 0, -1, -1, true, true, 1);
    ASSERT_NE(cell, nullptr);
    m_server.SendFrame(0, 80015, 0, ChannelAnswer(0xA2, kDevice, 1, kTwo, kStreamId, relay.GetPort()));
    // The snapshot needs a decoded picture, so this waits until the cell itself shows red on the
    // left and blue on the right.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const QImage img = Grab(cell);
            // The grab has the widget's size, not the stream's; a cell that is still tiny or empty
            // is passed over and tried again on the next round.
            if (img.width() < 40 || img.height() < 60) return false;
            const QRgb left = img.pixel(img.width() / 4, img.height() / 2);
            const QRgb right = img.pixel(img.width() * 3 / 4, img.height() / 2);
            return qRed(left) > 170 && qBlue(left) < 80 && qBlue(right) > 170 && qRed(right) < 80;
        },
        kWaitMs))
        << "the picture never showed";

    // Fixes the time in the file name: date 20190812, time 090507, then 45 padded to 045. With the
    // real clock the name could not be compared.
    m_dlg->SetSnapshotClock([] { return SnapshotTime{2019, 8, 12, 9, 5, 7, 45}; });
    std::string path;
    ASSERT_EQ(m_dlg->SaveSnapshot(VWK_DEVICE, kTwo, 0, &path), 2);
    EXPECT_EQ(std::filesystem::path(path).filename(), "channel_2_20190812090507045.bmp");
    EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), "capture_bmp");
    QImage bmp;
    ASSERT_TRUE(bmp.load(QString::fromStdString(path), "BMP")) << path;
    // The saved picture has the stream's 352 x 288, whatever size the cell has on screen.
    EXPECT_EQ(bmp.width(), kW);
    EXPECT_EQ(bmp.height(), kH);
    // Sampled well inside each half (the codec blurs the border).
    const QRgb left = bmp.pixel(kW / 4, kH / 2);
    // Columns 88 and 264 each lie 88 pixels from the colour border at 176.
    const QRgb right = bmp.pixel(kW * 3 / 4, kH / 2);
    EXPECT_GT(qRed(left), 170);
    EXPECT_LT(qGreen(left), 80);
    EXPECT_LT(qBlue(left), 80);
    EXPECT_LT(qRed(right), 80);
    EXPECT_LT(qGreen(right), 80);
    EXPECT_GT(qBlue(right), 170);
    m_dlg->CloseDeviceChannel(kTwo, true);
}

TEST_F(MonitorTest, ChannelMissingFromTheDirectoryOpensWithAPlaceholder) {
    OpenMonitor();
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(6123, 1, -1, -1, true, true, 0), nullptr);
    const tag_CMS_CHANNEL_INFO* r = Record(6123);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dwID, 6123u);
    EXPECT_EQ(r->dwDeviceID, 0u);
    EXPECT_EQ(r->byKind, 2);
    EXPECT_EQ(r->dValue1, 0.0);
    EXPECT_EQ(r->dValue2, 0.0);
    // This field and wWindow have all their bits set, so a record that was merely zero-filled
    // would not pass.
    EXPECT_EQ(r->dwValue2, 0xFFFFFFFFu);
    // With no directory entry to name it, the channel is called by its id in decimal, and the
    // label lookup gives the same text.
    EXPECT_STREQ(r->szName, "6123");
    EXPECT_EQ(r->wWindow, 0xFFFF);
    EXPECT_EQ(r->dwWindowState, 3u);
    EXPECT_EQ(r->byReserved2, 1);
    EXPECT_STREQ(m_dlg->GetChannelLabel(6123), "6123");
    ASSERT_TRUE(WaitFrames(80014, 1));
    // 6123 is 0x17EB. The stream byte is 1 and the flag 0, the reverse of the first test, so
    // swapping the two would show.
    EXPECT_EQ(FramesOf(80014)[0].payload, Bytes({1, 0xEB, 0x17, 0, 0, 0}));
}

TEST_F(MonitorTest, RefusalShowsIdAndCodeAndTheCellWaitsOn) {
    OpenMonitor();
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    // A refusal carries the channel id and then the code, the order in which the pop-up's text
    // takes them.
    m_server.SendFrame(0, 80016, 0, Buf().U32(kChannel).U32(17).b);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() != nullptr; }, kWaitMs));
    CDialogMessage* popup = m_dlg->GetPopup();
    char expected[256];
    snprintf(expected, sizeof(expected), GetLanguageFormat("NUVRO", "open_chanel_failed", "dd"), 5001, 17);
    EXPECT_EQ(popup->m_strText, expected);
    // The comparison above would also hold if the language text had no number places; these two
    // searches make sure both numbers really appear.
    EXPECT_NE(popup->m_strText.find("5001"), std::string::npos);
    EXPECT_NE(popup->m_strText.find("17"), std::string::npos);
    EXPECT_EQ(popup->m_strTitle, GetLanguageString("NUVRO", "open_chanel_failed_title"));
    EXPECT_EQ(popup->m_nKind, POPUP_INFORMATION);
    EXPECT_EQ(popup->m_textColor, 0x323232u);
    EXPECT_EQ(popup->m_nCountdown, 10);
    // A refusal only informs: the cell and its window state stay as the open left them, unlike
    // after a time-out.
    EXPECT_TRUE(m_dlg->IsDeviceChannelOpen(kChannel));
    EXPECT_EQ(Record(kChannel)->dwWindowState, 3u);
}

TEST_F(MonitorTest, UnansweredOpenTimesOutClosesTheCellAndIgnoresALateAnswer) {
    OpenMonitor();
    // Replaces the 15 s limit. The timer still ticks once a second, so a tick sooner than 200 ms
    // after the open passes it over and the next one gives it up.
    m_dlg->SetPendingOpenLimit(200);
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    // The main window's 1-s timer finds it.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() != nullptr; }, kWaitMs));
    EXPECT_EQ(m_dlg->GetPopup()->m_strText, MonitorFormatOne("open_chanel_timeout", 5001));
    EXPECT_NE(m_dlg->GetPopup()->m_strText.find("5001"), std::string::npos);
    EXPECT_EQ(m_dlg->GetPopup()->m_nCountdown, 10);
    // Giving up closes the cell as well and resets the window state from 3 to 0.
    EXPECT_FALSE(m_dlg->IsDeviceChannelOpen(kChannel));
    EXPECT_EQ(Record(kChannel)->dwWindowState, 0u);

    // An answer after the time-out finds no waiting cell.
    m_server.SendFrame(0, 80015, 0, ChannelAnswer(0xB2, kDevice, kChannelNo, kChannel, kStreamId, 1));
    // A refusal for another id serves as a marker: it follows the late answer on the same
    // connection, so once its pop-up shows, the answer has been dealt with.
    m_server.SendFrame(0, 80016, 0, Buf().U32(9999).U32(1).b);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup()->m_strText.find("9999") != std::string::npos; },
                          kWaitMs));
    EXPECT_FALSE(m_dlg->IsDeviceChannelOpen(kChannel));
    // Still 0, so the late answer's id 0xB2 was not stored.
    EXPECT_EQ(Record(kChannel)->dwReserved, 0u);
}

// Two opens escape the short limit in different ways: 5001 gets its answer and 5002 is closed
// while still waiting. A pop-up would mean that one of them was still counted as pending.
TEST_F(MonitorTest, AnsweredOrClosedOpensDoNotTimeOut) {
    OpenMonitor();
    m_dlg->SetPendingOpenLimit(200);
    MovingPublisher publisher;
    ASSERT_TRUE(publisher.Start(kStreamId));
    m_dlg->AddChannel(5002, kDevice, 4, 2, 0, 0, 0.0, 0.0, 0, 0, "rear");
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(5002, 0, -1, -1, true, true, 1), nullptr);
    m_server.SendFrame(0, 80015, 0,
                       ChannelAnswer(0xA1, kDevice, kChannelNo, kChannel, kStreamId, publisher.GetPort()));
    ASSERT_TRUE(PumpUntil([&] { return Record(kChannel)->dwReserved == 0xA1; }, kWaitMs));
    m_dlg->CloseDeviceChannel(5002, true);
    PumpFor(2500);  // two ticks of the 1-s timer
    EXPECT_EQ(m_dlg->GetPopup(), nullptr);
    EXPECT_TRUE(m_dlg->IsDeviceChannelOpen(kChannel));
}

// Sharing into the call: which members hear of it.
TEST_F(MonitorTest, SharingTellsOnlyTheOtherMembersOfTheCall) {
    OpenMonitor();
    for (DWORD terminal : {7002u, 7003u}) {
        tag_CMS_USER_INFO user{};
        user.dwTerminalID = terminal;
        // User ids differ from terminal ids (7102 against 7002), so a relay addressed by user id
        // would fail the peer check.
        user.dwUserID = terminal + 100;
        snprintf(user.szName, sizeof(user.szName), "u%u", static_cast<unsigned>(terminal));
        m_dlg->AddUser(&user, 1);
    }
    struct Row {
        const char* what;
        bool on;
        bool inCall7002;
        bool meeting;
        std::vector<std::pair<uint32_t, uint32_t>> told;  // peer, sub-command
    };
    const Row rows[] = {
        {"on: the member in the call", true, true, false, {{7002, 8}}},
        {"off: the same member", false, true, false, {{7002, 9}}},
        {"nobody else in the call", true, false, false, {}},
        {"in a meeting", true, true, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The own terminal is in the call in each row yet stands in no row's list: the sender does
        // not tell itself.
        m_dlg->SetUserInCall(kOwnTerminal, 1);
        m_dlg->SetUserInCall(7002, row.inCall7002 ? 1 : 0);
        m_dlg->SetUserInCall(7003, 0);
        // The last row keeps 7002 marked as in the call but sets the meeting state, which alone
        // must silence the relays.
        m_dlg->SetBusyState(row.meeting ? BUSY_MEETING : (row.inCall7002 ? BUSY_CALL : BUSY_NONE));
        // The server keeps the frames of earlier rows, so this count marks where the present row's
        // relays begin.
        const size_t before = FramesOf(80011).size();
        m_dlg->SetChannelBroadcast(kChannel, row.on);
        EXPECT_EQ(m_dlg->IsChannelBroadcasting(kChannel), row.on);
        // Sharing opens the channel by itself, as no open call comes before it; in the "off" row
        // the channel stays closed.
        EXPECT_EQ(m_dlg->IsDeviceChannelOpen(kChannel), row.on);
        // A marker after the row: every relay of the row arrived before it.
        const size_t markers = FramesOf(80044).size();
        m_dlg->SendCommand80044(1);
        ASSERT_TRUE(WaitFrames(80044, markers + 1));
        std::vector<PeerFrame> relays = FramesOf(80011);
        relays.erase(relays.begin(), relays.begin() + static_cast<long>(before));
        // Has to hold before the loop, which uses the same index into the expected list.
        ASSERT_EQ(relays.size(), row.told.size());
        for (size_t i = 0; i < relays.size(); ++i) {
            EXPECT_EQ(relays[i].peer, row.told[i].first);
            // {u32 sub-command, u8 call type 0, u32 channel id}
            EXPECT_EQ(relays[i].payload, Buf().U32(row.told[i].second).U8(0).U32(kChannel).b);
        }
        // Closes the channel so that the next row starts from a closed one and its open state
        // comes from its own sharing call.
        m_dlg->CloseDeviceChannel(kChannel, true);
    }
}

}  // namespace

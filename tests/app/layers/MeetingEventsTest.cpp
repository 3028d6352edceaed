// The meeting layer's room events against the fake meeting server: sources opened, closed and
// moved on the local meeting screen without a word back to the room, the room state (board,
// mute, layout, full screen), the own member's view, member video keys, who may remove this
// terminal from the room, and the cell tools on the room's cells.

#include "app/layers/MeetingLayerFixture.h"
#include "app/layout/VideoLayout.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WBWindowSource.h"
#include "cms/CMeetingCommands.h"
#include "libs/boardcast/IBoardcast.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/channels/api/CAVManager.h"
#include "peers/MeetingWire.h"
#include "support/RecordingAVManager.h"
#include "ui/dialogs/CDialogVideoChannelControl.h"
#include "ui/dialogs/LayoutSettingModel.h"
#include "ui/dialogs/VideoLayoutSetting.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"

using namespace meetingtest;

namespace {

// The own member is 11 in room commands, while the wall knows his camera as VWK_LOCAL with first
// id 0. Tests translate between the two, so both forms appear below.
constexpr DWORD kOwnMember = 11;  // the fixture's login script
constexpr DWORD kOther = 12;
constexpr DWORD kOtherUser = 5012;
constexpr uint32_t kCamera0Key = 70010;
constexpr DWORD kDevice = 500, kDeviceChannel = 5001;  // a camera box's channel in the directory
constexpr DWORD kEndpoint = 77;

// A member record whose relay is a closed port of this host, so his cells never reach out.
std::vector<uint8_t> LocalMember(uint32_t userId, uint32_t memberId, uint8_t role, uint32_t keyBase = 1200) {
    // The record is patched in place at fixed offsets. All 30 address bytes are cleared first
    // because the nine copied characters bring no terminator; the zeros left behind them end the
    // string. The port at offset 144 is written as a little-endian 16-bit value.
    std::vector<uint8_t> m = meetingwire::Member(userId, memberId, 2, role, 0, 0, keyBase);
    memset(m.data() + 24, 0, 30);
    memcpy(m.data() + 24, "127.0.0.1", 9);
    PutU16LE(m.data() + 144, 1);
    return m;
}

// A source command: u8 kind, u32 id, u8 channel, then the bytes given.
std::vector<uint8_t> Source(uint8_t kind, uint32_t id, uint8_t channel, std::vector<uint8_t> tail) {
    // The id starts at the odd offset 1, so it is written through PutU32LE rather than as a whole
    // integer. Source(SOURCE_MEMBER, 12, 0, {2, 4, 1}) gives nine bytes: the kind, 12 0 0 0, the
    // channel 0, then 2 4 1.
    std::vector<uint8_t> p(6, 0);
    p[0] = kind;
    PutU32LE(p.data() + 1, id);
    p[5] = channel;
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// Fixture for a terminal in a room with one other member. A test opens the window, calls Enter
// once per room visit, and then feeds room frames through Send, which returns after they were
// handled. The helpers use ASSERT macros, which leave just the helper itself, so callers wrap them
// in ASSERT_NO_FATAL_FAILURE to stop the test too.
class MeetingEvents : public MeetingLayer {
protected:
    // The reply and the relay frame are registered here, before a test body opens the window, so
    // that they are in place for the login that Enter later waits on.
    void SetUp() override {
        MeetingLayer::SetUp();
        // The own camera 0 has a stream key and relay blocks (of a closed port), so its cell
        // can open.
        m_server.SetLoginReply("op", 7001, LoginReply(7001, kCamera0Key));
        // Both relay blocks travel in one frame, one directly after the other. The first has id
        // 31, which is the value Enter looks for to know that the frame was handled.
        std::vector<uint8_t> relays = cmswire::VtduBlock(31, "127.0.0.1", 1);
        const std::vector<uint8_t> second = cmswire::VtduBlock(32, "127.0.0.1", 1);
        relays.insert(relays.end(), second.begin(), second.end());
        m_server.AddFrameAfterLogin("op", 80013, 0, relays);
    }
    // In the room with that own role; the other member (role 5) is known.
    void Enter(uint8_t role) {
        // The relay blocks arrive some time after the login. Without this wait a test could try to
        // open the own camera before the window knows its relays.
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetVtduAddress1()->ID == 31; }, kWaitMs));
        ASSERT_TRUE(EnterRoomBy(role));
        // Tests that loop over roles enter several times, and each entry is a new session on the
        // fake server. The newest index is taken here so that frames go to, and are counted on,
        // the current visit.
        m_session = m_meeting.GetSessionCount() - 1;
        ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_JOIN, 0, LocalMember(kOtherUser, kOther, 5)));
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->FindMember(kOther) != nullptr; }, kWaitMs));
    }
    // Every frame sent before this one has been handled: the other member's channel count
    // changes with it.
    void Settle() {
        // The marker alternates between 1 and 2, so two settles in a row wait for different
        // counts. With a fixed value the second wait would pass at once on what the first one
        // left, and prove nothing about the frames in between.
        m_marker = m_marker == 1 ? 2 : 1;
        ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_CHANNELS, kOther, {m_marker}));
        ASSERT_TRUE(PumpUntil(
            [&] {
                // An unknown member keeps the wait going until it times out, so Settle needs the
                // other member in the room. The test in which he leaves sends that frame directly
                // for this reason.
                const tag_MEETING_MEMBER_INFO* m = m_dlg->FindMember(kOther);
                return m != nullptr && m->ChannelCount == m_marker;
            },
            kWaitMs));
    }
    // Sends one frame and settles, so a test can check the result in its next line without
    // polling. The peer is the member the frame comes from, 0 by default. Frames that end the
    // session or remove the other member must go through SendFrame, because the settling marker
    // could not take effect after them.
    void Send(uint32_t cmd, const std::vector<uint8_t>& payload, uint32_t peer = 0) {
        ASSERT_TRUE(m_meeting.SendFrame(m_session, cmd, peer, payload));
        Settle();
    }
    // Frames of the room commands this terminal has sent.
    size_t SentRoomCommands() {
        // The sum over the whole session says little by itself; callers compare it before and
        // after an event. A new kind of room command that must not be echoed has to be added to
        // this list to be noticed.
        size_t n = 0;
        for (uint32_t cmd : {CMS_MSG_SOURCE_OPEN, CMS_MSG_SOURCE_CLOSE, CMS_MSG_SOURCE_MOVE, CMS_MSG_SOURCE_FOCUS,
                             CMS_MSG_SOURCES_CLEAR, CMS_MSG_WHITEBOARD_STATE, CMS_MSG_MEETING_LAYOUT,
                             CMS_MSG_FULL_SCREEN}) {
            n += m_meeting.GetFrames(m_session, cmd).size();
        }
        return n;
    }
    // {screen, cell} of the content, {-1, -1} while no cell shows it.
    std::pair<int, int> Where(int kind, DWORD first, DWORD second) {
        // A missing cell becomes a pair that no real cell can have, so tests compare place and
        // absence in the same way. The second number is the cell's index within its screen, not
        // across the wall.
        VideoLayoutWindow* cell = m_dlg->FindVideoWindow(kind, first, second);
        if (cell == nullptr) {
            return {-1, -1};
        }
        return {m_dlg->FindVideoWindowScreen(kind, first, second), cell->GetIndex()};
    }
    // The screen's layout is a 3 x 3 grid, so every screen has nine cells and no big one.
    void GridOfNine(int screen) {
        // The remaining fields stay zero. The layout is stored as well as shown: the room layout
        // test reads the number 3 back through LoadVideoWindowsLayout right after calling this.
        tag_VIDEO_WINDOWS_LAYOUT grid{};
        grid.Type = 1;
        grid.Number = 3;
        grid.Screen = static_cast<int8_t>(screen);
        m_dlg->ApplyLayout(&grid, false);
    }

    // The cells' channels only record; the scope outlives the window.
    RecordingAVManagerScope m_channels;
    // Index of the current room visit on the fake server, set by Enter. Send, Settle and the frame
    // counts all rely on it, so they are meaningful after Enter.
    size_t m_session = 0;
    // The channel count last sent by Settle. It starts at 0, so the first settle sends 1.
    uint8_t m_marker = 0;
};

// A room state block whose layout is a 3 x 3 grid.
std::vector<uint8_t> StateOfNine(uint8_t allMuted, uint8_t whiteboardOpen) {
    // A state block carries a layout that the window applies along with the rest. Keeping it at 3
    // x 3 preserves the grid a test has set up, so that a board announced for cell 3 finds that
    // cell. Byte 0 is the layout's type and byte 2 its number.
    std::vector<uint8_t> state = meetingwire::State(allMuted, whiteboardOpen);
    state[0] = 1;
    state[2] = 3;
    return state;
}

// ---- sources -----------------------------------------------------------------------------

TEST_F(MeetingEvents, RoomSourcesLandOnTheMeetingScreenAndNothingGoesBack) {
    // One event and its outcome: what is shown beforehand, the command with its last bytes, and
    // where the content must be afterwards. The tail depends on the command: screen, cell and mode
    // for an open, one flag for a close, screen and cell for a move.
    struct Row {
        const char* name;
        uint8_t kind;
        bool own;
        int openScreen, openCell;  // the cell shown before the event; screen -1: none
        uint32_t cmd;
        std::vector<uint8_t> tail;  // the command's bytes after the channel
        int screen, cell;           // afterwards; cell -2: any cell of that screen
    };
    // The meeting screen is screen 0 here. An open with mode 1 takes the cell but not the sender's
    // screen: {2, 4, 1} lands at screen 0, cell 4. With mode 0 just the own camera opens, away
    // from the meeting screen. For members, close flag 0 closes on other screens too, while
    // channels, devices and endpoints stay there even with flag 0. A move to {7, 100} ends at
    // screen 1, cell 0.
    const Row rows[] = {
        {"ownOpenMode0GoesToAnotherScreen", SOURCE_MEMBER, true, -1, 0, CMS_MSG_SOURCE_OPEN, {0, 2, 0}, 1, -2},
        {"ownOpenMode1AtItsCell", SOURCE_MEMBER, true, -1, 0, CMS_MSG_SOURCE_OPEN, {3, 2, 1}, 0, 2},
        {"otherOpenMode1AtItsCellWhateverItsScreen", SOURCE_MEMBER, false, -1, 0, CMS_MSG_SOURCE_OPEN, {2, 4, 1},
         0, 4},
        {"otherOpenMode0OpensNothing", SOURCE_MEMBER, false, -1, 0, CMS_MSG_SOURCE_OPEN, {0, 4, 0}, -1, -1},
        {"otherOpenAgainMoves", SOURCE_MEMBER, false, 0, 1, CMS_MSG_SOURCE_OPEN, {0, 5, 1}, 0, 5},
        {"otherOpenAgainMode0Stays", SOURCE_MEMBER, false, 0, 1, CMS_MSG_SOURCE_OPEN, {0, 5, 0}, 0, 1},
        {"otherCloseFlag1OffMeetingScreenStays", SOURCE_MEMBER, false, 1, 0, CMS_MSG_SOURCE_CLOSE, {1}, 1, 0},
        {"otherCloseFlag1OnMeetingScreenCloses", SOURCE_MEMBER, false, 0, 0, CMS_MSG_SOURCE_CLOSE, {1}, -1, -1},
        {"otherCloseFlag0ClosesAnywhere", SOURCE_MEMBER, false, 1, 0, CMS_MSG_SOURCE_CLOSE, {0}, -1, -1},
        {"ownCloseFlag1MovesOffTheMeetingScreen", SOURCE_MEMBER, true, 0, 3, CMS_MSG_SOURCE_CLOSE, {1}, 1, -2},
        {"ownCloseFlag0Closes", SOURCE_MEMBER, true, 0, 3, CMS_MSG_SOURCE_CLOSE, {0}, -1, -1},
        {"moveToScreen7GoesToTheFirstOtherFree", SOURCE_MEMBER, false, 0, 2, CMS_MSG_SOURCE_MOVE, {7, 100}, 1, 0},
        {"moveToCellOfScreen2", SOURCE_MEMBER, false, 0, 2, CMS_MSG_SOURCE_MOVE, {2, 6}, 2, 6},
        {"moveOfAClosedSourceOpensNothing", SOURCE_MEMBER, false, -1, 0, CMS_MSG_SOURCE_MOVE, {0, 6}, -1, -1},
        {"boardOpenOpensNothing", SOURCE_WHITEBOARD, false, -1, 0, CMS_MSG_SOURCE_OPEN, {0, 3, 1}, -1, -1},
        {"channelOpenMode1AtItsCell", SOURCE_AV_CHANNEL, false, -1, 0, CMS_MSG_SOURCE_OPEN, {3, 4, 1}, 0, 4},
        {"channelOpenMode0OpensNothing", SOURCE_AV_CHANNEL, false, -1, 0, CMS_MSG_SOURCE_OPEN, {0, 4, 0}, -1, -1},
        {"channelCloseOnMeetingScreenCloses", SOURCE_AV_CHANNEL, false, 0, 2, CMS_MSG_SOURCE_CLOSE, {1}, -1, -1},
        {"channelCloseOffMeetingScreenStays", SOURCE_AV_CHANNEL, false, 1, 2, CMS_MSG_SOURCE_CLOSE, {0}, 1, 2},
        {"deviceOpenMode1AtItsCell", SOURCE_DEVICE_CHANNEL, false, -1, 0, CMS_MSG_SOURCE_OPEN, {2, 4, 1}, 0, 4},
        {"deviceOpenMode0OpensNothing", SOURCE_DEVICE_CHANNEL, false, -1, 0, CMS_MSG_SOURCE_OPEN, {0, 4, 0}, -1, -1},
        {"deviceOpenAgainMoves", SOURCE_DEVICE_CHANNEL, false, 0, 1, CMS_MSG_SOURCE_OPEN, {0, 5, 1}, 0, 5},
        {"deviceCloseOnMeetingScreenCloses", SOURCE_DEVICE_CHANNEL, false, 0, 2, CMS_MSG_SOURCE_CLOSE, {1}, -1, -1},
        {"deviceCloseOffMeetingScreenStays", SOURCE_DEVICE_CHANNEL, false, 1, 2, CMS_MSG_SOURCE_CLOSE, {0}, 1, 2},
        {"deviceMoveToScreen7GoesToTheFirstOtherFree", SOURCE_DEVICE_CHANNEL, false, 0, 2, CMS_MSG_SOURCE_MOVE,
         {7, 100}, 1, 0},
        {"endpointOpenMode1AtItsCell", SOURCE_H323_ENDPOINT, false, -1, 0, CMS_MSG_SOURCE_OPEN, {2, 4, 1}, 0, 4},
        {"endpointOpenMode0OpensNothing", SOURCE_H323_ENDPOINT, false, -1, 0, CMS_MSG_SOURCE_OPEN, {0, 4, 0}, -1,
         -1},
        {"endpointOpenAgainMoves", SOURCE_H323_ENDPOINT, false, 0, 1, CMS_MSG_SOURCE_OPEN, {0, 5, 1}, 0, 5},
        {"endpointCloseOnMeetingScreenCloses", SOURCE_H323_ENDPOINT, false, 0, 2, CMS_MSG_SOURCE_CLOSE, {1}, -1, -1},
        {"endpointCloseOffMeetingScreenStays", SOURCE_H323_ENDPOINT, false, 1, 2, CMS_MSG_SOURCE_CLOSE, {0}, 1, 2},
        {"endpointMoveToCellOfScreen2", SOURCE_H323_ENDPOINT, false, 0, 2, CMS_MSG_SOURCE_MOVE, {2, 6}, 2, 6},
    };
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_CONTROLLER));
    // The rows use screens 0 to 2 and cells up to 6, so all screens get the nine-cell grid before
    // the first row runs.
    for (int s = 0; s < VWL_MAX_SCREENS; ++s) {
        GridOfNine(s);
    }
    // The directory's camera box with its channel; the room's AV channel 1 and an endpoint
    // whose channel 1 has a stream id.
    m_dlg->AddDevice(0, kDevice, 1, 0, 1, 0, 0.0, 0.0, 0, 0, "cam-box", 1);
    m_dlg->AddChannel(kDeviceChannel, kDevice, 3, 2, 0, 0, 0.0, 0.0, 0, 0, "front");
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_AV_CHANNEL, meetingwire::AVChannel(1, "mcu-1", 0, 0)));
    // An H.323 frame is one operation byte followed by the endpoint record. The list {0, 900}
    // leaves channel 0 without a stream and gives channel 1 the stream 900, which is why the
    // endpoint rows work on channel 1.
    std::vector<uint8_t> endpoint = {H323_OP_ENDPOINT_INFO};
    const std::vector<uint8_t> record = meetingwire::Endpoint(kEndpoint, "10.1.1.1", "gate", 1, {0, 900});
    endpoint.insert(endpoint.end(), record.begin(), record.end());
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_H323, endpoint));
    ASSERT_NE(m_dlg->FindH323Endpoint(kEndpoint), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A cell left by the previous row would change the next result. The row
        // otherOpenMode1AtItsCellWhateverItsScreen leaves member 12 at cell 4; the mode 0 open
        // after it would then find him shown and keep him there, instead of opening nothing.
        m_dlg->CloseAllVideoWindows(false);
        // The meeting's AV channel 1 (channel 0 brings the own camera along), the endpoint's
        // channel 1, the device channel's cell keyed by its stream 0.
        const bool channel = row.kind == SOURCE_AV_CHANNEL;
        const bool gateway = row.kind == SOURCE_H323_ENDPOINT;
        const bool device = row.kind == SOURCE_DEVICE_CHANNEL;
        const uint8_t number = channel || gateway ? 1 : 0;
        // The wall and the room name the same content differently, so two sets of ids are
        // prepared: kind and first look the cell up on the wall, id goes into the command. They
        // differ for the own camera, which is VWK_LOCAL with 0 on the wall and member 11 in the
        // room.
        int kind = row.own ? VWK_LOCAL : VWK_USER;
        DWORD first = row.own ? 0 : kOther;
        uint32_t id = row.own ? kOwnMember : kOther;
        if (row.kind == SOURCE_WHITEBOARD) {
            kind = VWK_WHITEBOARD;
            first = id = 0;
        } else if (channel) {
            kind = VWK_MEETING;
            first = id = kRoomId;
        } else if (gateway) {
            kind = VWK_GATEWAY;
            first = id = kEndpoint;
        } else if (device) {
            kind = VWK_DEVICE;
            first = id = kDeviceChannel;
        }
        // The starting cell is opened through the window's own methods, not by a room command, so
        // that the row tests one event alone. Its place is asserted afterwards; otherwise a row
        // that expects a closed cell would pass although nothing had ever been open.
        if (row.openScreen >= 0) {
            if (channel) {
                ASSERT_TRUE(m_dlg->OpenMeetingWindow(number, row.openScreen, row.openCell, 0, 0));
            } else if (gateway) {
                ASSERT_TRUE(m_dlg->OpenGatewayChannel(id, number, row.openScreen, row.openCell, 0, 0));
            } else if (device) {
                // This call's result is not checked here as the others are; the place check after
                // the branches covers it.
                m_dlg->OpenDeviceChannel(id, 0, row.openScreen, row.openCell, 0, 0, 0);
            } else {
                ASSERT_TRUE(m_dlg->OpenMemberVideo(id, 0, row.openScreen, row.openCell, 0, 0));
            }
            ASSERT_EQ(Where(kind, first, number), std::make_pair(row.openScreen, row.openCell));
        }
        // Counted after the starting cell was opened, so that room commands already received from
        // that step are not taken for an answer to the event.
        const size_t sentBefore = SentRoomCommands();
        ASSERT_NO_FATAL_FAILURE(Send(row.cmd, Source(row.kind, id, number, row.tail)));
        const std::pair<int, int> at = Where(kind, first, number);
        EXPECT_EQ(at.first, row.screen);
        if (row.cell != -2) {
            EXPECT_EQ(at.second, row.cell);
        }
        // The absence of a frame cannot be waited for with a condition, so a late answer gets a
        // fixed time to arrive before the counts are compared.
        PumpFor(100);
        EXPECT_EQ(SentRoomCommands(), sentBefore) << "the terminal answered the room";
    }
}

// Member 12 sits on the meeting screen 0 and the own camera on screen 1. Focus with 1 maximizes
// the member's cell and 0 restores it. The clear must then close his cell and leave the own camera
// where it is.
TEST_F(MeetingEvents, FocusAndClearWorkOnTheMeetingScreenOnly) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_CONTROLLER));
    GridOfNine(0);
    GridOfNine(1);
    ASSERT_TRUE(m_dlg->OpenMemberVideo(kOther, 0, 0, 2, 0, 0));
    ASSERT_TRUE(m_dlg->OpenMemberVideo(kOwnMember, 0, 1, 0, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_SOURCE_FOCUS, Source(SOURCE_MEMBER, kOther, 0, {1})));
    EXPECT_TRUE(m_dlg->GetScreen(0)->HasMaximized());
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_SOURCE_FOCUS, Source(SOURCE_MEMBER, kOther, 0, {0})));
    EXPECT_FALSE(m_dlg->GetScreen(0)->HasMaximized());
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_SOURCES_CLEAR, {}));
    EXPECT_EQ(Where(VWK_USER, kOther, 0).first, -1);
    EXPECT_EQ(Where(VWK_LOCAL, 0, 0).first, 1) << "a cell of another screen was closed";
}

// ---- room state ----------------------------------------------------------------------------

// A real board whose applied blocks are kept, so that a test sees what reached it.
class KeepingBoard : public IBoardcast {
public:
    // The list is static because the wall creates and releases the board itself, so a test has no
    // board object to ask. It outlives the boards and is shared by all of them, which is why a
    // test clears it first.
    static std::vector<std::vector<uint8_t>>& Applied() {
        static std::vector<std::vector<uint8_t>> applied;
        return applied;
    }
    // Has the shape of a board factory. If the real board cannot be made it returns false and
    // leaves the output pointer as it was. The sink goes to the real board, so its events bypass
    // this wrapper; just the calls towards the board pass through here.
    static bool Make(IBoardcast** board, IBoardcastEvent* sink) {
        IBoardcast* real = nullptr;
        if (!CreateBoardcast(&real, sink)) return false;
        *board = new KeepingBoard(real);
        return true;
    }
    bool Attach(CWnd* parent) override { return m_real->Attach(parent); }
    // Releases the wrapped board first and then deletes the wrapper, so no member may be used
    // after this call. The destructor is private, which makes Release the way to end such an
    // object.
    void Release() override {
        m_real->Release();
        delete this;
    }
    CWnd* GetWindow() override { return m_real->GetWindow(); }
    bool LoadPicture(const char* path) override { return m_real->LoadPicture(path); }
    bool SavePicture(const char* path) override { return m_real->SavePicture(path); }
    // The bytes are copied before they are passed on, so the record does not depend on the
    // caller's buffer or on whether the real board can read the block.
    void ApplyData(const void* data, int length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        Applied().emplace_back(p, p + length);
        m_real->ApplyData(data, length);
    }

private:
    explicit KeepingBoard(IBoardcast* real) : m_real(real) {}
    ~KeepingBoard() = default;
    IBoardcast* m_real;
};

// Checks both sides of the board's opening: data that comes before it is dropped, not kept for
// later, and data that comes after it arrives unchanged.
TEST_F(MeetingEvents, RoomWhiteboardDataReachesTheBoardCellOnly) {
    KeepingBoard::Applied().clear();
    // The factory is static and so shared by all windows. It is swapped before any board cell can
    // be made, and the previous one is kept for putting back at the end.
    const WBWindowSource::BoardFactory before = WBWindowSource::SetBoardFactory(&KeepingBoard::Make);
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_CONTROLLER));
    GridOfNine(0);
    const std::vector<uint8_t> block = {1, 2, 3, 4, 5};  // the board skips what does not read
    // No board cell yet: the data is dropped.
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_WHITEBOARD_DATA, block, kOther));
    EXPECT_TRUE(KeepingBoard::Applied().empty());
    std::vector<uint8_t> open = StateOfNine(0, 1);
    open[15] = 3;  // WhiteboardWindow
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, open));
    ASSERT_EQ(Where(VWK_WHITEBOARD, 0, 0), std::make_pair(0, 3));
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_WHITEBOARD_DATA, block, kOther));
    // A size of exactly one also shows that the earlier block was not replayed when the board
    // opened.
    ASSERT_EQ(KeepingBoard::Applied().size(), 1u) << "the room's data did not reach the board";
    EXPECT_EQ(KeepingBoard::Applied()[0], block);
    // The board is closed while the replaced factory is still in place, before the previous one
    // returns.
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, StateOfNine(0, 0)));
    WBWindowSource::SetBoardFactory(before);
}

// The room's state opens the board at cell 3 and closes it again, and neither may be sent back as
// this terminal's own doing. The local board at the end is the counterpart: it is reported, so the
// earlier silence did not come from a link that reports nothing.
TEST_F(MeetingEvents, RoomStateOpensAndClosesTheBoardWithoutReportingIt) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_CONTROLLER));
    GridOfNine(0);
    std::vector<uint8_t> open = StateOfNine(0, 1);
    open[15] = 3;  // WhiteboardWindow
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, open));
    EXPECT_EQ(Where(VWK_WHITEBOARD, 0, 0), std::make_pair(0, 3));
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, StateOfNine(0, 0)));
    EXPECT_EQ(Where(VWK_WHITEBOARD, 0, 0).first, -1);
    PumpFor(200);
    EXPECT_TRUE(m_meeting.GetFrames(m_session, CMS_MSG_WHITEBOARD_STATE).empty());
    // The operator's own board is reported with its cell, and its close too.
    m_dlg->ShowWhiteboard(4, false, true);
    // The report is two bytes: 1 for an open board, then its cell 4.
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(m_session, CMS_MSG_WHITEBOARD_STATE, kWaitMs, &f));
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{1, 4}));
}

// The mute can be set by the state block's flag or by the permission command, but a cleared flag
// does not lift it. A REMOTE_MUTE permission with value 0 that concerns this terminal does.
TEST_F(MeetingEvents, ClearedAllMutedKeepsTheMuteUntilTheRemoteMutePermissionClearsIt) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
    CAVManager* av = m_dlg->GetAVManager();
    ASSERT_NE(av, nullptr);
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, meetingwire::State(1, 0)));
    EXPECT_EQ(av->GetMeetingMute(), 1);
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, meetingwire::State(0, 0)));
    EXPECT_EQ(av->GetMeetingMute(), 1);
    // Another kind, or another member, leaves it.
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_PERMISSION, {PERMIT_PTZ, 0, 0, 0, 0, 0}));
    // The permission payload is the kind, the value, then the member as a four-byte little-endian
    // id. This one names member 12, so the own mute must stay.
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_PERMISSION, {REMOTE_MUTE, 0, kOther, 0, 0, 0}));
    EXPECT_EQ(av->GetMeetingMute(), 1);
    // Member 0 names nobody in particular and applies to this terminal as well; the next command
    // shows that its own id 11 works too.
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_PERMISSION, {REMOTE_MUTE, 0, 0, 0, 0, 0}));
    EXPECT_EQ(av->GetMeetingMute(), 0);
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_PERMISSION, {REMOTE_MUTE, 1, kOwnMember, 0, 0, 0}));
    EXPECT_EQ(av->GetMeetingMute(), 1);
}

TEST_F(MeetingEvents, RoomLayoutRearrangesTheLocalMeetingScreenWhateverItsScreenByte) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_CONTROLLER));
    // The local meeting screen is 1 while the frames below say screen 2, so a layout applied by
    // the frame's screen byte would show up on the wrong screen.
    m_dlg->SetMeetingScreen(1);
    for (int s = 0; s < VWL_MAX_SCREENS; ++s) {
        GridOfNine(s);
    }
    int type = 0, number = 0, pinp = 0;
    // Makes sure that screen 2's stored number is 3 beforehand. The rows send 4 and 2, so a stray
    // write to that entry could not go unnoticed.
    LoadVideoWindowsLayout(2, &type, &number, &pinp);
    ASSERT_EQ(number, 3);
    const struct {
        const char* name;
        uint32_t cmd;
        uint8_t number;
    } rows[] = {{"layoutCommand", CMS_MSG_MEETING_LAYOUT, 4}, {"stateBlock", CMS_MSG_MEETING_STATE, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The layout stands at the head of both payloads, alone in the eight-byte layout command
        // and followed by more in the state block, so the same offsets can be filled for either.
        std::vector<uint8_t> payload =
            row.cmd == CMS_MSG_MEETING_STATE ? meetingwire::State(0, 0) : std::vector<uint8_t>(8, 0);
        payload[0] = 1;           // Type: grid
        payload[2] = row.number;  // Number
        payload[4] = 0;           // PINP
        payload[5] = 2;           // Screen: the sender's screen 2
        ASSERT_NO_FATAL_FAILURE(Send(row.cmd, payload));
        EXPECT_EQ(m_dlg->GetScreen(1)->GetLayout().Number, row.number);
        EXPECT_EQ(m_dlg->GetScreen(2)->GetLayout().Number, 3) << "screen 2 was rearranged";
        LoadVideoWindowsLayout(2, &type, &number, &pinp);
        EXPECT_EQ(number, 3) << "[vwl_2] was written";
        LoadVideoWindowsLayout(1, &type, &number, &pinp);
        EXPECT_EQ(number, row.number);
    }
}

// The command switches full screen on and off, whereas the state block's byte 11 can just switch
// it on. The last check makes sure that following the room is not reported back to it.
TEST_F(MeetingEvents, FullScreenFollowsTheRoom) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_FULL_SCREEN, {1}));
    EXPECT_TRUE(m_dlg->IsFullScreen());
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_FULL_SCREEN, {0}));
    EXPECT_FALSE(m_dlg->IsFullScreen());
    std::vector<uint8_t> state = meetingwire::State(0, 0);
    state[11] = 1;  // FullScreen
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, state));
    EXPECT_TRUE(m_dlg->IsFullScreen());
    state[11] = 0;
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_STATE, state));
    EXPECT_TRUE(m_dlg->IsFullScreen()) << "a cleared flag leaves the display as it is";
    PumpFor(100);
    EXPECT_TRUE(m_meeting.GetFrames(m_session, CMS_MSG_FULL_SCREEN).empty());
}

// ---- the own member -----------------------------------------------------------------------

TEST_F(MeetingEvents, OwnRoleDecidesTreeAndBottomBarAndLeavingGivesBothBack) {
    // The role alone decides what is shown in the room; treeBefore decides what comes back. For
    // controllerWithTreeHidden the tree goes from hidden to shown on entry and to hidden again
    // after leaving, and the ini entry goes 0, 1, 0.
    const struct {
        const char* name;
        uint8_t role;
        int treeBefore;
        bool shown;
    } rows[] = {
        {"attendee", MEETING_USER_ATTENDEE, 1, false},
        {"attendeeWithTreeHidden", MEETING_USER_ATTENDEE, 0, false},
        {"host", MEETING_USER_HOST, 1, true},
        {"controllerWithTreeHidden", MEETING_USER_CONTROLLER, 0, true},
    };
    OpenMeetingWindow();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The window's flag and the ini entry start with the same value, so the checks after
        // leaving can tell that both were restored.
        m_dlg->SetShowMainTree(static_cast<BYTE>(row.treeBefore));
        WriteIniInt2("Generic", "ShowMainTree", row.treeBefore, "data\\nuvro.ini");
        // Screen 2 is chosen before entry so that the difference shows: a host or controller keeps
        // it, while an attendee is moved to screen 0, and the focus goes with it.
        m_dlg->SetMeetingScreen(2);
        ASSERT_NO_FATAL_FAILURE(Enter(row.role));
        EXPECT_EQ(m_dlg->IsMainTreeShown(), row.shown);
        EXPECT_EQ(m_dlg->IsBottomBarShown(), row.shown);
        EXPECT_EQ(ReadIniInt2("Generic", "ShowMainTree", -1, "data\\nuvro.ini"), row.shown ? 1 : 0);
        EXPECT_EQ(m_dlg->GetMeetingScreen(), row.shown ? 2 : 0);
        EXPECT_EQ(m_dlg->GetFocusedScreen(), row.shown ? 2 : 0);
        m_dlg->LeaveMeetingForGood();
        // Leaving takes effect some time after the call, so the restored state is read once the
        // window no longer counts itself in a meeting.
        ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsInMeeting(); }, kWaitMs));
        EXPECT_EQ(m_dlg->IsMainTreeShown(), row.treeBefore != 0);
        EXPECT_TRUE(m_dlg->IsBottomBarShown());
        EXPECT_EQ(ReadIniInt2("Generic", "ShowMainTree", -1, "data\\nuvro.ini"), row.treeBefore);
    }
}

// ---- member video ---------------------------------------------------------------------------

TEST_F(MeetingEvents, MemberScreenKeyComesOnlyFromANonZeroCameraKey) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_CONTROLLER));
    GridOfNine(0);
    constexpr DWORD kNoKeys = 13;
    // A key base of 0 gives this member no camera keys, so there is nothing to derive a key for
    // channel 7 from. Opening it must fail, leave the key at 0 and create no cell.
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_JOIN, LocalMember(5013, kNoKeys, 5, 0)));
    ASSERT_NE(m_dlg->FindMember(kNoKeys), nullptr);
    EXPECT_FALSE(m_dlg->OpenMemberVideo(kNoKeys, 7, 0, -1, 0, 0));
    EXPECT_EQ(m_dlg->FindMember(kNoKeys)->Channels[7].Key.dwStreamKey, 0u);
    EXPECT_EQ(m_dlg->FindVideoWindow(VWK_USER, kNoKeys, 7), nullptr);
    // The other member's keys are 1200 + camera; his screen has none of its own.
    m_dlg->FindMember(kOther)->Channels[7].Key.dwStreamKey = 0;
    EXPECT_TRUE(m_dlg->OpenMemberVideo(kOther, 7, 0, -1, 0, 0));
    // The expected key is 1200 + 3. It is written into the member's record when the channel is
    // opened, where it was 0 just before.
    EXPECT_EQ(m_dlg->FindMember(kOther)->Channels[7].Key.dwStreamKey, 1203u);
    EXPECT_FALSE(m_dlg->OpenMemberVideo(99, 0, 0, -1, 0, 0)) << "an unknown member";
}

// Both questions are about the focused screen and need no room. With an empty grid of nine the
// first free cell is 0 and the capacity is 9. Once the focused screen 3 is destroyed, the answers
// are -1 and 0.
TEST_F(MeetingEvents, RotationQuestionsWithoutAScreenAnswerNone) {
    OpenMeetingWindow();
    GridOfNine(0);
    EXPECT_EQ(m_dlg->GetFreeWindow(), 0);
    EXPECT_EQ(m_dlg->GetRotationCapacity(), 9);
    m_dlg->DestroyScreen(3);
    m_dlg->SetFocusedScreen(3);
    EXPECT_EQ(m_dlg->GetFreeWindow(), -1);
    EXPECT_EQ(m_dlg->GetRotationCapacity(), 0);
    // The focus returns to a screen that exists before the window is torn down.
    m_dlg->SetFocusedScreen(0);
}

// ---- removal from the room --------------------------------------------------------------------

TEST_F(MeetingEvents, OnlyTheServerOrAManagerRemovesThisTerminal) {
    // The ids differ from the own member 11 and the other member 12. Member 24 never joins, so his
    // row tests a sender whose role cannot be looked up.
    constexpr DWORD kController = 21, kHost = 22, kAttendee = 23, kUnknown = 24;
    const struct {
        const char* name;
        DWORD peer;
        bool leaves;
    } rows[] = {
        {"attendee", kAttendee, false}, {"unknown", kUnknown, false}, {"server", 0, true},
        {"controller", kController, true}, {"host", kHost, true},
    };
    OpenMeetingWindow();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
        // The senders join before the removal is sent, because the terminal judges it by the role
        // in its member list. Peer 0 stands for the server and needs no entry.
        ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_JOIN, LocalMember(5021, kController, MEETING_USER_CONTROLLER)));
        ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_JOIN, LocalMember(5022, kHost, MEETING_USER_HOST)));
        ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEMBER_JOIN, LocalMember(5023, kAttendee, MEETING_USER_ATTENDEE)));
        // Sent without settling, since an accepted removal ends the session and the marker would
        // never be seen.
        ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_KICK, row.peer, {}));
        if (row.leaves) {
            ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetMeetingLink() == nullptr; }, kWaitMs));
            // An armed rejoin would bring the terminal straight back into the room it was just
            // removed from.
            EXPECT_FALSE(m_dlg->IsAutoRejoinArmed());
            continue;
        }
        // A refused removal leaves no visible change to wait for. Settling shows that the frame
        // was handled, so still being in the room means it was ignored and not merely pending.
        ASSERT_NO_FATAL_FAILURE(Settle());
        PumpFor(100);
        EXPECT_NE(m_dlg->GetMeetingLink(), nullptr);
        EXPECT_EQ(m_dlg->GetMeetingState(), MEETING_STATE_IN_ROOM);
        // The terminal is still in the room after a refused removal, so it leaves here to let the
        // next row enter afresh.
        m_dlg->LeaveMeetingForGood();
    }
}

// ---- the meeting tree ---------------------------------------------------------------------

TEST_F(MeetingEvents, RoomListsFillTheMeetingTreeAndACellSelectsItsItem) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_CONTROLLER));
    CMeetingUserTreeCtrl* tree = m_dlg->GetNavigationPane()->GetMeetingTree();
    ASSERT_NE(tree, nullptr);
    // Group 1 "room", its two users, the meeting's AV channel 1 and an endpoint.
    meetingwire::Buf groups;
    // One group: the count 1, the id 1, two zero fields, the name's length 4, three padding bytes
    // and the name.
    groups.U32(1).U32(1).U32(0).U32(0).U8(4).Zeros(3).Str("room");
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_GROUPS, groups.b));
    meetingwire::Buf users;
    users.U32(2);
    for (uint32_t user : {kOtherUser, 5030u}) {
        const std::string name = "user" + std::to_string(user);
        // The name's length must match the text that follows, or the next record would be read
        // from the wrong place. For user5012 it is 8.
        users.U32(1).U32(user).U32(0).U8(0).U8(static_cast<uint8_t>(name.size())).U16(0).Str(name);
    }
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_USERS, users.b));
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_AV_CHANNEL, meetingwire::AVChannel(1, "mcu-1", 0, 0)));
    std::vector<uint8_t> endpoint = {H323_OP_ENDPOINT_INFO};
    const std::vector<uint8_t> record = meetingwire::Endpoint(77, "10.1.1.1", "gate", 0);
    endpoint.insert(endpoint.end(), record.begin(), record.end());
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_MEETING_H323, endpoint));

    // The other member joined before his user was listed: the user list joins him.
    ASSERT_NE(tree->FindGroupItem(1), nullptr);
    // The tree shows a listed user either as a member or as invited. User 5012 is in the room as
    // member 12, so his invited item must be gone, while user 5030 has no member and stays
    // invited.
    const HTREEITEM member = tree->FindMemberItem(kOther);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(tree->FindInvitedItem(kOtherUser), nullptr);
    EXPECT_NE(tree->FindInvitedItem(5030), nullptr);
    EXPECT_NE(tree->FindCameraItem(kOther, 0), nullptr);
    EXPECT_NE(tree->FindMeetingChannelItem(1), nullptr);
    EXPECT_NE(tree->FindGatewayItem(77), nullptr);

    // A selected cell selects its item: the member's camera, the AV channel.
    GridOfNine(0);
    ASSERT_TRUE(m_dlg->OpenMemberVideo(kOther, 0, 0, 1, 0, 0));
    VideoLayoutWindow* cell = m_dlg->FindVideoWindow(VWK_USER, kOther, 0);
    ASSERT_NE(cell, nullptr);
    m_dlg->OnWindowSelected(cell, VWK_USER, kOther, 0);
    EXPECT_EQ(tree->GetSelectedItem(), tree->FindCameraItem(kOther, 0));
    // O from the shortcut keys toggles the selected camera's video: closed, then open again.
    m_dlg->OnMeetingTreeHotkey('O');
    // The key acts on the selected tree item, so it depends on the camera having been selected
    // through its cell just before.
    EXPECT_EQ(m_dlg->FindVideoWindow(VWK_USER, kOther, 0), nullptr) << "O did not reach the tree";
    m_dlg->OnMeetingTreeHotkey('O');
    // The cell is looked up again because the earlier pointer belonged to the cell that the first
    // O closed.
    cell = m_dlg->FindVideoWindow(VWK_USER, kOther, 0);
    ASSERT_NE(cell, nullptr) << "a second O did not open the camera again";
    m_dlg->OnWindowSelected(cell, VWK_USER, kOther, 0);
    // The same cell pointer is passed with other contents; the kind and the ids decide which item
    // is selected, not the cell.
    m_dlg->OnWindowSelected(cell, VWK_MEETING, kRoomId, 1);
    EXPECT_EQ(tree->GetSelectedItem(), tree->FindMeetingChannelItem(1));
    // An endpoint has one item for all its channels, so channel 2 selects the item of endpoint 77.
    m_dlg->OnWindowSelected(cell, VWK_GATEWAY, 77, 2);
    EXPECT_EQ(tree->GetSelectedItem(), tree->FindGatewayItem(77));
    // Removing the endpoint takes its item off the tree too.
    m_dlg->RemoveH323Gateway(77);
    EXPECT_EQ(tree->FindGatewayItem(77), nullptr);

    // He leaves: his cell closes, and he is listed as invited again.
    ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_LEAVE, kOther, {}));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->FindMember(kOther) == nullptr; }, kWaitMs));
    EXPECT_EQ(m_dlg->FindVideoWindow(VWK_USER, kOther, 0), nullptr);
    EXPECT_EQ(tree->FindMemberItem(kOther), nullptr);
    EXPECT_NE(tree->FindInvitedItem(kOtherUser), nullptr);
}

// ---- cell tools in the room ---------------------------------------------------------------

// The channel control panel on the other member's camera: remote silence asks the room to
// switch that camera's speaking over, each press from what the terminal knows of it then.
TEST_F(MeetingEvents, RemoteSilenceOnAMembersCameraAsksForTheOppositeOfItsSpeaking) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_HOST));
    GridOfNine(0);
    ASSERT_NO_FATAL_FAILURE(Send(CMS_MSG_SOURCE_OPEN, Source(SOURCE_MEMBER, kOther, 0, {0, 4, 1})));
    VideoLayoutWindow* cell = m_dlg->FindVideoWindow(VWK_USER, kOther, 0);
    ASSERT_NE(cell, nullptr);
    m_dlg->ShowChannelControlDialog(cell);
    auto* panel = dynamic_cast<CDialogVideoChannelControl*>(m_dlg->GetCellDialog(VWL_DIALOG_CHANNEL_CONTROL));
    ASSERT_NE(panel, nullptr);
    // Brings the buttons up to date at once, so the test does not depend on when the panel would
    // do it by itself.
    panel->UpdateControls();
    ASSERT_TRUE(panel->GetDlgItem(IDC_CC_SILENCE)->IsWindowEnabled());
    // Each press asks for the opposite of what the terminal knows of the camera's speaking,
    // and notes what it asked for: two presses ask for both.
    std::vector<uint8_t> asked;
    for (size_t press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        const tag_MEETING_MEMBER_INFO* member = m_dlg->FindMember(kOther);
        ASSERT_NE(member, nullptr);
        // Read before the click, because the press changes this value to what it asked for. If it
        // is 0, the first press asks for 1 and the second for 0.
        const uint8_t speaking = member->Channels[0].AudioOn;
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CC_SILENCE, BN_CLICKED), 0);
        // The click is handled before SendMessage returns, but the frame still has to reach the
        // server. Waiting for press + 1 frames makes sure that the last one belongs to this press.
        ASSERT_TRUE(PumpUntil([&] { return m_meeting.GetFrames(m_session, CMS_MSG_MEMBER_SPEAK).size() == press + 1; },
                              kWaitMs));
        const PeerFrame f = m_meeting.GetFrames(m_session, CMS_MSG_MEMBER_SPEAK).back();
        ASSERT_EQ(f.payload.size(), 6u);
        EXPECT_EQ(GetU32LE(f.payload.data()), kOther);
        EXPECT_EQ(f.payload[4], 0) << "the camera";
        EXPECT_EQ(f.payload[5], speaking == 0 ? 1 : 0) << "on";
        asked.push_back(f.payload[5]);
    }
    // If the terminal did not note its own request, both presses would ask for the same and still
    // pass the check against the known value. This comparison catches that.
    EXPECT_NE(asked[0], asked[1]);
}

// An attendee may shape his own wall but not the room's: the layout dialog's apply is off,
// its quick buttons still lay out the current screen.
TEST_F(MeetingEvents, AttendeesLayoutDialogHasNoApplyButItsQuickButtonsWork) {
    OpenMeetingWindow();
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
    GridOfNine(0);
    ASSERT_TRUE(m_dlg->CreateLayoutSettingDialog());
    auto* dialog = dynamic_cast<VideoLayoutSetting*>(m_dlg->GetCellDialog(VWL_DIALOG_LAYOUT_SETTING));
    ASSERT_NE(dialog, nullptr);
    // The dialog works on the screen selected in it, so screen 0 is chosen before the buttons are
    // checked and pressed.
    dialog->SelectScreen(0);
    EXPECT_FALSE(dialog->GetDlgItem(IDOK)->IsWindowEnabled());
    const tag_QUICK_LAYOUT& quick = kQuickLayouts[1];
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(quick.id, BN_CLICKED), 0);
    PumpFor(50);
    // The expected layout is built from the button's own table entry and then normalized, because
    // the stored layout may differ from the raw type and number of the entry.
    tag_VIDEO_WINDOWS_LAYOUT expected = LayoutRecordFor(quick.type, quick.number, 0, 0);
    NormalVideoWindowsLayout(&expected);
    int type = 0, number = 0, pinp = 0;
    // Read from the stored layout of screen 0, which shows that the attendee's change was kept and
    // not just displayed.
    LoadVideoWindowsLayout(0, &type, &number, &pinp);
    EXPECT_EQ(type, expected.Type);
    EXPECT_EQ(number, expected.Number);
    m_dlg->CloseLayoutSettingDialog();
}

}  // namespace

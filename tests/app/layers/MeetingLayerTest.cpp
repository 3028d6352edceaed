// The meeting layer in process against the fake management and meeting servers: the last
// meeting file and its rejoin, room-login errors, keys, pop-up answers and invitations.

#include "app/layers/MeetingLayerFixture.h"
#include "media/channels/CAVChannelManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "platform/ProtectedStore.h"
#include "peers/MeetingWire.h"
#include "ui/dialogs/CDialogMeetingList.h"

using namespace meetingtest;

namespace {

// ---- the last meeting file --------------------------------------------------------------

struct LastCase {
    // Shown through SCOPED_TRACE, so a failure inside the shared loop names the row it came from.
    const char* name;
    // Swaps only the account part of the file's key for "other"; server and port stay the same,
    // and the file must then be ignored.
    bool otherAccount;
    // Counted from the end of the account key, since the file is resized to key length plus this
    // value: 100 keeps the key and the first 100 bytes after it, which ends inside the room
    // record.
    int cutAt;  // < 0: whole; else bytes kept
    // Each flag zeroes one value: the room id, the first server address, or the port passed to
    // LastFile beside the record. The record itself carries 9000 in every row, while the fake
    // server's real port is the separate one.
    bool zeroRoom, zeroIp, zeroPort;
    // The first byte selects the form: 0 is no password, 1 to 10 is the length of a readable
    // password, and 0xFE introduces the protected form. A length of 12 fits none of these, and the
    // row still joins, with an empty password.
    std::vector<uint8_t> tail;  // the password part
    bool protected15;           // tail is 0xFE + the protected store's text of kLong
    bool joins;
    std::string password;  // expected at login offset 244
};

const std::string kLong = "abcdefghijklmno";  // 15 characters: the whole login field

// One window and one meeting server serve all rows. A row writes its file, leaves whatever room
// the previous row joined, sends the server-ready message and then looks for a login, or for its
// absence.
TEST_F(MeetingLayer, LastMeetingFileDecidesTheServerReadyRejoin) {
    const std::vector<uint8_t> twelve = {12, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
    const LastCase cases[] = {
        {"n0", false, -1, false, false, false, {0}, false, true, ""},
        {"n12", false, -1, false, false, false, twelve, false, true, ""},
        {"otherAccount", true, -1, false, false, false, {0}, false, false, ""},
        {"cutInsideRoom", false, 100, false, false, false, {0}, false, false, ""},
        {"roomIdZero", false, -1, true, false, false, {0}, false, false, ""},
        {"firstAddressZero", false, -1, false, true, false, {0}, false, false, ""},
        {"portZero", false, -1, false, false, true, {0}, false, false, ""},
        {"protected15", false, -1, false, false, false, {}, true, true, kLong},
        {"legacyReadable", false, -1, false, false, false, {6, 's', 'e', 'c', 'r', 'e', 't'}, false, true,
         "secret"},
    };
    OpenMeetingWindow();
    // Index of the next login the meeting server should see. It advances only in joining rows, so
    // a refused row checks that this very index stays empty.
    size_t logins = 0;
    for (const LastCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Worked on as a copy because the protected row's bytes exist only at run time; c.tail
        // stays empty for that row, which the condition at the end of the loop relies on.
        std::vector<uint8_t> tail = c.tail;
        if (c.protected15) {
            std::string stored;
            ASSERT_TRUE(ProtectString(kLong, &stored));
            // After the marker comes the text's length in two bytes, low byte first: a stored text
            // of 300 bytes (0x012C) gives FE 2C 01.
            tail = {0xFE, static_cast<uint8_t>(stored.size()), static_cast<uint8_t>(stored.size() >> 8)};
            tail.insert(tail.end(), stored.begin(), stored.end());
        }
        const std::string key = c.otherAccount ? "127.0.0.1_" + std::to_string(m_server.GetPort()) + "_other"
                                               : LoginKey();
        std::vector<uint8_t> file =
            LastFile(key, Room(c.zeroRoom ? 0 : kRoomId, c.zeroIp ? 0 : m_meeting.GetIP(), 9000),
                     c.zeroPort ? 0 : m_meeting.GetPort(), tail);
        if (c.cutAt >= 0) {
            file.resize(key.size() + static_cast<size_t>(c.cutAt));
        }
        WriteLast(file);
        // Must come before the server-ready message: a room still joined from the previous row
        // would leave a meeting link behind and make a refused row fail its null check.
        m_dlg->LeaveMeetingForGood();
        SendServerReady();
        if (!c.joins) {
            // Nothing signals that a join was refused, so the messages get 300 ms to cause one and
            // the login is then checked without further waiting.
            PumpFor(300);
            EXPECT_FALSE(m_meeting.WaitForLogin(logins, 0));
            EXPECT_EQ(m_dlg->GetMeetingLink(), nullptr);
            continue;
        }
        // The zero timeout keeps each check from blocking, so the window goes on handling messages
        // while the test waits for the login.
        ASSERT_TRUE(PumpUntil([&] { return m_meeting.WaitForLogin(logins, 0); }, kWaitMs));
        const std::vector<uint8_t> login = m_meeting.GetLoginBytes(logins);
        ++logins;
        ASSERT_EQ(login.size(), 268u);
        // Offsets are written as 4 plus the position in the login body, because four bytes come
        // before it: the room id is at byte 12 of the frame and the password at byte 248, which
        // leaves 20 of the 268 bytes.
        EXPECT_EQ(GetU32LE(login.data() + 4 + 8), kRoomId);
        // Building the string from a char pointer stops at the first zero byte, so the padding
        // after the password does not take part in the comparison.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 4 + 244)), c.password);
        EXPECT_TRUE(m_dlg->IsAutoRejoinArmed());
        // Only "legacyReadable" passes: {0} is too short, 12 is above the limit of 10, and the
        // protected row has an empty c.tail. Reading such a file is expected to rewrite it at
        // once.
        if (c.tail.size() > 1 && c.tail[0] >= 1 && c.tail[0] <= 10) {
            // The readable copy is gone: the file now holds the protected form.
            const std::vector<uint8_t> after = ReadAll(LastPath());
            const std::string text(after.begin(), after.end());
            EXPECT_EQ(text.find("secret"), std::string::npos);
            // The password part starts 202 bytes after the key, which fits a 200-byte room record
            // followed by a 2-byte port. The size check makes sure that the marker and at least
            // one byte after it exist before the marker is read.
            ASSERT_GT(after.size(), key.size() + 203);
            EXPECT_EQ(after[key.size() + 202], 0xFE);
        }
    }
}

// The file is the same as in the joining row "n0" above, so the setting alone accounts for the
// missing login.
TEST_F(MeetingLayer, AutoJoinMeetingZeroKeepsTheServerReadyFromJoining) {
    WriteIniInt2("Generic", "AutoJoinMeeting", 0, "data\\nuvro.ini");
    OpenMeetingWindow();
    WriteLast(LastFile(LoginKey(), Room(kRoomId, m_meeting.GetIP(), 9000), m_meeting.GetPort(), {0}));
    SendServerReady();
    PumpFor(300);
    EXPECT_FALSE(m_meeting.WaitForLogin(0, 0));
}

TEST_F(MeetingLayer, WrittenFileHoldsNoReadablePasswordAndRejoinsWithIt) {
    OpenMeetingWindow();
    const std::vector<uint8_t> roomBytes = Room(kRoomId, m_meeting.GetIP(), m_meeting.GetPort());
    tag_MEETING_ROOM_INFO room;
    // The struct is filled straight from the wire bytes, which requires its layout to match the
    // record and the vector to hold at least sizeof(room) bytes.
    memcpy(&room, roomBytes.data(), sizeof(room));
    // Its 17 characters are also more than the 15 that fit the login field, so the full text is
    // compared through ReadLastMeeting and not through a login.
    const std::string password = "a-longer-password";  // past the readable form's 10 bytes
    m_dlg->WriteLastMeeting(room, password, m_meeting.GetPort());
    const std::vector<uint8_t> file = ReadAll(LastPath());
    // Made from iterators, the string keeps the file's zero bytes, so the search covers the whole
    // file and does not stop at the first zero.
    EXPECT_EQ(std::string(file.begin(), file.end()).find(password), std::string::npos);
    tag_MEETING_ROOM_INFO read{};
    std::string back;
    WORD port = 0;
    ASSERT_TRUE(m_dlg->ReadLastMeeting(&read, &back, &port));
    EXPECT_EQ(back, password);
    EXPECT_EQ(port, m_meeting.GetPort());
    EXPECT_EQ(read.RoomID, kRoomId);
}

// ---- the automatic rejoin ---------------------------------------------------------------

TEST_F(MeetingLayer, LostRoomIsRejoinedExactlyAtTheLimitOfTheInjectedClock) {
    // The lambda captures this variable by reference, so adding to it moves the window's time at
    // once and the six-second limit is tested without waiting for it.
    DWORD clock = 1000000;
    tag_MEETING_LAYER_TIMING timing;
    timing.now = [&clock] { return clock; };
    OpenMeetingWindow(timing);
    WriteLast(LastFile(LoginKey(), Room(kRoomId, m_meeting.GetIP(), 9000), m_meeting.GetPort(), {0}));
    m_dlg->RejoinLastMeeting();
    // State 2 follows a completed room login and state 0 the loss of the session. The session may
    // only be closed after state 2, or the loss would hit a login still under way.
    ASSERT_TRUE(WaitHandledState(2));
    // The server ends the session, not the user, so the rejoin stays armed.
    m_meeting.CloseSession(0);
    ASSERT_TRUE(WaitHandledState(0));
    // The state change renewed the rejoin tick at the clock's value.
    EXPECT_EQ(m_dlg->GetRejoinTick(), clock);
    // The tick stands at 1000000. At 1005999 the elapsed 5999 ms are one short and the step does
    // nothing; one more makes 6000, and the step joins. The limit itself therefore counts as
    // reached.
    clock += 5999;
    m_dlg->AutoRejoinStep();
    PumpFor(300);
    EXPECT_FALSE(m_meeting.WaitForLogin(1, 0));
    clock += 1;
    m_dlg->AutoRejoinStep();
    ASSERT_TRUE(PumpUntil([&] { return m_meeting.WaitForLogin(1, 0); }, kWaitMs));
    // One due step may cause one login only: index 1 is the rejoin, and index 2 has to stay empty.
    PumpFor(300);
    EXPECT_FALSE(m_meeting.WaitForLogin(2, 0));
}

TEST_F(MeetingLayer, LeavingForGoodStopsTheRejoin) {
    DWORD clock = 5000;
    tag_MEETING_LAYER_TIMING timing;
    timing.now = [&clock] { return clock; };
    OpenMeetingWindow(timing);
    WriteLast(LastFile(LoginKey(), Room(kRoomId, m_meeting.GetIP(), 9000), m_meeting.GetPort(), {0}));
    m_dlg->RejoinLastMeeting();
    // This waits only until the login has reached the server, so the leave may come before the
    // room's answer has been handled.
    ASSERT_TRUE(m_meeting.WaitForLogin(0, kWaitMs));
    m_dlg->LeaveMeetingForGood();
    // Ten times the 6000 ms limit, so a missing login cannot be put down to too little elapsed
    // time.
    clock += 60000;
    m_dlg->AutoRejoinStep();
    PumpFor(300);
    EXPECT_FALSE(m_meeting.WaitForLogin(1, 0));
}

// ---- room-login errors and pop-up answers -----------------------------------------------

TEST_F(MeetingLayer, RoomLoginErrorsShowTheirText) {
    // The link-state handler is called directly with state 0 and a code; no room is joined and the
    // meeting server plays no part.
    OpenMeetingWindow();
    const struct {
        // The rows cover three outcomes: 4 has its own language text, 109 stays silent, and 77
        // gets the general line with the number filled in.
        int code;
        const char* text;  // null: no pop-up
    } rows[] = {
        {4, GetLanguageString("NUVRO", "login_event_password_invalid")},
        {109, nullptr},
        {77, "Login room is error=77"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // Without this the box from code 4 would still be open when 109 is tried, and the check
        // for no pop-up would fail.
        m_dlg->ClosePopupMessage();
        m_dlg->OnMeetingLinkState(0, row.code);
        if (row.text == nullptr) {
            EXPECT_EQ(m_dlg->GetPopup(), nullptr);
            continue;
        }
        ASSERT_NE(m_dlg->GetPopup(), nullptr);
        EXPECT_EQ(m_dlg->GetPopup()->m_strText, row.text);
        EXPECT_EQ(m_dlg->GetPopup()->m_nKind, POPUP_NOTICE);
        EXPECT_EQ(m_dlg->GetPopup()->m_dwContext[0], 1u);
    }
}

TEST_F(MeetingLayer, RoomPopupAnswersStopTheRejoinAndLeave) {
    OpenMeetingWindow();
    const struct {
        const char* name;
        int kind;
        int result;
        // True means that both the link is gone and the rejoin is disarmed. A notice leaves
        // however it is closed, while the question leaves only on yes.
        bool leaves;
    } rows[] = {
        {"noticeCancelled", POPUP_NOTICE, 0, true},
        {"noticeOk", POPUP_NOTICE, 1, true},
        {"quitQuestionYes", POPUP_CONFIRM, 1, true},
        {"quitQuestionNo", POPUP_CONFIRM, 0, false},
    };
    size_t session = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_dlg->LeaveMeetingForGood();
        WriteLast(LastFile(LoginKey(), Room(kRoomId, m_meeting.GetIP(), 9000), m_meeting.GetPort(), {0}));
        // Drops the states recorded for the previous row, so that the wait for state 2 below is
        // met by this row's own join.
        m_main->states.clear();
        m_dlg->RejoinLastMeeting();
        ASSERT_TRUE(m_meeting.WaitForLogin(session++, kWaitMs));
        ASSERT_TRUE(WaitHandledState(2));
        m_dlg->ShowPopupMessage(row.kind, "t", "x", 0, 10, 0, 1, 0, 0, 0);
        // The answer pairs the result with the serial of the box now open, so it has to be built
        // after ShowPopupMessage. Posting only queues it, hence the pumping before the checks.
        m_dlg->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_MESSAGE,
                           MakePopupAnswer(m_dlg->GetPopupSerial(), row.result));
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() == nullptr; }, kWaitMs));
        EXPECT_EQ(m_dlg->GetMeetingLink() == nullptr, row.leaves);
        // Link and rejoin have to agree: staying in the room on "no" keeps the rejoin armed, and a
        // leave that kept it armed would bring the terminal back in.
        EXPECT_EQ(m_dlg->IsAutoRejoinArmed(), !row.leaves);
    }
}

// ---- keys and entry steps ---------------------------------------------------------------

TEST_F(MeetingLayer, FullScreenKeySendsTheOppositeByteOnlyAsHost) {
    OpenMeetingWindow();
    const struct {
        // Roles 3 and 4 may switch the room's full screen; role 5 may not, whatever the room's
        // state.
        uint8_t role;
        uint8_t roomFullScreen;  // the room's state as the server last set it
        bool sends;
    } rows[] = {{4, 0, true}, {3, 1, true}, {5, 0, false}, {5, 1, false}};
    size_t session = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.role) + "/" + std::to_string(row.roomFullScreen));
        ASSERT_TRUE(EnterRoomBy(row.role));
        // Each EnterRoomBy adds a login at the server, so the session index moves on with every
        // row, including those that send nothing.
        const size_t s = session++;
        ASSERT_TRUE(m_meeting.WaitForLogin(s, kWaitMs));
        // Only rows that start from full screen need a frame from the server. The wait matters
        // because the key inverts the state held in the block: for {3, 1} the block must read 1
        // before the key can send 0.
        if (row.roomFullScreen != 0) {
            ASSERT_TRUE(m_meeting.SendFrame(s, 83017, 0, {row.roomFullScreen}));
            ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetMeetingStateBlock()->FullScreen == row.roomFullScreen; },
                                  kWaitMs));
        }
        m_dlg->GetHotkeySink().ToggleMeetingFullScreen();
        FakeMeetingServer::Frame f;
        if (row.sends) {
            ASSERT_TRUE(m_meeting.WaitForFrame(s, 83017, kWaitMs, &f));
            ASSERT_EQ(f.payload.size(), 1u);
            EXPECT_EQ(f.payload[0], row.roomFullScreen != 0 ? 0 : 1);
        } else {
            PumpFor(300);
            EXPECT_TRUE(m_meeting.GetFrames(s, 83017).empty());
        }
    }
}

TEST_F(MeetingLayer, AutoMeetingRecordRecordsOnEntry) {
    // The factory is process-wide, so it is put back to null at the end, after the recording has
    // been stopped.
    SetAVManagerFactory(&CreateDefaultAVManager);
    WriteIniInt2("Generic", "AutoMeetingRecord", 1, "data\\nuvro.ini");
    OpenMeetingWindow();
    // A fixed answer for the free space keeps the disk of the machine running the test from
    // deciding whether the recording starts.
    m_dlg->SetRecordSpaceQuery([](const std::string&) -> uint64_t { return 100000; });
    ASSERT_TRUE(EnterRoomBy(5));
    EXPECT_TRUE(m_dlg->IsRecording());
    m_dlg->StopRecord();
    SetAVManagerFactory(nullptr);
}

// ---- the meeting list's join and the member removal -------------------------------------

TEST_F(MeetingLayer, JoinFromTheListIsRefusedInACallOrARoomAndElseJoinsAndKeepsTheRoom) {
    OpenMeetingWindow();
    // Joined as its controller, who may open the list inside the room.
    const std::vector<uint8_t> roomBytes = Room(kRoomId, m_meeting.GetIP(), m_meeting.GetPort(), 3);
    // Plays a user's choice without the server's listing: it opens a fresh list, writes the room
    // and password into the list's own fields and posts the list's OK.
    const auto chooseInList = [&] {
        m_dlg->CloseMeetingListDialog();
        m_dlg->ShowMeetingListDialog();
        CDialogMeetingList* list = m_dlg->GetMeetingListDialog();
        if (list != nullptr) {
            memcpy(&list->m_SelectedRoom, roomBytes.data(), roomBytes.size());
            list->m_strPassword = "listpw";
        }
        // Closed just before the answer is posted, so a pop-up found afterwards belongs to this
        // attempt.
        m_dlg->ClosePopupMessage();
        m_dlg->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_MEETING_LIST, 1);
        PumpFor(100);
        // Only compared with null: by now the answer may have closed the list, so the pointer must
        // not be followed.
        return list != nullptr;
    };
    // In a call: refused, with its text.
    m_dlg->SetBusyState(BUSY_CALL);
    ASSERT_TRUE(chooseInList());
    ASSERT_NE(m_dlg->GetPopup(), nullptr);
    EXPECT_EQ(m_dlg->GetPopup()->m_strText, GetLanguageString("NUVRO", "no_join_meeting_when_talking"));
    // The refused attempt used up no session, so the accepted one further down is still login 0.
    EXPECT_FALSE(m_meeting.WaitForLogin(0, 200));
    m_dlg->SetBusyState(BUSY_NONE);

    // Otherwise the chosen room with the list's password; the room is kept for the rejoin.
    ASSERT_TRUE(chooseInList());
    ASSERT_TRUE(PumpUntil([&] { return m_meeting.WaitForLogin(0, 0); }, kWaitMs));
    const std::vector<uint8_t> login = m_meeting.GetLoginBytes(0);
    EXPECT_EQ(GetU32LE(login.data() + 4 + 8), kRoomId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 4 + 244)), "listpw");
    EXPECT_TRUE(m_dlg->IsAutoRejoinArmed());
    tag_MEETING_ROOM_INFO kept{};
    std::string password;
    WORD port = 0;
    // Read back from the file, which shows that a join from the list stores its room and password
    // for a later rejoin, and not only a join that started from that file.
    ASSERT_TRUE(m_dlg->ReadLastMeeting(&kept, &password, &port));
    EXPECT_EQ(kept.RoomID, kRoomId);
    EXPECT_EQ(password, "listpw");
    // The last attempt depends on the terminal being in the room, so the join has to be complete
    // first.
    ASSERT_TRUE(WaitHandledState(2));
    EXPECT_EQ(m_dlg->GetMeetingListDialog(), nullptr) << "entering the room closes the list";

    // In the room: refused in red, and nothing more is sent.
    ASSERT_TRUE(chooseInList());
    ASSERT_NE(m_dlg->GetPopup(), nullptr);
    EXPECT_EQ(m_dlg->GetPopup()->m_strText, GetLanguageString("NUVRO", "you_in_room_message"));
    EXPECT_FALSE(m_meeting.WaitForLogin(1, 200));
}

TEST_F(MeetingLayer, MemberIsRemovedOnlyOnOkAndOnlyFromTheRoomTheBoxWasAskedIn) {
    OpenMeetingWindow();
    const struct {
        const char* name;
        bool ok;
        bool otherRoomMeanwhile;  // while the box is open the terminal moves to another room
        bool kicks;
    } rows[] = {
        {"ok", true, false, true},
        {"cancelled", false, false, false},
        {"otherRoomWhileAsking", true, true, false},
    };
    constexpr uint32_t kMember = 77;
    size_t session = 0;
    // Enters a room whose member list has kMember; its session.
    const auto enterWithMember = [&](DWORD roomId) -> size_t {
        const size_t s = session++;
        // The conditions run in order and stop at the first failure: enter as role 3, have the
        // server announce the member, then wait until the dialog knows it.
        if (!EnterRoomBy(3, roomId) ||
            !m_meeting.SendFrame(s, 83005, 0, meetingwire::Member(7002, kMember, 1, 5)) ||
            !PumpUntil([&] { return m_dlg->FindMember(kMember) != nullptr; }, kWaitMs)) {
            // The lambda returns a value, so ASSERT macros, which return without one, cannot be
            // used here; this records the failure and carries on.
            ADD_FAILURE() << "no room with the member";
        }
        return s;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t asked = enterWithMember(kRoomId);
        // Same as asked unless the hook moves the terminal, so the checks at the end fit every
        // row.
        size_t last = asked;
        m_main->removalAnswer = row.ok;
        // Cleared for each row because a hook refers to the local variable "last" of the row that
        // set it.
        m_main->whileRemovalBoxOpen = nullptr;
        if (row.otherRoomMeanwhile) {
            // Runs while the question is still open. The new room has a member 77 too, so looking
            // up the member is not enough to hold the removal back; the room itself must be
            // compared.
            m_main->whileRemovalBoxOpen = [&] { last = enterWithMember(kRoomId + 1); };
        }
        m_dlg->ConfirmRemoveMeetingUser(kMember);
        if (row.kicks) {
            FakeMeetingServer::Frame f;
            ASSERT_TRUE(m_meeting.WaitForFrame(asked, 83023, kWaitMs, &f));
            EXPECT_EQ(f.peer, kMember);
        } else {
            PumpFor(300);
            // Both sessions are checked: a removal must reach neither the room the terminal is in
            // now nor the one it was asked in.
            EXPECT_TRUE(m_meeting.GetFrames(last, 83023).empty());
            EXPECT_TRUE(m_meeting.GetFrames(asked, 83023).empty());
        }
    }
}

// ---- invitations ------------------------------------------------------------------------

TEST_F(MeetingLayer, InvitationWhileInACallIsRefusedWithoutPopup) {
    OpenMeetingWindow();
    m_dlg->SetCallState(kPeer, 1);
    SendInvite(Room(kRoomId, m_meeting.GetIP(), m_meeting.GetPort()));
    ASSERT_TRUE(PumpUntil([&] { return !InviteReplies().empty(); }, kWaitMs));
    // Exactly one reply, with code 3 for a terminal in a call, sent without asking the user. The
    // tests below expect 0 for an accepted invitation and 1 for a refused one.
    EXPECT_EQ(InviteReplies(), std::vector<int>{3});
    EXPECT_EQ(m_dlg->GetPopup(), nullptr);
}

TEST_F(MeetingLayer, AcceptedInvitationJoinsTheInvitedRoom) {
    OpenMeetingWindow();
    // The final 1 marks the room as having a password, which is what brings up the prompt after
    // the invitation is accepted.
    SendInvite(Room(kRoomId, m_meeting.GetIP(), m_meeting.GetPort(), 5, 1));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() != nullptr; }, kWaitMs));
    EXPECT_EQ(m_dlg->GetPopup()->m_nKind, POPUP_MEETING_INVITE);
    // Has to be set before the answer is posted, because the prompt is shown while that answer is
    // handled.
    m_main->promptText = "roompw";
    m_dlg->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_MESSAGE, MakePopupAnswer(m_dlg->GetPopupSerial(), 1));
    ASSERT_TRUE(PumpUntil([&] { return m_meeting.WaitForLogin(0, 0); }, kWaitMs));
    EXPECT_EQ(m_main->prompts, 1);
    const std::vector<uint8_t> login = m_meeting.GetLoginBytes(0);
    EXPECT_EQ(GetU32LE(login.data() + 4 + 8), kRoomId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 4 + 244)), "roompw");
    EXPECT_EQ(InviteReplies(), std::vector<int>{0});
}

TEST_F(MeetingLayer, CancelledPasswordPromptStillJoinsWithoutPassword) {
    OpenMeetingWindow();
    SendInvite(Room(kRoomId, m_meeting.GetIP(), m_meeting.GetPort(), 5, 1));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() != nullptr; }, kWaitMs));
    m_main->promptAnswer = false;
    m_dlg->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_MESSAGE, MakePopupAnswer(m_dlg->GetPopupSerial(), 1));
    ASSERT_TRUE(PumpUntil([&] { return m_meeting.WaitForLogin(0, 0); }, kWaitMs));
    // A zero first byte is an empty password: cancelling the prompt drops the password but does
    // not withdraw the acceptance.
    EXPECT_EQ(m_meeting.GetLoginBytes(0)[4 + 244], 0);
}

TEST_F(MeetingLayer, InvitationDuringRoomLoginLeavesTheJoinedRoom) {
    FakeMeetingServer::LoginScript script;
    // The server never answers, so the room login stays pending through the rest of the test.
    script.outcome = FakeMeetingServer::Outcome::NeverAnswer;
    m_meeting.SetLoginScript(script);
    OpenMeetingWindow();
    WriteLast(LastFile(LoginKey(), Room(kRoomId, m_meeting.GetIP(), 9000), m_meeting.GetPort(), {0}));
    m_dlg->RejoinLastMeeting();
    ASSERT_TRUE(PumpUntil([&] { return m_meeting.WaitForLogin(0, 0); }, kWaitMs));
    // Room id, address and port all differ from the joined room's, so a joined-room record
    // overwritten by the invitation would show in the checks below.
    SendInvite(Room(9999, 0x0A000001, 1234));
    // The kind is checked as well, so that some other pop-up shown during the pending login does
    // not end the wait.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() && m_dlg->GetPopup()->m_nKind == POPUP_MEETING_INVITE; },
                          kWaitMs));
    EXPECT_EQ(m_dlg->GetJoinedRoom()->RoomID, kRoomId);
    EXPECT_EQ(m_dlg->GetJoinedRoom()->ServerIP[0], m_meeting.GetIP());
    // Refused: the joined room stays as it was and the rejection goes back.
    m_dlg->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_MESSAGE, MakePopupAnswer(m_dlg->GetPopupSerial(), 0));
    ASSERT_TRUE(PumpUntil([&] { return !InviteReplies().empty(); }, kWaitMs));
    EXPECT_EQ(InviteReplies(), std::vector<int>{1});
    EXPECT_EQ(m_dlg->GetJoinedRoom()->RoomID, kRoomId);
}

TEST_F(MeetingLayer, InviteRepliesShowTheirTextOrNothing) {
    OpenMeetingWindow();
    const struct {
        uint8_t code;
        bool shows;
    } rows[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.code));
        // Otherwise the box left from code 3 would still be open at code 4 and look like a pop-up
        // for it.
        m_dlg->ClosePopupMessage();
        const BYTE data[1] = {row.code};
        m_dlg->OnMeetingInviteReply(kPeer, data, 1);
        EXPECT_EQ(m_dlg->GetPopup() != nullptr, row.shows);
    }
}

}  // namespace

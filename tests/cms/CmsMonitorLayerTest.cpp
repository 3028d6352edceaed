// The monitoring layer against FakeCmsServer and the recording channel manager: the channel
// manager's life, device status queries and answers, device talk start, reply and stop, and
// the device-control requests. Payloads are written and read by hand at explicit offsets.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "cms/CmsLayerSession.h"
#include "support/RecordingAVManager.h"

namespace {

// kTerminal is the id the fixture logs in with. kDevice is the device under test, and kOtherDevice
// shows that a message or call for one device leaves the other alone.
constexpr DWORD kTerminal = 9001;
constexpr DWORD kDevice = 501;
constexpr DWORD kOtherDevice = 502;

// Lays the values one after another as 32-bit words, so U32s({5, 6}) is 8 bytes. Where byte order
// itself is being checked, the tests spell the bytes out instead.
std::vector<BYTE> U32s(std::initializer_list<DWORD> values) {
    cmswire::Buf b;
    for (DWORD v : values) {
        b.U32(v);
    }
    return b.b;
}

// {u8 1, u32 device, u32 code[, u32 extra]}.
std::vector<BYTE> ControlPayload(DWORD device, DWORD code) {
    // The result is 9 bytes: 1 + 4 + 4. The optional extra word is not added here; a test that
    // needs it appends the bytes itself.
    cmswire::Buf b;
    b.U8(1).U32(device).U32(code);
    return b.b;
}

// The order of setup and teardown matters. The recording scope comes first, so that the manager
// made during the session's Init is the recording one, and it goes last, so that Log() can still
// be read after Uninit.
class MonitorLayer : public ::testing::Test {
protected:
    // The default key words are both non-zero because a zero in either one makes StartDeviceTalk
    // refuse. The function returns void because the ASSERT_ macros need that.
    void StartWith(AVManagerScript script, uint32_t key0 = 0x1111, uint32_t key1 = 0x2222) {
        m_scope = std::make_unique<RecordingAVManagerScope>(script);
        ASSERT_TRUE(m_server.Start());
        m_session = std::make_unique<CmsLayerSession>();
        ASSERT_TRUE(LogInLayerSession(m_server, *m_session, "op", kTerminal, key0, key1));
        m_sent = std::make_unique<SentFrames>(m_server, 0);
    }
    void TearDown() override {
        // The session is null when StartWith stopped at an earlier assertion. Some tests have
        // already called Uninit themselves, so this may be the second call and Uninit has to
        // accept that.
        if (m_session) {
            m_session->Uninit();  // threads end before the object is torn down
        }
        // The session goes before the server it is connected to and before the scope that holds
        // the log its manager writes to.
        m_session.reset();
        m_server.Stop();
        m_scope.reset();
    }
    // The device is added offline (last argument 0), so no status query is sent and the frame
    // counts in the talk tests stay exact. Number 0, kind NORMAL and a non-zero id are what
    // StartDeviceTalk needs; MonitorTalkRefused shows that changing one of them stops the talk.
    void AddTalkChannel(DWORD device, DWORD channelId = 7001) {
        m_session->AddDevice(0, device, 0, 0, 0, 0, 0, 0, 0, 0, "dev", 0);
        m_session->AddChannel(channelId, device, 0, CHANNEL_KIND_NORMAL, 0, 0, 0, 0, 0, 0, "ch");
    }
    AVManagerLog& Log() { return m_scope->log; }

    std::unique_ptr<RecordingAVManagerScope> m_scope;
    FakeCmsServer m_server;
    std::unique_ptr<CmsLayerSession> m_session;
    std::unique_ptr<SentFrames> m_sent;
};

// Follows one manager through its life: made and initialised once with the session as its owner,
// kept over a logout, then shut and deleted once by Uninit.
TEST_F(MonitorLayer, ManagerLivesFromInitToUninit) {
    // Both rates are exact in binary, so they can be compared with EXPECT_EQ without a tolerance.
    // They also differ, so a swap of send and receive would show.
    StartWith({.sendRate = 12.5, .receiveRate = 3.25});
    ASSERT_NE(m_session->GetAVManager(), nullptr);
    EXPECT_EQ(Log().inits, 1);
    EXPECT_EQ(Log().owner, m_session.get());
    // The layer reports the media relay's rates, not the signalling link's.
    EXPECT_EQ(m_session->GetSendBitrate(), 12.5);
    EXPECT_EQ(m_session->GetRecvBitrate(), 3.25);
    // Logging out does not touch it.
    m_session->StopSession();
    EXPECT_NE(m_session->GetAVManager(), nullptr);
    EXPECT_EQ(Log().uninits, 0);
    m_session->Uninit();
    EXPECT_EQ(m_session->GetAVManager(), nullptr);
    EXPECT_EQ(Log().uninits, 1);
    EXPECT_EQ(Log().managersDeleted, 1);
}

// A manager that exists but fails its own init makes the session's Init fail too. The guard is
// declared after the session, so its destructor runs first.
TEST(MonitorLayerInit, FailingManagerIsShutAndInitFails) {
    RecordingAVManagerScope scope({.initResult = false});
    CmsLayerSession session;
    UninitFirst guard(session);
    EXPECT_FALSE(session.Init());
    EXPECT_EQ(session.GetAVManager(), nullptr);
    // Shutting and deleting are counted separately: the failed manager still gets its one uninit
    // call before the session lets go of it. Both counts are read before the guard is destroyed,
    // so they come from Init itself.
    EXPECT_EQ(scope.log.uninits, 1);
    EXPECT_EQ(scope.log.managersDeleted, 1);
}

// Unlike a failing init, a manager that could not be allocated does not fail the session's Init.
// Each call that would use the manager then has to cope with null: rates are 0, the lookup gives
// null and a stop does nothing.
TEST(MonitorLayerInit, WithoutAManagerInitSucceedsAndAnswersNeutrally) {
    RecordingAVManagerScope scope({.allocFails = true});
    CmsLayerSession session;
    UninitFirst guard(session);
    EXPECT_TRUE(session.Init());
    EXPECT_EQ(session.GetAVManager(), nullptr);
    EXPECT_EQ(session.GetSendBitrate(), 0.0);
    EXPECT_EQ(session.GetRecvBitrate(), 0.0);
    EXPECT_EQ(session.FindRelayStationSession(), nullptr);
    session.StopDeviceTalk(kDevice);
    // Device 0 asks whether a talk is running with anyone, not with a particular device.
    EXPECT_FALSE(session.IsDeviceTalking(0));
}

// The last argument of AddDevice is the online flag. Two devices are added but one frame is
// expected, so the offline one must not have been asked.
TEST_F(MonitorLayer, StatusQueryOnlyForDevicesAddedOnline) {
    StartWith({});
    m_session->AddDevice(0, kDevice, 0, 0, 0, 0, 0, 0, 0, 0, "on", 1);
    m_session->AddDevice(0, kOtherDevice, 0, 0, 0, 0, 0, 0, 0, 0, "off", 0);
    std::vector<FakeCmsServer::Frame> sent = m_sent->Take(*m_session);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cmd, 80066u);
    EXPECT_EQ(sent[0].peer, kDevice);
    // The device id travels twice, as the frame's peer and again inside the payload, and both have
    // to match.
    EXPECT_EQ(sent[0].payload, ControlPayload(kDevice, 1001));

    // Re-added online, the device is asked again.
    m_session->AddDevice(0, kOtherDevice, 0, 0, 0, 0, 0, 0, 0, 0, "off", 1);
    // Take returns what was sent since the previous Take, so the first query is not counted again
    // here.
    sent = m_sent->Take(*m_session);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].peer, kOtherDevice);
    EXPECT_EQ(sent[0].payload, ControlPayload(kOtherDevice, 1001));
}

TEST_F(MonitorLayer, RestartAndSetGroupRequests) {
    StartWith({});
    m_session->RestartDevice(kDevice);
    m_session->SetDeviceCurrentGroup(kOtherDevice, 0x0A0B0C0D);
    const std::vector<FakeCmsServer::Frame> sent = m_sent->Take(*m_session);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].cmd, 80066u);
    EXPECT_EQ(sent[0].peer, kDevice);
    EXPECT_EQ(sent[0].payload, ControlPayload(kDevice, 1002));
    EXPECT_EQ(sent[1].peer, kOtherDevice);
    std::vector<BYTE> setGroup = ControlPayload(kOtherDevice, 1013);
    // The group number is written by hand to pin its byte order: 0x0A0B0C0D goes out lowest byte
    // first, as 0D 0C 0B 0A. With these 4 bytes the payload is 13 long.
    setGroup.insert(setGroup.end(), {0x0D, 0x0C, 0x0B, 0x0A});
    EXPECT_EQ(sent[1].payload, setGroup);
}

// {u32 device, u32 code, the status bytes}.
std::vector<BYTE> StatusAnswer(DWORD device, DWORD code, size_t statusLen, BYTE base) {
    std::vector<BYTE> p = U32s({device, code});
    for (size_t i = 0; i < statusLen; ++i) {
        // Each byte depends on its position, so a shifted copy shows up. With base 0x10 byte 50 is
        // 0x42 and with 0x80 it is 0xB2; neither is 0, so copying byte 50 by mistake would be
        // noticed.
        p.push_back(static_cast<BYTE>(base + i));
    }
    return p;
}

// Hands the payload straight to the dispatcher on the calling thread, with no server, login or
// pumping. Answers use the same command number, 80066, as the requests.
void DispatchControl(CmsLayerSession& s, const std::vector<BYTE>& p) {
    s.DispatchPacket(80066, 0, p.data(), static_cast<int32_t>(p.size()));
}

TEST(MonitorStatus, OnlyA56ByteAnswerOfAKnownDeviceMakesTheBlock) {
    RecordingAVManagerScope scope;
    CmsLayerSession s;
    s.AddDevice(0, kDevice, 0, 0, 0, 0, 0, 0, 0, 0, "dev", 0);
    // The pointer is kept over all the dispatches below, so the test also relies on the directory
    // entry staying where it is.
    const tag_CMS_DEVICE_INFO* device = s.FindDevice(kDevice);
    ASSERT_NE(device, nullptr);

    // 55 and 57 bytes sit on either side of the accepted length, which shows that the check is for
    // exactly 56 and not for a minimum.
    DispatchControl(s, StatusAnswer(kDevice, 1001, 55, 0x10));
    DispatchControl(s, StatusAnswer(kDevice, 1001, 57, 0x10));
    DispatchControl(s, StatusAnswer(kDevice, 1002, 56, 0x10));    // another code
    DispatchControl(s, StatusAnswer(kOtherDevice, 1001, 56, 0x10));  // unknown device
    DispatchControl(s, U32s({kDevice}));                             // shorter than 8
    EXPECT_EQ(device->pStatus, nullptr);
    EXPECT_EQ(s.FindDevice(kOtherDevice), nullptr);

    DispatchControl(s, StatusAnswer(kDevice, 1001, 56, 0x10));
    ASSERT_NE(device->pStatus, nullptr);
    for (size_t i = 0; i < 56; ++i) {
        // The answer carries 0x42 at position 50, yet a new block holds 0 there, because that byte
        // is not taken from the device.
        const BYTE expected = i == 50 ? 0 : static_cast<BYTE>(0x10 + i);
        EXPECT_EQ(device->pStatus->data[i], expected) << "status byte " << i;
    }

    // Byte 50 belongs to the terminal: a later answer leaves it.
    device->pStatus->data[50] = 0x77;
    // The second answer has to update the block in place. Keeping the address means that a pointer
    // held elsewhere stays valid, and that the 0x77 in byte 50 survives.
    tag_CMS_DEVICE_STATUS* block = device->pStatus;
    DispatchControl(s, StatusAnswer(kDevice, 1001, 56, 0x80));
    EXPECT_EQ(device->pStatus, block);
    EXPECT_EQ(device->pStatus->data[50], 0x77);
    EXPECT_EQ(device->pStatus->data[0], 0x80);
    EXPECT_EQ(device->pStatus->data[55], 0x80 + 55);
}

// A relay station's link state is posted from the session's thread and written into byte
// 50 of the station's status block only when the UI thread drains its frames; a station
// without a status block (or not in the directory) is skipped and gets none.
TEST(MonitorStatus, StationLinkStateIsWrittenOnTheUiThreadOnlyIntoAnExistingBlock) {
    RecordingAVManagerScope scope;
    CmsLayerSession s;
    constexpr DWORD kUnknown = 999;
    s.AddDevice(0, kDevice, 0, 0, 0, 0, 0, 0, 0, 0, "station", 0);
    s.AddDevice(0, kOtherDevice, 0, 0, 0, 0, 0, 0, 0, 0, "bare station", 0);
    // Gives the first station a status block with byte 50 at 0; the second station is left without
    // one on purpose.
    DispatchControl(s, StatusAnswer(kDevice, 1001, 56, 0x10));
    const tag_CMS_DEVICE_INFO* station = s.FindDevice(kDevice);
    const tag_CMS_DEVICE_INFO* bare = s.FindDevice(kOtherDevice);
    ASSERT_NE(station, nullptr);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(station->pStatus, nullptr);
    ASSERT_EQ(bare->pStatus, nullptr);

    // The posts that must be skipped lie between two valid ones. The final 2 can arrive only if
    // skipping a station does not stop the frames behind it.
    std::thread poster([&] {
        s.PostRelayStationLinkState(kDevice, 1);
        s.PostRelayStationLinkState(kOtherDevice, 2);
        s.PostRelayStationLinkState(kUnknown, 2);
        s.PostRelayStationLinkState(kDevice, 2);
    });
    // After the join all four states are posted but nothing has been pumped, so byte 50 must still
    // be 0. A write made directly by the posting thread would show here.
    poster.join();
    EXPECT_EQ(station->pStatus->data[50], 0) << "written on the posting thread";
    ASSERT_TRUE(s.PumpUntil([&] { return station->pStatus->data[50] == 2; }, 5000));
    // Pumping a little longer gives a wrongly made block time to appear before the test claims
    // that there is none.
    s.PumpFor(50);
    EXPECT_EQ(bare->pStatus, nullptr) << "a block was made for a station without one";
    EXPECT_EQ(s.FindDevice(kUnknown), nullptr);
    // Apart from byte 50, the block must still hold the device's answer: byte 0 is 0x10, byte 55
    // is 0x47.
    for (size_t i = 0; i < 56; ++i) {
        if (i != 50) EXPECT_EQ(station->pStatus->data[i], BYTE(0x10 + i)) << "status byte " << i;
    }

    // States posted while the UI thread reads the block (a race here is a TSan report).
    std::atomic<bool> done{false};
    std::thread busy([&] {
        for (int i = 0; i < 200; ++i) {
            // The value alternates between 1 and 2. The 3 posted after the loop occurs nowhere
            // else, so seeing it proves that the last state has come through.
            s.PostRelayStationLinkState(kDevice, BYTE(1 + i % 2));
            s.PostRelayStationLinkState(kOtherDevice, 1);
        }
        s.PostRelayStationLinkState(kDevice, 3);
        done.store(true);
    });
    int seen = 0;
    while (!done.load()) {
        s.PumpFor(1);
        // This plain read on the pumping thread is what would race with a write from the posting
        // thread. Summing the values and printing the sum on failure keeps the read in use.
        seen += station->pStatus->data[50];
    }
    busy.join();
    EXPECT_TRUE(s.PumpUntil([&] { return station->pStatus->data[50] == 3; }, 5000)) << seen;
    EXPECT_EQ(bare->pStatus, nullptr);
}

// One reason for StartDeviceTalk to refuse. The name becomes part of the test name, so it must be
// unique and hold just letters and digits.
struct TalkRefusal {
    const char* name;
    uint32_t key0;
    uint32_t key1;
    BYTE channelKind;
    DWORD channelNo;
    DWORD channelId;
    bool createFails;
    size_t creates;  // CreateChannel calls expected
};

class MonitorTalkRefused : public MonitorLayer,
                           public ::testing::WithParamInterface<TalkRefusal> {};

// A refused talk sends no frame and leaves no talk running. The create count tells apart refusals
// made before a channel is asked for (0) from the case where creating it fails (1).
TEST_P(MonitorTalkRefused, SendsNothing) {
    const TalkRefusal& c = GetParam();
    StartWith({.createFails = c.createFails}, c.key0, c.key1);
    m_session->AddDevice(0, kDevice, 0, 0, 0, 0, 0, 0, 0, 0, "dev", 0);
    m_session->AddChannel(c.channelId, kDevice, c.channelNo, c.channelKind, 0, 0, 0, 0, 0, 0,
                          "ch");
    m_session->StartDeviceTalk(kDevice, 0);
    EXPECT_EQ(Log().creates.size(), c.creates);
    EXPECT_TRUE(m_sent->Take(*m_session).empty());
    EXPECT_FALSE(m_session->IsDeviceTalking(0));
    EXPECT_FALSE(m_session->IsDeviceTalking(kDevice));
}

// Apart from NoKeys, which clears both key words, each row changes one thing from a setup that
// works: keys 0x1111 and 0x2222, kind NORMAL, number 0, id 7001 and a creation that succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorTalkRefused,
    ::testing::Values(TalkRefusal{"NoKeys", 0, 0, CHANNEL_KIND_NORMAL, 0, 7001, false, 0},
                      TalkRefusal{"NoWord0", 0, 0x2222, CHANNEL_KIND_NORMAL, 0, 7001, false, 0},
                      TalkRefusal{"NoWord1", 0x1111, 0, CHANNEL_KIND_NORMAL, 0, 7001, false, 0},
                      TalkRefusal{"WrongKind", 0x1111, 0x2222, CHANNEL_KIND_MEETING_MONITOR, 0,
                                  7001, false, 0},
                      TalkRefusal{"WrongNumber", 0x1111, 0x2222, CHANNEL_KIND_NORMAL, 1, 7001,
                                  false, 0},
                      TalkRefusal{"ChannelIdZero", 0x1111, 0x2222, CHANNEL_KIND_NORMAL, 0, 0,
                                  false, 0},
                      TalkRefusal{"CreationFails", 0x1111, 0x2222, CHANNEL_KIND_NORMAL, 0, 7001,
                                  true, 1}),
    [](const ::testing::TestParamInfo<TalkRefusal>& info) { return info.param.name; });

// The key words have eight different bytes, so a swap of words or of bytes cannot go unnoticed.
TEST_F(MonitorLayer, TalkStartCreatesTheChannelAndSendsTheKeys) {
    StartWith({}, 0x01020304, 0x0A0B0C0D);
    AddTalkChannel(kDevice);
    m_session->StartDeviceTalk(kDevice, 5);

    ASSERT_EQ(Log().creates.size(), 1u);
    const AVCreateCall& call = Log().creates[0];
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(call.key, (AVChannelKey{8, kDevice, 0}));
    EXPECT_EQ(call.mode, 1u);
    EXPECT_EQ(call.notifyWindow, 0u);
    EXPECT_EQ(call.videoWindow, 0u);
    EXPECT_EQ(call.event, nullptr);
    EXPECT_EQ(call.infoSize, 8);
    // The channel gets both key words as 8 raw bytes, lowest byte first: 0x01020304 becomes 04 03
    // 02 01.
    EXPECT_EQ(call.info, (std::vector<BYTE>{0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A}));

    const std::vector<FakeCmsServer::Frame> sent = m_sent->Take(*m_session);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cmd, 80020u);
    EXPECT_EQ(sent[0].peer, kDevice);
    // The second argument of StartDeviceTalk, 5, leads the payload, followed by the same two key
    // words that the channel got. That makes 12 bytes.
    EXPECT_EQ(sent[0].payload, U32s({5, 0x01020304, 0x0A0B0C0D}));
    EXPECT_TRUE(m_session->IsDeviceTalking(kDevice));
    EXPECT_TRUE(m_session->IsDeviceTalking(0));
    EXPECT_FALSE(m_session->IsDeviceTalking(kOtherDevice));
}

// The talk reply as the server sends it: {u32 result, u32 device, 261-byte update}.
std::vector<BYTE> TalkReply(DWORD result, DWORD device) {
    cmswire::Buf b;
    b.U32(result).U32(device);
    b.U8(21).U32(0x2222);  // codec, device stream
    // Two blocks of 128 bytes follow the 5 bytes above: 4 + 30 + 90 + 4, then 4 + 120 + 4.
    // Together they make the 261-byte update, and with the result and device words 269 bytes.
    b.U32(77).Field("10.1.1.1", 30).Zeros(90).U32(9000);
    b.U32(78).Zeros(120).U32(9001);
    return b.b;
}

TEST_F(MonitorLayer, TalkReplyReachesOnlyTheTalkDevicesChannel) {
    StartWith({});
    AddTalkChannel(kDevice);
    m_session->StartDeviceTalk(kDevice, 0);

    // A reply that names a device other than the one being talked to must be dropped, even though
    // its layout is correct.
    std::vector<BYTE> reply = TalkReply(0, kOtherDevice);
    ASSERT_EQ(reply.size(), 269u);
    m_session->DispatchPacket(80024, 0, reply.data(), static_cast<int32_t>(reply.size()));
    EXPECT_TRUE(Log().updates.empty());

    reply = TalkReply(0, kDevice);
    m_session->DispatchPacket(80024, 0, reply.data(), static_cast<int32_t>(reply.size()));
    ASSERT_EQ(Log().updates.size(), 1u);
    EXPECT_EQ(Log().updates[0].key, (AVChannelKey{8, kDevice, 0}));
    // The channel gets the reply without its first 8 bytes, the result and the device id, which
    // leaves the 261-byte update.
    EXPECT_EQ(Log().updates[0].info, std::vector<BYTE>(reply.begin() + 8, reply.end()));

    // The base body alone: at least the device id is needed.
    m_session->CCMSMonitorMgr::OnDeviceTalkReply(reply.data() + 4, 3);
    // Three bytes cannot hold the 4-byte device id, so the count stays at the one update from
    // before.
    EXPECT_EQ(Log().updates.size(), 1u);
}

TEST_F(MonitorLayer, StopReleasesTheChannelAndSendsTheStop) {
    StartWith({});
    AddTalkChannel(kDevice);
    m_session->StartDeviceTalk(kDevice, 0);
    (void)m_sent->Take(*m_session);

    // The stop goes to the device named, even when it is not the talk device.
    m_session->StopDeviceTalk(kOtherDevice);
    // The channel that is closed is the one of the running talk, kDevice, although the call named
    // kOtherDevice.
    EXPECT_EQ(Log().closed, (std::vector<AVChannelKey>{{8, kDevice, 0}}));
    EXPECT_FALSE(m_session->IsDeviceTalking(0));
    std::vector<FakeCmsServer::Frame> sent = m_sent->Take(*m_session);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cmd, 80020u);
    EXPECT_EQ(sent[0].peer, kOtherDevice);
    // Start and stop share command 80020 and differ in their payload: 12 bytes for a start, the
    // 4-byte device id alone for a stop.
    EXPECT_EQ(sent[0].payload, U32s({kOtherDevice}));

    // With no talk running, a stop does nothing at all.
    m_session->StopDeviceTalk(kDevice);
    EXPECT_TRUE(m_sent->Take(*m_session).empty());
    EXPECT_EQ(Log().closed.size(), 1u);
}

// One talk runs at a time: StartDeviceTalk ends the running one itself, and the caller need not
// stop it first.
TEST_F(MonitorLayer, SecondTalkStopsTheFirstBeforeStarting) {
    StartWith({});
    AddTalkChannel(kDevice, 7001);
    AddTalkChannel(kOtherDevice, 7002);
    m_session->StartDeviceTalk(kDevice, 0);
    m_session->StartDeviceTalk(kOtherDevice, 0);

    EXPECT_EQ(Log().closed, (std::vector<AVChannelKey>{{8, kDevice, 0}}));
    const std::vector<FakeCmsServer::Frame> sent = m_sent->Take(*m_session);
    // The order matters as much as the count: the stop for the first device has to leave before
    // the second start.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].peer, kDevice);       // first start
    EXPECT_EQ(sent[1].peer, kDevice);       // its stop
    EXPECT_EQ(sent[1].payload, U32s({kDevice}));
    EXPECT_EQ(sent[2].peer, kOtherDevice);  // second start
    EXPECT_EQ(sent[2].payload.size(), 12u);
    EXPECT_TRUE(m_session->IsDeviceTalking(kOtherDevice));
    EXPECT_FALSE(m_session->IsDeviceTalking(kDevice));

    // The second talk can still be stopped.
    m_session->StopDeviceTalk(kOtherDevice);
    EXPECT_EQ(Log().closed.size(), 2u);
    EXPECT_FALSE(m_session->IsDeviceTalking(0));
}

// Uninit has to close the talk's channel while the manager still exists and forget the talk, so
// that a later stop finds nothing to do.
TEST_F(MonitorLayer, UninitEndsARunningTalkWithTheManager) {
    StartWith({});
    AddTalkChannel(kDevice);
    m_session->StartDeviceTalk(kDevice, 0);
    m_session->Uninit();
    EXPECT_EQ(Log().closed, (std::vector<AVChannelKey>{{8, kDevice, 0}}));
    EXPECT_FALSE(m_session->IsDeviceTalking(0));
    // Nothing left to release: the channel is gone with its manager.
    m_session->StopDeviceTalk(kDevice);
    EXPECT_EQ(Log().closed.size(), 1u);
}

TEST(MonitorRelayStation, FoundByKindWithAnyOwner) {
    RecordingAVManagerScope scope;
    CmsLayerSession s;
    UninitFirst guard(s);
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(s.FindRelayStationSession(), nullptr);
    // The lookup takes no arguments, so it has to find the channel by its kind, whatever the 4242
    // given here. Init alone provides the manager; no login is needed.
    IAVChannelBase* station = s.GetAVManager()->CreateChannel(AV_CHANNEL_ZJT, 0, 4242, 0, 0, 0,
                                                              nullptr, 0, nullptr);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(s.FindRelayStationSession(), station);
}

}  // namespace

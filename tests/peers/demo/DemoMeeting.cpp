/*
 * Runs a pretend meeting from a polled loop. Start brings up the servers and joins the simulated
 * members; after that each Step greets new operator sessions, reads what the host received and
 * plays the script steps that have fallen due. Votes and roll-calls make a round trip: Play sends
 * a start frame with a zero time, ReadHostFrames picks the time out of the host's copy, and later
 * answers and stops quote it. Until that copy is back, those answers and stops are not sent.
 */
#include "peers/demo/DemoMeeting.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "peers/CmsWire.h"

namespace {

constexpr uint32_t kLayout = 83008, kSpeak = 83012, kSourceOpen = 83013, kRollCall = 83026, kVote = 83027;
// First payload byte of both vote and roll-call frames; the fields behind it depend on it.
constexpr uint8_t kStop = 0, kStart = 1, kReply = 2;
constexpr size_t kHost = 0;
constexpr uint8_t kSourceMember = 0;
constexpr uint8_t kOperatorRole = 3;  // the operator enters as a controller: tree and bar stay
constexpr char kRoomName[] = "Demo meeting";

}  // namespace

bool DemoMeeting::Start(const DemoDirectory& dir, uint16_t relayPort) {
    if (!m_mcu.Start("127.0.0.1") || !m_room.Start("127.0.0.1")) {
        return false;
    }
    FakeMeetingServer::LoginScript accept;
    accept.roomName = kRoomName;
    // The port is read after the MCU has started, and the script is set before a member logs in.
    accept.mcuPort = m_mcu.GetPort();
    m_room.SetRoomMode(true, kFirstMemberId);
    m_room.SetLoginScript(accept);
    std::vector<DemoMemberSpec> specs;
    for (const DemoEntry* e : dir.Of("member")) {
        DemoMemberSpec m;
        m.userId = e->id;
        // For a member entry the parent field holds the stream key, the same id the publisher
        // opens that member's stream under.
        m.streamKey = e->parent;
        m.role = static_cast<uint8_t>(e->value);
        m.name = e->name;
        specs.push_back(m);
        m_simulated.insert(e->id);
    }
    std::map<uint32_t, std::string> names;
    for (const DemoMemberSpec& m : specs) names[m.userId] = m.name;
    for (const DemoEntry* e : dir.Of("user")) names[e->id] = e->name;  // the operators
    m_room.SetUserNames(std::move(names));
    m_members = std::make_unique<DemoRoom>(m_room.GetPort(), kRoomId, relayPort, specs);
    // ReadHostFrames takes whatever is not a vote for a roll-call, so keeping a further command
    // here needs a branch there.
    m_members->KeepCommands({kVote, kRollCall});
    for (size_t i = 0; i < specs.size(); ++i) {
        if (!m_members->Join(i)) {
            fprintf(stderr, "demo server: member %s did not enter the room\n", specs[i].name.c_str());
            return false;
        }
    }
    // Set last: Step and Stop do nothing until every member is in.
    m_started = true;
    return true;
}

void DemoMeeting::Stop() {
    if (!m_started) return;
    m_started = false;
    // The members go before the servers they are connected to.
    m_members.reset();
    m_room.Stop();
    m_mcu.Stop();
}

std::vector<uint8_t> DemoMeeting::RoomRecord() const {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::string host = m_members && !m_members->Members().empty() ? m_members->Members()[0].name : "";
    cmswire::Buf b;
    b.U32(kRoomId).Field(kRoomName, 60).Field("Demo MCU", 60).Field(host, 32);  // 0, 4, 64, 124
    b.U32(m_room.GetIP()).Zeros(12);                                            // 156: addresses
    b.U16(m_room.GetPort()).U16(0);                                             // 172, 174
    // tm counts years from 1900 and months from 0, so 125 and 0 are written as 2025 and 1. The
    // time is that of this call.
    b.U16(static_cast<uint16_t>(t.tm_year + 1900)).U8(static_cast<uint8_t>(t.tm_mon + 1));
    b.U8(static_cast<uint8_t>(t.tm_mday)).U8(static_cast<uint8_t>(t.tm_hour)).U8(static_cast<uint8_t>(t.tm_min));
    b.U8(static_cast<uint8_t>(t.tm_sec)).U8(static_cast<uint8_t>(t.tm_wday));  // 176: created
    b.U16(32).U16(static_cast<uint16_t>(m_simulated.size())).U16(kOperatorRole);  // 184, 186, 188
    b.U8(0).U8(0).Zeros(8);                                                     // 190, 191
    return b.b;
}

bool DemoMeeting::IsSimulated(uint32_t userId) const { return m_simulated.count(userId) != 0; }

std::vector<size_t> DemoMeeting::OperatorSessions() {
    std::vector<size_t> out;
    for (size_t s = 0; s < m_room.GetSessionCount(); ++s) {
        if (m_room.GetMemberId(s) == 0) continue;
        const std::vector<uint8_t> login = m_room.GetLoginBytes(s);
        // The user id fills bytes 8 to 11 of the login, hence the minimum of 12.
        if (login.size() >= 12 && !IsSimulated(cmswire::Get32(&login[8]))) out.push_back(s);
    }
    return out;
}

void DemoMeeting::Step() {
    if (!m_started) return;
    for (size_t s : OperatorSessions()) {
        // insert reports true only for a session index not seen before, so a session is greeted
        // once.
        if (m_greeted.insert(s).second) Greet(s, m_room.GetMemberId(s));
    }
    // Comes before the script so that an answer due in this pass can use a start time that has
    // just arrived, and runs after the script has ended so that late answers are still printed.
    ReadHostFrames();
    if (!m_playing) return;
    const auto elapsed = std::chrono::steady_clock::now() - m_scriptStart;
    // Catches up after a slow pass: with steps at 1000, 1000 and 2000 ms, a pass at 1050 ms plays
    // the first two. It stops at the first step not yet due, so the script must be in time order.
    while (m_nextStep < m_script.size() && elapsed >= std::chrono::milliseconds(m_script[m_nextStep].atMs)) {
        Play(m_script[m_nextStep++]);
    }
    m_playing = m_nextStep < m_script.size();
}

void DemoMeeting::Greet(size_t session, uint32_t memberId) {
    printf("demo server: an operator entered %s (room session %zu, member %u)\n", kRoomName, session, memberId);
    fflush(stdout);
    // The host, to the operator: a 4 x 4 grid, every member's camera in a cell of it.
    m_members->Send(kHost, kLayout, memberId, {1, 0, 4, 0, 0, 0, 0, 0});
    for (size_t i = 0; i < m_members->Members().size(); ++i) OpenCamera(memberId, i);
    // A second operator does not restart a running script; one who enters after its end plays it
    // again from the first step.
    if (!m_playing && !m_script.empty()) {
        m_playing = true;
        m_nextStep = 0;
        m_scriptStart = std::chrono::steady_clock::now();
    }
}

void DemoMeeting::OpenCamera(uint32_t operatorMember, size_t i) {
    const uint32_t member = m_members->MemberId(i);
    if (member == 0) return;
    cmswire::Buf open;
    // Nine bytes, with the cell number at offset 7: member index 4 goes to cell 4.
    open.U8(kSourceMember).U32(member).U8(0).U8(0).U8(static_cast<uint8_t>(i)).U8(1);
    m_members->Send(kHost, kSourceOpen, operatorMember, open.b);
}

void DemoMeeting::Play(const DemoStep& step) {
    const std::string name = step.member < m_members->Members().size() ? m_members->Members()[step.member].name : "";
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    cmswire::Buf b;
    switch (step.action) {
    case DemoAction::Speak:
        b.U32(m_members->MemberId(step.member)).U8(0).U8(static_cast<uint8_t>(step.value));
        m_members->Send(kHost, kSpeak, 0, b.b);
        break;
    case DemoAction::Vote:
        // The room gives the vote its start time; the host's copy tells it (ReadHostFrames).
        m_voteStart = 0;
        b.U8(kStart).U8(static_cast<uint8_t>(step.value)).U32(0).U32(0).U32(0).U32(0);
        // The length goes in one byte, so the text is cut at 250: a 300-byte question is sent as
        // 250 and its first 250 bytes.
        b.U8(static_cast<uint8_t>(std::min<size_t>(step.text.size(), 250))).Str(step.text.substr(0, 250));
        m_members->Send(kHost, kVote, 0, b.b);
        break;
    case DemoAction::Answer:
        b.U8(kReply).U8(static_cast<uint8_t>(step.value)).U32(m_voteStart).U32(now);
        if (m_voteStart != 0) m_members->Send(step.member, kVote, 0, b.b);
        break;
    case DemoAction::StopVote:
        b.U8(kStop).U32(m_voteStart);
        if (m_voteStart != 0) m_members->Send(kHost, kVote, 0, b.b);
        break;
    case DemoAction::RollCall:
        m_rollCallStart = 0;
        // The zero time sits at offset 2, as in a vote's start, so ReadHostFrames reads both
        // alike.
        b.U8(kStart).U8(static_cast<uint8_t>(step.value)).U32(0);
        m_members->Send(kHost, kRollCall, 0, b.b);
        break;
    case DemoAction::Sign:
        b.U8(kReply).U32(m_rollCallStart).U32(now);
        b.U8(static_cast<uint8_t>(std::min<size_t>(step.text.size(), 250))).Str(step.text.substr(0, 250));
        if (m_rollCallStart != 0) m_members->Send(step.member, kRollCall, 0, b.b);
        break;
    case DemoAction::StopRollCall:
        b.U8(kStop).U32(m_rollCallStart);
        if (m_rollCallStart != 0) m_members->Send(kHost, kRollCall, 0, b.b);
        break;
    case DemoAction::Leave:
        m_members->Leave(step.member);
        break;
    case DemoAction::Join:
        if (m_members->Join(step.member)) {
            // Runs only after a successful join, as OpenCamera needs the member's current id.
            for (size_t s : OperatorSessions()) OpenCamera(m_room.GetMemberId(s), step.member);
        }
        break;
    case DemoAction::Call:
    case DemoAction::Broadcast:
    case DemoAction::StopBroadcast:
        // Returns before the print below, whose verb table has no entry for these actions and is
        // indexed by the enum's value.
        return;  // outside the room (DemoCalls)
    }
    static const char* const kVerbs[] = {"speak", "vote", "answer", "stopvote", "rollcall",
                                         "sign", "stoprollcall", "leave", "join"};
    printf("demo server: script %s%s%s\n", kVerbs[static_cast<int>(step.action)], name.empty() ? "" : " ",
           name.c_str());
    fflush(stdout);
}

void DemoMeeting::ReadHostFrames() {
    std::set<uint32_t> simulated;
    // Gathered on each pass, because members leave and rejoin during the script.
    for (size_t i = 0; i < m_members->Members().size(); ++i) simulated.insert(m_members->MemberId(i));
    for (const DemoMemberFrame& f : m_members->TakeFrames()) {
        const std::vector<uint8_t>& p = f.frame.payload;
        // Only the host's copy counts, so a frame that several members received is handled once.
        // Five bytes hold the action and a 32-bit time, a whole stop frame.
        if (f.member != kHost || p.size() < 5) continue;
        // What the simulated members sent was scripted here; the operators' answers are news.
        if (p[0] == kReply && simulated.count(f.frame.peer) != 0) continue;
        const bool vote = f.frame.cmd == kVote;
        // Only a start sent by the host itself sets the time, so an operator's own vote cannot
        // displace the one the script answers. Six bytes are needed because the time occupies
        // offsets 2 to 5.
        if (p[0] == kStart && p.size() >= 6 && f.frame.peer == m_members->MemberId(kHost)) {
            (vote ? m_voteStart : m_rollCallStart) = cmswire::Get32(&p[2]);
        } else if (p[0] == kReply && vote && p.size() >= 2) {
            printf("demo server: an operator's vote answer %u (member %u)\n", p[1], f.frame.peer);
            fflush(stdout);
        } else if (p[0] == kReply && !vote) {
            printf("demo server: an operator's roll-call sign-in (member %u)\n", f.frame.peer);
            fflush(stdout);
        }
    }
}

#pragma once
// The meeting-control side of the demo: the fake meeting server in room mode with its fake
// MCU, the room "Demo meeting" as the management server lists it, and the simulated members
// of the sample directory in it. When an operator's terminal enters the room, the host (the
// first member) lays the operator's meeting screen out 4 x 4 and opens every member's camera
// in it, and the script (DemoScript.h) starts on its timetable unless it runs already: the
// host's acts (vote, roll-call) go to the whole room as the host's, the members' answers as
// theirs, and a member that comes back has its camera opened again in its cell. What comes
// back to the host from operators (answers, sign-ins) is printed, one line each.
//
// Threads: the demo server's main thread (Start, Step, Stop); the peers run their own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoRoom.h"
#include "peers/demo/DemoScript.h"

class DemoMeeting {
public:
    static constexpr uint32_t kRoomId = 7700;
    static constexpr uint32_t kFirstMemberId = 2001;

    DemoMeeting() = default;
    ~DemoMeeting() { Stop(); }
    DemoMeeting(const DemoMeeting&) = delete;
    DemoMeeting& operator=(const DemoMeeting&) = delete;

    // Starts the room server and the MCU on loopback and brings the members of `dir` in; the
    // members' streams come from the relay on relayPort.
    bool Start(const DemoDirectory& dir, uint16_t relayPort);
    void Stop();
    uint16_t GetPort() const { return m_room.GetPort(); }
    // The room as the meeting list carries it: one 200-byte record.
    std::vector<uint8_t> RoomRecord() const;
    // The timetable to play once an operator enters (none: the members only sit there); its
    // steps outside the room are left to DemoCalls.
    void SetScript(std::vector<DemoStep> steps) { m_script = std::move(steps); }
    // Main loop step: greets operators that have entered since the last step, plays the steps
    // that are due and prints what came back to the host.
    void Step();
    DemoRoom* Room() { return m_members.get(); }
    FakeMeetingServer& Server() { return m_room; }
    // The room sessions of operators (not simulated members) that are in the room now.
    std::vector<size_t> OperatorSessions();

private:
    bool IsSimulated(uint32_t userId) const;
    void Greet(size_t session, uint32_t memberId);
    // The host opens member i's camera in cell i of the operator's meeting screen.
    void OpenCamera(uint32_t operatorMember, size_t i);
    void Play(const DemoStep& step);
    void ReadHostFrames();

    FakeMcu m_mcu;
    FakeMeetingServer m_room;
    std::unique_ptr<DemoRoom> m_members;
    std::set<uint32_t> m_simulated;  // user ids
    std::set<size_t> m_greeted;      // room sessions
    std::vector<DemoStep> m_script;
    bool m_playing = false;
    std::chrono::steady_clock::time_point m_scriptStart;
    size_t m_nextStep = 0;
    uint32_t m_voteStart = 0, m_rollCallStart = 0;  // the room's ids of the host's own
    bool m_started = false;
};

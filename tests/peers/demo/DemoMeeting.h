#pragma once
// The meeting-control side of the demo: the fake meeting server in room mode with its fake
// MCU, the room "Demo meeting" as the management server lists it, and the simulated members
// of the sample directory in it. When an operator's terminal enters the room, the host (the
// first member) lays the operator's meeting screen out 4 x 4 and opens every member's camera
// in it.
//
// Threads: the demo server's main thread (Start, Step, Stop); the peers run their own.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoRoom.h"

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
    // Main loop step: greets operators that have entered since the last step.
    void Step();
    DemoRoom* Room() { return m_members.get(); }
    FakeMeetingServer& Server() { return m_room; }
    // The room sessions of operators (not simulated members) that are in the room now.
    std::vector<size_t> OperatorSessions();

private:
    bool IsSimulated(uint32_t userId) const;
    void Greet(size_t session, uint32_t memberId);

    FakeMcu m_mcu;
    FakeMeetingServer m_room;
    std::unique_ptr<DemoRoom> m_members;
    std::set<uint32_t> m_simulated;  // user ids
    std::set<size_t> m_greeted;      // room sessions
    bool m_started = false;
};

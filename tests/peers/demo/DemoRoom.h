#pragma once
// The simulated members of the demo meeting: each is a member of the fake meeting server's
// room on a loopback socket of its own, logged in with its user id, its role, the demo relay
// as its relay and its camera's stream key (the demo publisher publishes a test pattern under
// that key), so that a terminal in the room opens its picture from the relay. One thread
// reads every member's socket, so that what the room sends them never piles up; of it only
// the frames of the commands asked for are kept for the caller.
//
// Threads: the reading thread; every public method may be called from any one other thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peers/LoopbackPeerServer.h"

struct DemoMemberSpec {
    uint32_t userId = 0;
    uint32_t streamKey = 0;  // camera 0
    uint8_t role = 5;        // 4 host, 5 attendee
    std::string name;
};

struct DemoMemberFrame {
    size_t member = 0;  // index of the member that received it
    PeerFrame frame;
};

class DemoRoom {
public:
    // The room server's port, the room's id and the relay that carries the members' streams.
    DemoRoom(uint16_t roomPort, uint32_t roomId, uint16_t relayPort, std::vector<DemoMemberSpec> members);
    ~DemoRoom();
    DemoRoom(const DemoRoom&) = delete;
    DemoRoom& operator=(const DemoRoom&) = delete;

    // Keeps the received frames of these commands for TakeFrames (others are dropped).
    void KeepCommands(std::vector<uint32_t> cmds);
    // Logs member i in (waits up to timeoutMs for the room's answer); true once in the room.
    bool Join(size_t i, int timeoutMs = 5000);
    // Member i leaves the room (its socket closes); nothing when it is out.
    void Leave(size_t i);
    bool IsIn(size_t i);
    // Its MemberID while in the room, else 0.
    uint32_t MemberId(size_t i);
    // A frame from member i to the room; false when it is out or the socket failed.
    bool Send(size_t i, uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload);
    const std::vector<DemoMemberSpec>& Members() const { return m_specs; }
    // The kept frames since the last call.
    std::vector<DemoMemberFrame> TakeFrames();

private:
    struct Slot {
        int fd = -1;
        uint32_t memberId = 0;
        std::vector<uint8_t> rx;
    };
    void ReadLoop();
    bool Kept(uint32_t cmd) const;

    const uint16_t m_roomPort;
    const uint32_t m_roomId;
    const uint16_t m_relayPort;
    const std::vector<DemoMemberSpec> m_specs;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<Slot> m_slots;
    std::vector<int> m_retired;  // shut down, closed by the reading thread
    std::vector<uint32_t> m_keep;
    std::vector<DemoMemberFrame> m_kept;
    bool m_stop = false;
    std::thread m_reader;  // last: it stops before the members above go
};

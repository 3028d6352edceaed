#pragma once
// The watchdog of the relay-server mode: a table of 512 marks that the relay's threads stamp
// while they are inside a step, and the UDP datagrams that tell a local supervisor that the
// program is alive ({BB 01 06}) or that a mark has stood still ({BB 02 06 index value}).
//
// Threads: Mark from any thread; Open, Close, SendAlive and Check on the owner's and the
// maintenance thread. The table and the socket each have their own lock.

#include <cstdint>
#include <mutex>
#include <string>

#include "framework/net/ZRUdpSocket.h"
#include "media/relay/RelayTiming.h"
#include "platform/Win32Types.h"

// Marks the relay stamps (entry: what the value means).
enum RELAY_WATCHDOG_ENTRY : uint32_t {
    WATCHDOG_ENTRY_MAINTENANCE = 0,  // 1..4 before each manager's upkeep, 0 after
    WATCHDOG_ENTRY_CCS_LINK = 1,     // 1 connected, 2 and 3 disconnecting, 0
    WATCHDOG_ENTRY_CCS_LOGIN = 2,    // login steps 1..7, 0 after
    WATCHDOG_ENTRY_HANDSHAKE = 3,    // + login-thread index: 1 publish, 2 relay source, 3 local
};

class RelayWatchdog {
public:
    static constexpr uint32_t kEntries = 512;
    static constexpr uint8_t kMagic = 0xBB;
    static constexpr uint8_t kAlive = 1;
    static constexpr uint8_t kStuck = 2;
    // What this program is to the supervisor.
    static constexpr uint8_t kKind = 6;
    using Clock = DWORD (*)();

    // aliveMs / stuckMs: the least gap between alive datagrams, the age of a stuck mark.
    RelayWatchdog(DWORD aliveMs, DWORD stuckMs, Clock clock = nullptr);

    // Opens the socket on any port with the supervisor at host:port and clears the table.
    // False when the socket cannot be opened or host is not a dotted IPv4.
    bool Open(const std::string& host, uint16_t port);
    void Close();
    bool IsOpen();

    // Any thread. For index below 512: {index, now, value, active}.
    void Mark(uint32_t index, uint32_t value);
    // Sends the alive datagram unless one went out within the alive gap (the first always).
    void SendAlive();
    // The first active entry with a non-zero value older than the stuck age gets its tick
    // refreshed and one stuck datagram; at most one per call. Whether one went out.
    bool Check();
    // The ms until SendAlive, or Check for the marks as they are now, would send
    // (kNoUpkeepDue: never without a new mark or an open socket).
    DWORD AliveDueMs();
    DWORD CheckDueMs();

private:
    struct Entry {
        uint32_t index = 0;
        DWORD tick = 0;
        uint32_t value = 0;
        uint8_t active = 0;
    };
    DWORD Now() const;
    void Send(const uint8_t* data, int32_t len);

    const DWORD m_dwAliveMs;
    const DWORD m_dwStuckMs;
    Clock m_Clock;

    std::mutex m_TableMutex;
    Entry m_Table[kEntries];  // guarded by m_TableMutex

    std::mutex m_SocketMutex;
    // Guarded by m_SocketMutex.
    ZRUdpSocket m_Socket;
    bool m_bOpen = false;
    uint32_t m_dwHost = 0;  // host order
    uint16_t m_usPort = 0;
    bool m_bAliveSent = false;
    DWORD m_dwLastAlive = 0;
};

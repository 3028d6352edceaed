/*
 * Turns time-stamped marks and a minimum alive gap into small UDP datagrams. Mark stamps table
 * entries, Check looks for one whose age has passed the stuck limit, and SendAlive reports at
 * spaced intervals; AliveDueMs and CheckDueMs apply the same conditions to tell when either would
 * next act. Nothing is sent before Open succeeds or after Close. The table lock and the socket
 * lock are never held together, so Mark does not wait for a send.
 */
#include "media/relay/server/RelayWatchdog.h"

#include <arpa/inet.h>

#include "platform/Tick.h"

RelayWatchdog::RelayWatchdog(DWORD aliveMs, DWORD stuckMs, Clock clock)
    : m_dwAliveMs(aliveMs), m_dwStuckMs(stuckMs), m_Clock(clock) {}

DWORD RelayWatchdog::Now() const { return m_Clock != nullptr ? m_Clock() : GetTickCount(); }

bool RelayWatchdog::Open(const std::string& host, uint16_t port) {
    in_addr a{};
    // Tested before anything changes: a rejected host or port 0 leaves an earlier socket and its
    // marks as they were.
    if (inet_pton(AF_INET, host.c_str(), &a) != 1 || port == 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_TableMutex);
        for (Entry& e : m_Table) {
            e = Entry();
        }
    }
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    m_Socket.Close();
    if (!m_Socket.Open(0)) {
        m_bOpen = false;
        return false;
    }
    m_dwHost = ntohl(a.s_addr);
    m_usPort = port;
    m_bOpen = true;
    // Lets the first alive after a reopen go out without waiting for the gap.
    m_bAliveSent = false;
    return true;
}

void RelayWatchdog::Close() {
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    m_Socket.Close();
    m_bOpen = false;
}

bool RelayWatchdog::IsOpen() {
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    return m_bOpen;
}

void RelayWatchdog::Mark(uint32_t index, uint32_t value) {
    if (index >= kEntries) {
        return;
    }
    const DWORD now = Now();
    std::lock_guard<std::mutex> lock(m_TableMutex);
    // A value of 0 ends the watch on this entry, since Check passes over it; any other value
    // restarts its age.
    m_Table[index] = Entry{index, now, value, 1};
}

void RelayWatchdog::Send(const uint8_t* data, int32_t len) {
    // Socket lock held.
    if (m_bOpen) {
        m_Socket.SendTo(data, len, m_dwHost, m_usPort);
    }
}

void RelayWatchdog::SendAlive() {
    const DWORD now = Now();
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    if (!m_bOpen || (m_bAliveSent && TickElapsed(m_dwLastAlive, now) <= m_dwAliveMs)) {
        return;
    }
    const uint8_t alive[3] = {kMagic, kAlive, kKind};
    Send(alive, sizeof(alive));
    m_bAliveSent = true;
    m_dwLastAlive = now;
}

DWORD RelayWatchdog::AliveDueMs() {
    const DWORD now = Now();
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    if (!m_bOpen) {
        return kNoUpkeepDue;
    }
    // The + 1 matches the strict comparison in SendAlive: with a gap of 1000 ms, 1000 elapsed is
    // still too early and 1001 sends.
    return m_bAliveSent ? DueAfter(TickElapsed(m_dwLastAlive, now), m_dwAliveMs + 1) : 0;
}

DWORD RelayWatchdog::CheckDueMs() {
    const DWORD now = Now();
    DWORD due = kNoUpkeepDue;
    std::lock_guard<std::mutex> lock(m_TableMutex);
    for (const Entry& e : m_Table) {
        if (e.active != 0 && e.value != 0) {
            due = NearerDue(due, DueAfter(TickElapsed(e.tick, now), m_dwStuckMs + 1));
        }
    }
    return due;
}

bool RelayWatchdog::Check() {
    const DWORD now = Now();
    uint8_t stuck[5] = {kMagic, kStuck, kKind, 0, 0};
    {
        std::lock_guard<std::mutex> lock(m_TableMutex);
        Entry* found = nullptr;
        for (Entry& e : m_Table) {
            if (e.active != 0 && e.value != 0 && TickElapsed(e.tick, now) > m_dwStuckMs) {
                found = &e;
                break;
            }
        }
        if (found == nullptr) {
            return false;
        }
        // Restarting the age keeps a mark that stays stuck from being reported on every call, and
        // lets the next call reach a stale entry further down the table.
        found->tick = now;
        stuck[3] = static_cast<uint8_t>(found->index);
        stuck[4] = static_cast<uint8_t>(found->value);
    }
    std::lock_guard<std::mutex> lock(m_SocketMutex);
    Send(stuck, sizeof(stuck));
    return true;
}

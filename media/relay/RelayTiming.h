#pragma once
// The time limits of the stream relay. The defaults are the system's own values; tests pass
// shorter ones.

#include "platform/Win32Types.h"

// What an upkeep reports: the ms until it has work again; kNoUpkeepDue when only an event
// (a link, a source, a command) can give it some.
constexpr DWORD kNoUpkeepDue = 0xFFFFFFFF;

// The ms until a condition `elapsed >= period` holds (0 when it does).
inline DWORD DueAfter(DWORD elapsed, DWORD period) {
    return elapsed >= period ? 0 : period - elapsed;
}
// The nearer of two dues.
inline DWORD NearerDue(DWORD a, DWORD b) { return a < b ? a : b; }

struct tag_RELAY_TIMING {
    // A link with nothing received for longer than this has timed out.
    DWORD dwSilenceMs = 16000;
    // Each read of a handshake on an accepted connection.
    DWORD dwHandshakeReadMs = 15000;
    // After a refusal byte, how long the peer has to close before the socket is closed.
    DWORD dwRefusalLingerMs = 15000;
    // Period of the relay manager's upkeep.
    DWORD dwMaintenanceMs = 10;
    // Period of the rate refresh.
    DWORD dwRateMs = 1000;
    // Threads started on demand end after this long without work: select thread pairs
    // beyond the configured ones (no channel), login threads (no connection).
    DWORD dwIdleThreadMs = 10000;

    // Receive sources.
    // Each address a receive source tries to connect to.
    DWORD dwConnectMs = 5000;
    // The relay's answer to a subscribe.
    DWORD dwAnswerMs = 6000;
    // The payload of a packet whose header has arrived.
    DWORD dwPayloadMs = 60000;
    // The pause after a failed connect or a lost link.
    DWORD dwRetryMs = 3000;
    // How often "send nothing" is repeated while the mode is 0.
    DWORD dwModeRepeatMs = 2000;
    // No packet for longer than this while in mode 1: the mode is sent again (at most this
    // often).
    DWORD dwModeRefreshMs = 3000;
    // Period of the keep-alive a receiving side sends.
    DWORD dwKeepAliveMs = 5000;
    // A publisher or subscriber silent for longer than this may have its stream id or
    // receiver id taken by a peer on another host: a live one sends within it (a subscriber
    // its keep-alive every 5 s, a publisher a heart-beat every second).
    DWORD dwTakeoverSilenceMs = 5000;

    // Jitter buffer: packets arriving at least this far (at least twice the target delay)
    // ahead of what is being played, for longer than the clear limit, empty the buffer.
    DWORD dwStallGapMs = 500;
    DWORD dwStallClearMs = 3000;

    // Stream senders.
    // How often a sender queues a heart-beat while connected.
    DWORD dwHeartbeatMs = 1000;
    // A heart-beat echo at least this old is late; four late ones in a row empty the queue.
    DWORD dwLateEchoMs = 500;
    // A queued packet this far behind the last one written starts the purge timer.
    DWORD dwPurgeBehindMs = 1000;
    // The purge timer runs this long before the backlog is dropped.
    DWORD dwPurgeHoldMs = 2000;
    // Each relay address a publishing sender tries to connect to (whole seconds are used).
    DWORD dwPublishConnectMs = 5000;
    // The relay's answer to a publish.
    DWORD dwPublishAnswerMs = 15000;
    // The pause after a failed publish or a lost publishing link.
    DWORD dwPublishRetryMs = 3000;

    // Relay-server mode.
    // The pause between two attempts to start the relay (listener, login threads, pool).
    DWORD dwRelayStartRetryMs = 1000;
    // How often an idle login thread looks for a connection handed to it.
    DWORD dwLoginPollMs = 10;
    // The upstream relay's answer to a relay source's subscribe.
    DWORD dwUpstreamAnswerMs = 15000;
    // The pause after a relay source's failed upstream connect or lost upstream link.
    DWORD dwSourceRetryMs = 3000;
    // Period of the keep-alive a relay source sends upstream or to its publisher.
    DWORD dwSourceKeepAliveMs = 5000;
    // Media within this long without subscribers: the publisher is told to send nothing.
    DWORD dwSourceIdleMediaMs = 100;
    // With subscribers and neither media nor a mode request for longer than this, the mode
    // request goes out again.
    DWORD dwSourceModeRefreshMs = 3000;

    // The centre-server session.
    DWORD dwCcsConnectMs = 6000;
    // The login result byte, and then the login answer, each within this long.
    DWORD dwCcsAnswerMs = 30000;
    // A logged-in link with nothing received for longer than this is closed.
    DWORD dwCcsSilenceMs = 15000;
    // The pause after a login whose connect failed, and after a refused or broken login.
    DWORD dwCcsUnreachableRetryMs = 3000;
    DWORD dwCcsRefusedRetryMs = 5000;
    // The pause after a logged-in link ended, before the next login.
    DWORD dwCcsReloginMs = 100;
    // How often the logged-in session looks at its link and sends the keep-alive.
    DWORD dwCcsPollMs = 100;

    // The watchdog.
    // An alive datagram goes out at most this often.
    DWORD dwWatchdogAliveMs = 5000;
    // A mark left unchanged for longer than this is reported stuck.
    DWORD dwWatchdogStuckMs = 10000;
};

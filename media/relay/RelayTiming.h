#pragma once
// The time limits of the stream relay. The defaults are the system's own values; tests pass
// shorter ones.

#include "platform/Win32Types.h"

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
};

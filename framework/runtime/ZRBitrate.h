#pragma once
// A byte counter read as kbit/s. Each reading covers the time since the previous one;
// readers call it about once a second. AddBytes from any thread; GetBitrate from one reader.

#include <atomic>

#include "platform/Win32Types.h"

class ZRBitrate {
public:
    // The millisecond clock the meter reads; GetTickCount unless a test passes its own.
    typedef DWORD (*Clock)();

    explicit ZRBitrate(Clock clock = nullptr);
    virtual ~ZRBitrate() = default;

    // Any thread. Returns n.
    DWORD AddBytes(DWORD n);
    // Reader thread. kbit/s since the previous reading; within the same millisecond the
    // last rate again, with the bytes kept for the next reading.
    double GetBitrate();

private:
    std::atomic<DWORD> m_dwWindowBytes{0};
    DWORD m_dwElapsed = 0;
    DWORD m_dwWindowStart;
    double m_dRate = 0.0;
    Clock m_clock;
};

// Signalling bytes of the management-server and meeting-control links, and media bytes of
// the stream relay, for the status line and the relay's rate report.
extern ZRBitrate g_SignalRecvBitrate;
extern ZRBitrate g_SignalSendBitrate;
extern ZRBitrate g_MediaRecvBitrate;
extern ZRBitrate g_MediaSendBitrate;

#pragma once
// What one PTZ command puts on the line: up to four writes, each with the pause that comes
// before it, and the line settings they share. Built by the protocol encoders, written by the
// PTZ worker of the port.

#include <cstddef>

#include "platform/SerialPort.h"
#include "platform/Win32Types.h"

struct PTZWrite {
    static constexpr size_t kMaxBytes = 16;
    BYTE data[kMaxBytes];
    size_t length;
    DWORD dwPauseBeforeMs;  // waited after the previous write, before this one
};

struct PTZPlan {
    static constexpr size_t kMaxWrites = 4;
    PTZWrite writes[kMaxWrites] = {};
    size_t count = 0;
    SerialLineSettings line;

    // Appends a write; false (and nothing appended) when the plan or the write is full.
    bool Add(const BYTE* data, size_t length, DWORD pauseBeforeMs = 0);
};

// Builds the writes of `command` for `protocol` at the given bus address and speed. An empty
// plan (count 0) means nothing is sent: protocol 0, ids outside 0..43, and the commands a
// protocol has no frame for. Speeds above 100 count as 100. Any thread; no side effects.
PTZPlan PTZEncodeCommand(DWORD protocol, DWORD baud, DWORD address, BYTE speed, DWORD command,
                         DWORD param);

#pragma once
// The relay station's messages after the login answer, read from any byte stream: each a
// 16-byte framework header (framework/runtime/MsgHeader.h) and its payload. Audio frames
// (command 1007, up to CMyAVChannelBase::kMaxAudioFrameBytes) are handed on; every other
// payload is read and dropped. A bad magic, an over-cap length or a short read ends the link.
// The session (CZJTSession) reads its socket through this; tests and the fuzz target feed it
// bytes from memory.

#include "platform/Win32Types.h"

class IZJTMessageLink {
public:
    virtual ~IZJTMessageLink() = default;
    // Exactly `length` bytes into buf (length 0 succeeds at once); false when the link ends.
    virtual bool ReadPayload(BYTE* buf, DWORD length) = 0;
    // Reads and discards `length` bytes; false when the link ends first.
    virtual bool DropPayload(DWORD length) = 0;
    // The 16-byte header into head; false when the link ends first.
    virtual bool ReadHeader(BYTE* head) = 0;
    // True once the owner asked the reader to stop.
    virtual bool IsStopRequested() = 0;
    // A header passed its check (the link is alive).
    virtual void OnMessageHeader() = 0;
    // A non-empty audio frame; data is valid during the call only.
    virtual void OnStationAudio(const BYTE* data, DWORD length) = 0;
};

// Reads messages until the link ends or is stopped. `payload` holds
// CMyAVChannelBase::kMaxAudioFrameBytes bytes. Runs on the caller's thread.
void ReadZJTMessages(IZJTMessageLink& link, BYTE* payload);

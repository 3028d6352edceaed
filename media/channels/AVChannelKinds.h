#pragma once
// The kind table of the channel manager: one constructor per channel kind (1 device, 3 user,
// 2 local capture, 7 relay station, 5 meeting, 8 device talk). A row without a constructor
// makes CreateChannel fail for that kind; types outside the table have no row.
//
// Threads: UI thread (the manager's), set before channels of that kind are created.

#include "platform/Win32Types.h"

class CAVManager;
class IAVChannelBase;

// A new, not yet initialised channel of one kind; it keeps the manager (borrowed) as its
// route to the audio engine and the owner. Null when none can be made.
typedef IAVChannelBase* (*AVChannelConstructor)(CAVManager* manager);

// The row's constructor; null for an empty row or a type outside the table.
AVChannelConstructor GetAVChannelConstructor(DWORD type);
// Replaces the row's constructor and returns the previous one (a kind fills its row; tests
// put recording kinds there). Types outside the table are refused: null, nothing changes.
AVChannelConstructor SetAVChannelConstructor(DWORD type, AVChannelConstructor constructor);

// The link of a local capture channel to a meeting channel: a linked local channel hands its
// encoded frames to the meeting channel. The manager sets and clears it (null unlinks);
// SetMeetingChannel returns only when no frame is still being handed to the old one.
class ILocalChannelLink {
public:
    virtual void SetMeetingChannel(IAVChannelBase* meeting) = 0;
    virtual IAVChannelBase* GetMeetingChannel() = 0;

protected:
    ~ILocalChannelLink() = default;
};

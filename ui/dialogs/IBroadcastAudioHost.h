#pragma once
// What the broadcast dialog needs of the session: the channel manager, the relay-station
// session, the own relay blocks, the online users and the rights, and the path that sends
// the start and stop records. The broadcast layer of the main window answers it; tests give
// a recorder.
//
// UI thread only.

#include "media/channels/api/AVChannelRecords.h"
#include "platform/Win32Types.h"

class CAVManager;
class IAVChannelBase;

class IBroadcastAudioHost {
public:
    // The channel manager, or null.
    virtual CAVManager* GetBroadcastManager() = 0;
    // The relay-station session channel, or null.
    virtual IAVChannelBase* GetBroadcastStation() = 0;
    // The own relay block 0 or 1, or null while the server has sent none.
    virtual const tag_VTDU_INFO* GetBroadcastOwnRelay(int index) = 0;
    // The display name of an online user, or null when he is not online.
    virtual const char* GetBroadcastUserName(DWORD terminalId) = 0;
    // Whether the own user may broadcast (rights bit 26).
    virtual bool HasOwnBroadcastRight() = 0;
    // The broadcast record to one user, or to everybody for peer 0.
    virtual void SendBroadcastRecord(DWORD peer, const void* data, int len) = 0;

protected:
    ~IBroadcastAudioHost() = default;
};

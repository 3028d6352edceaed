#pragma once
// A user channel shows the stream another terminal publishes (tag_MEDIA_ADDRESS_INFO, 348
// bytes): a device channel whose single relay entry is built from the peer's two relay
// blocks, connected with the peer's stream id, started unmuted, and in mode 1 (audio only)
// without a video player. Threads as for the device channel.

#include "media/channels/CDeviceChannel.h"

class CUserChannel : public CDeviceChannel {
public:
    explicit CUserChannel(CAVManager* manager);

    // False unless size is 348. mode: 0 audio+video, 1 audio only, 2 video only.
    bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
              HWND videoWindow, const void* info, int infoSize,
              IAVChannelBaseEvent* event) override;
    // The record of a user channel is not replaced.
    void UpdateInfo(const void*, int) override {}
    DWORD GetChannelType() override { return AV_CHANNEL_USER; }

protected:
    int BuildRelayList(const tag_VTDU_INFO& own1, const tag_VTDU_INFO& own2,
                       tag_RELAY_SERVER out[2]) override;
    DWORD ConnectStreamID() const override { return m_dwStreamID; }
    bool SetsModeOnConnect() const override { return false; }

private:
    DWORD m_dwMode = 0;
    DWORD m_dwStreamID = 0;
    tag_VTDU_INFO m_Vtdu[2]{};
};

// The kind table's constructor of kind 3.
IAVChannelBase* NewUserChannel(CAVManager* manager);

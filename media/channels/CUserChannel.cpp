#include "media/channels/CUserChannel.h"

#include <cstring>

#include "media/channels/RelayList.h"

CUserChannel::CUserChannel(CAVManager* manager) : CDeviceChannel(manager) {
    m_bAudioMute.store(0);
}

bool CUserChannel::Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
                        HWND videoWindow, const void* info, int infoSize,
                        IAVChannelBaseEvent* event) {
    tag_MEDIA_ADDRESS_INFO record;
    if (!ReadMediaAddressRecord(info, infoSize, &record)) return false;
    m_dwStreamID = record.StreamID;
    m_Vtdu[0] = record.VTDU[0];
    m_Vtdu[1] = record.VTDU[1];
    m_dwMode = mode;
    KeepInit(ownerId, channelNumber, relay, videoWindow, event);
    if (mode == 0 || mode == 2) CreateVideoPlayer();
    if (mode == 0 || mode == 1) OpenAudioMixer();
    OpenReceiveSource();
    if (mode == 1) m_bReceiveVideo.store(0);
    return true;
}

int CUserChannel::BuildRelayList(const tag_VTDU_INFO& own1, const tag_VTDU_INFO& own2,
                                 tag_RELAY_SERVER out[2]) {
    out[0] = BuildUserRelayEntry(m_Vtdu[0], m_Vtdu[1], own1, own2);
    return 1;
}

IAVChannelBase* NewUserChannel(CAVManager* manager) { return new CUserChannel(manager); }

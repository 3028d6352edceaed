#include "media/relay/VideoReceiveSource.h"

VideoReceiveSource::VideoReceiveSource(VideoMCUManager* owner) : UDPSession(owner) {}

VideoReceiveSource::~VideoReceiveSource() { CloseSource(); }

bool VideoReceiveSource::Open(uint32_t streamId, uint32_t receiverId,
                              IVideoReceiveSourceEvent* event) {
    SetStreamId(streamId);
    SetLinkId(receiverId);
    m_pEvent.store(event);
    return true;
}

bool VideoReceiveSource::Connect(uint8_t, uint32_t, const tag_RELAY_SERVER*, int, uint32_t,
                                 uint32_t, IVideoReceiveSourceEvent*) {
    return false;
}

void VideoReceiveSource::SetEvent(IVideoReceiveSourceEvent* event) { m_pEvent.store(event); }

void VideoReceiveSource::Close() {
    m_pEvent.store(nullptr);
    m_bConnected.store(0);
    m_ConnectSocket.Close();
    // Last: the closed flag hands the source to the manager's next upkeep, which deletes it.
    m_bClosed.store(1);
}

void VideoReceiveSource::SendTransparentData(uint8_t, const void*, uint32_t) {}

bool VideoReceiveSource::PopFrame(uint8_t*, uint8_t**, uint32_t*, uint8_t*, uint8_t*, uint32_t*,
                                  uint32_t*) {
    return false;
}

void VideoReceiveSource::Reset(uint32_t streamId) { SetStreamId(streamId); }

void VideoReceiveSource::RequestKeyFrame() {}

void VideoReceiveSource::CloseSource() {
    m_pEvent.store(nullptr);
    m_bConnected.store(0);
    m_ConnectSocket.Close();
    for (ZRTcpSocket& s : m_TrySockets) {
        s.Close();
    }
    ZRTeamSession::Close();
    m_bClosed.store(1);
}

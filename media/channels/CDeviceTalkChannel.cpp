/*
 * Carries a two-way audio talk with a device. Init only checks and keeps the two stream ids; the
 * first UpdateInfo that names the same device stream brings the codec and relays and starts
 * everything. Received audio runs from the receive source through OnReceiveFrame to the player, or
 * to DecodeAudio without one. Microphone audio arrives encoded in OnAudioEncoded and leaves
 * through the local source, which publishes it to the relays. Either mute flag stops both
 * directions. Close stops the frame suppliers before it releases what they use, then deletes the
 * channel.
 */
#include "media/channels/CDeviceTalkChannel.h"

#include <cstring>

#include "framework/runtime/ZRIdUtil.h"
#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/mevik/audio/IAudioPlayer.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/ChannelText.h"
#include "media/channels/RelayList.h"
#include "media/relay/IVideoMCUManager.h"
#include "media/settings/CaptureSettings.h"
#include "platform/Tick.h"

namespace {
// The message a player posts with its level.
constexpr UINT kPlayerLevelMessage = 9912;
constexpr size_t kStatusBytes = 256;
}  // namespace

IAVChannelBase* CreateDeviceTalkChannel(CAVManager* manager) {
    return new CDeviceTalkChannel(manager);
}

CDeviceTalkChannel::CDeviceTalkChannel(CAVManager* manager) : CMyAVChannelBase(manager) {}

CDeviceTalkChannel::~CDeviceTalkChannel() = default;

bool CDeviceTalkChannel::Init(DWORD mode, DWORD ownerId, DWORD channelNumber,
                              IVideoMCUManager* relay, HWND videoWindow, const void* info,
                              int infoSize, IAVChannelBaseEvent* event) {
    // Only mode 1 is accepted, and the size must match exactly because the whole record is copied.
    // Up to the id check below nothing in the channel has changed, so a refused Init leaves it as
    // it was.
    if (mode != 1 || !info || infoSize != static_cast<int>(sizeof(tag_DEVICE_TALK_INFO))) {
        return false;
    }
    tag_DEVICE_TALK_INFO talk;
    memcpy(&talk, info, sizeof(talk));
    // Zero is kept free as the mark of a channel without ids, which UpdateInfo tests for.
    if (talk.LocalStreamID == 0 || talk.DeviceStreamID == 0) return false;
    CMyAVChannelBase::Init(mode, ownerId, channelNumber, relay, videoWindow, info, infoSize,
                           event);
    m_dwLocalStreamId = talk.LocalStreamID;
    m_dwDeviceStreamId = talk.DeviceStreamID;
    m_dwDeviceId = ownerId;
    m_dwChannelNumber = channelNumber;
    m_pRelay = relay;
    m_hVideoWnd.store(videoWindow);
    m_dwModeRequestTick.store(0);
    m_dwLastFrame.store(0);
    return true;
}

// The microphone stops before the local source it sends to, and the receive source closes before
// the player its frames go to. The caller must not touch the channel afterwards.
void CDeviceTalkChannel::Close() {
    // Everything that delivers frames stops before the common part frees the decoder.
    StopMicrophone();
    CloseReceiveSource();
    CloseLocalSource();
    DestroyAudioPlayer();
    CMyAVChannelBase::Close();
    delete this;
}

// Ignored until Init has kept both ids. The codec and relays are stored from every well-formed
// update, even for another device stream or once the talk runs, but such an update opens nothing.
void CDeviceTalkChannel::UpdateInfo(const void* info, int size) {
    if (m_dwLocalStreamId == 0 || m_dwDeviceStreamId == 0 || !info ||
        size != static_cast<int>(sizeof(tag_DEVICE_TALK_UPDATE))) {
        return;
    }
    tag_DEVICE_TALK_UPDATE update;
    memcpy(&update, info, sizeof(update));
    m_cDeviceCodec.store(update.AudioCodec);
    m_Relays[0] = update.VTDU[0];
    m_Relays[1] = update.VTDU[1];
    if (IAVManagerOwner* owner = m_pManager ? m_pManager->GetOwner() : nullptr) {
        owner->PreferServerHost(m_Relays[0].Address);
        owner->PreferServerHost(m_Relays[1].Address);
    }
    // The flag is set before anything is opened and whatever the calls below achieve, so further
    // updates do not open a second set.
    if (update.DeviceStreamID != m_dwDeviceStreamId || m_bStarted.load()) return;
    m_bStarted.store(true);
    // The mixer comes before the receive source because frames without a player go to DecodeAudio
    // at once. The local source comes before the microphone because OnAudioEncoded drops frames
    // while there is none.
    OpenAudioMixer();
    OpenReceiveSource();
    OpenLocalSource();
    StartMicrophone();
}

// Needs the manager, the relay and both of the manager's VTDU records, and refuses when a source
// is already open. A failed Connect closes the source again, so nothing half open is kept.
bool CDeviceTalkChannel::OpenReceiveSource() {
    CAVManager* manager = GetManager();
    if (!manager || !m_pRelay || m_pReceiveSource.load()) return false;
    const tag_VTDU_INFO* own1 = manager->GetVtduInfo1();
    const tag_VTDU_INFO* own2 = manager->GetVtduInfo2();
    if (!own1 || !own2) return false;
    // Both relays of the update are folded into a single entry, which is why Connect below is
    // given a count of 1.
    const tag_RELAY_SERVER entry =
        BuildRelayEntry(RelayOf(m_Relays[0]), RelayOf(m_Relays[1]), false, *own1, *own2);
    const uint32_t receiverId = MakeRandomID();
    IVideoReceiveSource* source = nullptr;
    if (!m_pRelay->CreateReceiveSource(receiverId, &source) || !source) return false;
    m_dwModeRequestTick.store(0);
    source->SetDelay(kReceiveDelayMs);
    // Kept before Connect: the first frames may arrive before it returns.
    m_pReceiveSource.store(source);
    if (!source->Connect(0, 1, &entry, 1, m_dwDeviceStreamId, receiverId, this)) {
        CloseReceiveSource();
        return false;
    }
    source->SetMode(3);  // audio only
    return true;
}

void CDeviceTalkChannel::CloseReceiveSource() {
    // The pointer is cleared before Close, so other methods already find no source while it shuts
    // down and a repeated call does nothing.
    if (IVideoReceiveSource* source = m_pReceiveSource.exchange(nullptr)) source->Close();
}

void CDeviceTalkChannel::OpenLocalSource() {
    if (!m_pRelay || m_pLocalSource.load()) return;
    IVideoLocalSource* source = nullptr;
    if (!m_pRelay->CreateLocalSource(m_dwLocalStreamId, &source) || !source) return;
    if (!source->Open(m_dwLocalStreamId, reinterpret_cast<void*>(1), this)) {
        // The id was registered by CreateLocalSource, so a source that fails to open is
        // unregistered here too; m_pLocalSource is still null and CloseLocalSource would skip it.
        source->Close();
        m_pRelay->DestroyLocalSource(m_dwLocalStreamId);
        return;
    }
    // Stored before publishing, and therefore before StartMicrophone runs, so the first encoded
    // frame finds it.
    m_pLocalSource.store(source);
    source->PublishToRelay(1, MakeRandomID(), m_Relays[0].Address, 4,
                           static_cast<uint16_t>(m_Relays[0].Port));
    // Equal ids mean both entries name the same relay, which must not get the stream twice: ids 7
    // and 7 publish once, 7 and 9 publish to both.
    if (m_Relays[1].ID != m_Relays[0].ID) {
        source->PublishToRelay(1, MakeRandomID(), m_Relays[1].Address, 4,
                               static_cast<uint16_t>(m_Relays[1].Port));
    }
}

void CDeviceTalkChannel::CloseLocalSource() {
    if (IVideoLocalSource* source = m_pLocalSource.exchange(nullptr)) {
        source->Close();
        // Unregistered as well, so that the next talk can publish under the same id.
        if (m_pRelay) m_pRelay->DestroyLocalSource(m_dwLocalStreamId);
    }
}

// Of the stored setting only the device number is used. When the capture cannot be made or opened,
// the method returns quietly and the talk goes on with reception alone.
void CDeviceTalkChannel::StartMicrophone() {
    if (m_pAudioCapture.load()) return;
    const tag_AUDIO_CAPTURE_SETTING setting = ReadAudioCaptureSetting(0);
    IAudioCapture* capture = nullptr;
    if (!CreateIAudioCapture(0, &capture) || !capture) return;
    // The device decides the codec, not the [audio_0] setting.
    const int codec = m_cDeviceCodec.load();
    if (!capture->Open(m_hNotify.load(), setting.nDevice, &codec, this)) {
        capture->Release();
        return;
    }
    m_pAudioCapture.store(capture);
}

void CDeviceTalkChannel::StopMicrophone() {
    if (IAudioCapture* capture = m_pAudioCapture.exchange(nullptr)) capture->Release();
}

// True when a player already exists, so it can be called repeatedly. The volume is set before the
// pointer is stored, so the first frame already plays at 50.
bool CDeviceTalkChannel::CreateAudioPlayer() {
    if (m_pAudioPlayer.load()) return true;
    IAudioPlayer* player = nullptr;
    if (!CreateIAudioPlayer(&player) || !player) return false;
    if (!player->Open(m_hNotify.load(), kPlayerLevelMessage, 17, 1)) {
        player->Release();
        return false;
    }
    player->SetVolume(50);
    m_pAudioPlayer.store(player);
    return true;
}

void CDeviceTalkChannel::DestroyAudioPlayer() {
    // Only once the receive source is closed can no frame be inside PlayFrame.
    if (IAudioPlayer* player = m_pAudioPlayer.exchange(nullptr)) player->Release();
}

// Commands travel up the receive source, so they are dropped until the talk has started. Null data
// is accepted only with length 0.
void CDeviceTalkChannel::SendCommand(int type, const void* data, int length) {
    if (length < 0 || (length > 0 && !data)) return;
    if (IVideoReceiveSource* source = m_pReceiveSource.load()) {
        source->SendTransparentData(static_cast<uint8_t>(type), data,
                                    static_cast<uint32_t>(length));
    }
}

void CDeviceTalkChannel::SetReceiveDelay(int ms) {
    if (IVideoReceiveSource* source = m_pReceiveSource.load()) {
        // Negative values become 0 rather than wrapping to a huge unsigned delay.
        source->SetDelay(ms < 0 ? 0 : static_cast<uint32_t>(ms));
    }
}

int CDeviceTalkChannel::GetReceiveDelay() {
    IVideoReceiveSource* source = m_pReceiveSource.load();
    return source ? static_cast<int>(source->GetDelay()) : 0;
}

void CDeviceTalkChannel::RequestKeyFrame() {
    if (IVideoReceiveSource* source = m_pReceiveSource.load()) source->RequestKeyFrame();
}

void CDeviceTalkChannel::SetNotifyWindow(HWND hWnd) {
    CMyAVChannelBase::SetNotifyWindow(hWnd);
    // Kept besides being passed on, because a player or microphone made later is opened with this
    // window.
    m_hNotify.store(hWnd);
    if (IAudioPlayer* player = m_pAudioPlayer.load()) player->SetNotifyWindow(hWnd);
}

void CDeviceTalkChannel::SetAudioVolume(int volume) {
    if (IAudioPlayer* player = m_pAudioPlayer.load()) player->SetVolume(volume);
}

// True only when the channel's own player took the frame; video, muted audio and audio given to
// DecodeAudio all answer false.
bool CDeviceTalkChannel::OnReceiveFrame(const uint8_t* payload, uint32_t length,
                                        uint8_t payloadType, uint8_t, uint8_t,
                                        uint32_t timestamp) {
    const DWORD now = GetTickCount();
    m_dwLastFrame.store(now);
    if (payloadType >= 100) {
        // The mode asked right after Connect goes nowhere while the link is still being
        // made, and the link opens with mode 1: video that arrives asks audio only again,
        // at most every 100 ms.
        if (now - m_dwModeRequestTick.load() >= kModeRequestMs) {
            m_dwModeRequestTick.store(now);
            if (IVideoReceiveSource* source = m_pReceiveSource.load()) source->SetMode(3);
        }
        return false;
    }
    // Tested before the codec is stored, so muted frames leave the last received codec unchanged.
    if (!payload || m_bAudioMute.load() || m_bMeetingMute.load()) return false;
    m_dwReceivedCodec.store(payloadType);
    if (IAudioPlayer* player = m_pAudioPlayer.load()) {
        player->PlayFrame(payload, static_cast<int>(length), payloadType, timestamp);
        return true;
    }
    DecodeAudio(payload, static_cast<int>(length), payloadType, timestamp);
    return false;
}

void CDeviceTalkChannel::OnReceiveSourceEvent(uint32_t code, uint32_t ip, uint16_t port,
                                              uint32_t value, uint32_t) {
    char text[kStatusBytes] = {};
    // For other codes the buffer stays zeroed and an empty status is reported.
    if (code >= RECEIVE_LINK_CONNECTING && code <= RECEIVE_LINK_PACKET_LOSS) {
        FormatLinkEventText(code, ip, port, value, text, sizeof(text));
    }
    if (code == RECEIVE_LINK_CONNECTED) m_dwLastFrame.store(0);
    ReportStatus(text);
}

void CDeviceTalkChannel::OnLocalSourceEvent(void*, uint32_t code, uint32_t ip, uint16_t port,
                                            uint32_t value, uint32_t) {
    char text[kStatusBytes] = {};
    // Codes outside 1 to 8 are reported with an empty text, as for the receive source.
    if (code >= 1 && code <= 8) FormatLinkEventText(code, ip, port, value, text, sizeof(text));
    ReportStatus(text);
}

// The capture keeps running while muted and its frames are dropped here, so unmuting takes effect
// with the next frame. A length of 0 or less is refused because the cast to unsigned would make -1
// a length of 4294967295. The send time serves as the frame's timestamp.
void CDeviceTalkChannel::OnAudioEncoded(const void* data, int length, int codec, int) {
    if (m_bAudioMute.load() || m_bMeetingMute.load() || length <= 0) return;
    if (IVideoLocalSource* source = m_pLocalSource.load()) {
        source->SendFrame(static_cast<const uint8_t*>(data), static_cast<uint32_t>(length),
                          static_cast<uint8_t>(codec), 0, 0, GetTickCount());
    }
}

/*
 * Plays one relay stream. Init keeps the record, makes the video player and mixer and opens the
 * receive source last, because frames can arrive while it connects; Close starts with the source
 * for the same reason. OnReceiveFrame sorts by payload type: below 100 is audio, 100 to 254 is
 * video with codec type minus 100, and 255 carries nothing to play. Control methods load the
 * atomic source or player pointer and do nothing, or answer 0 or false, while it is null. The
 * frame ticks written there are what OnTimer and IsVideoLost measure silence from.
 */
#include "media/channels/CDeviceChannel.h"

#include <cstring>

#include "framework/runtime/ZRIdUtil.h"
#include "libs/mevik/audio/IAudioPlayer.h"
#include "libs/mevik/video/IVideoPlayer.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/ChannelText.h"
#include "media/channels/RelayList.h"
#include "media/relay/IVideoMCUManager.h"
#include "media/settings/CaptureSettings.h"
#include "platform/Tick.h"

namespace {

constexpr int kPlayerWidth = 352;
constexpr int kPlayerHeight = 288;
constexpr size_t kStatusBytes = 256;

// Whether a tick lies ahead of now (a wrapped difference above half the range).
bool IsAhead(DWORD tick, DWORD now) { return static_cast<int32_t>(now - tick) < 0; }

}  // namespace

CDeviceChannel::CDeviceChannel(CAVManager* manager) : CMyAVChannelBase(manager) {
    m_bReceiveVideo.store(ReadReceiveVideoData() != 0 ? 1 : 0);
}

CDeviceChannel::~CDeviceChannel() = default;

DWORD CDeviceChannel::GetTickCountClock() { return GetTickCount(); }

// Must run before the player and source are opened: CreateVideoPlayer opens on m_hVideoWnd and
// OpenReceiveSource gives up without m_pRelay. A tick of 0 means "not started yet"; Since turns it
// into the current time on the first check, so a new channel does not count as silent.
void CDeviceChannel::KeepInit(DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
                              HWND videoWindow, IAVChannelBaseEvent* event) {
    SetEvent(event);
    m_dwOwnerID = ownerId;
    m_dwChannelNumber = channelNumber;
    m_pRelay = relay;
    m_hVideoWnd = videoWindow;
    m_dwLastModeRequest.store(0);
    m_dwLastFrame.store(0);
    m_dwLastVideo.store(0);
    m_bReceiveVideo.store(ReadReceiveVideoData() != 0 ? 1 : 0);
}

bool CDeviceChannel::Init(DWORD, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
                          HWND videoWindow, const void* info, int infoSize,
                          IAVChannelBaseEvent* event) {
    // The exact size is required because the whole record is copied below; a shorter buffer would
    // be read past its end.
    if (info == nullptr || infoSize != static_cast<int>(sizeof(tag_DEVICE_CHANNEL_INFO))) {
        return false;
    }
    memcpy(&m_Info, info, sizeof(m_Info));
    KeepInit(ownerId, channelNumber, relay, videoWindow, event);
    CreateVideoPlayer();
    OpenAudioMixer();
    OpenReceiveSource();
    return true;
}

// The source goes first because OnReceiveFrame uses the player pointers without holding a
// reference, so a player released earlier could still be in use on a source thread. The object is
// gone on return, and the caller's pointer with it.
void CDeviceChannel::Close() {
    CloseReceiveSource();
    DestroyVideoPlayer();
    DestroyAudioPlayer();
    CMyAVChannelBase::Close();
    delete this;
}

void CDeviceChannel::UpdateInfo(const void* info, int size) {
    if (info == nullptr || size != static_cast<int>(sizeof(tag_DEVICE_CHANNEL_INFO))) return;
    // The source is closed before the record changes since its relay list and stream id come from
    // m_Info, and OpenReceiveSource refuses to run while a source is kept. The players stay as
    // they are.
    CloseReceiveSource();
    memcpy(&m_Info, info, sizeof(m_Info));
    OpenReceiveSource();
}

void CDeviceChannel::SetVideoWindow(HWND hWnd) {
    // Kept even without a player, so that a later CreateVideoPlayer opens on this window.
    m_hVideoWnd = hWnd;
    if (IVideoPlayer* player = m_pVideoPlayer.load()) player->SetWindow(hWnd);
    FitVideoToWindow();
}

void CDeviceChannel::FitVideoToWindow() {
    // The player fills the window's surface: an empty rectangle lets the surface take the
    // client area it has when it paints.
    if (IVideoPlayer* player = m_pVideoPlayer.load()) player->SetRect(0, 0, 0, 0);
}

void CDeviceChannel::SetNotifyWindow(HWND hWnd) {
    CMyAVChannelBase::SetNotifyWindow(hWnd);
    m_hLevelWnd = hWnd;
    if (IAudioPlayer* player = m_pAudioPlayer.load()) player->SetNotifyWindow(hWnd);
}

void CDeviceChannel::SetAudioVolume(int volume) {
    if (IAudioPlayer* player = m_pAudioPlayer.load()) player->SetVolume(volume);
}

// Sends 8 bytes as message type 1, command first, each value with its lowest byte first whatever
// the machine's byte order. Command 0x0102 with param 5 goes out as 02 01 00 00 05 00 00 00.
void CDeviceChannel::PTZControl(DWORD command, DWORD param) {
    IVideoReceiveSource* source = m_pSource.load();
    if (source == nullptr) return;
    uint8_t bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(command >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(param >> (8 * i));
    }
    source->SendTransparentData(1, bytes, sizeof(bytes));
}

void CDeviceChannel::SetPTZSpeed(BYTE speed) {
    if (IVideoReceiveSource* source = m_pSource.load()) source->SendTransparentData(2, &speed, 1);
}

void CDeviceChannel::SendCommand(int type, const void* data, int len) {
    IVideoReceiveSource* source = m_pSource.load();
    // Null data is accepted only with length 0, which sends a message without a body.
    if (source == nullptr || len < 0 || (len > 0 && data == nullptr)) return;
    source->SendTransparentData(static_cast<uint8_t>(type), data, static_cast<uint32_t>(len));
}

void CDeviceChannel::SetReceiveVideoData(bool on) {
    // Stored even without a source, because OpenReceiveSource picks the mode from this flag. Mode
    // 3 asks for audio only, mode 1 for video again.
    m_bReceiveVideo.store(on ? 1 : 0);
    if (IVideoReceiveSource* source = m_pSource.load()) source->SetMode(on ? 1 : 3);
}

int CDeviceChannel::GetVideoWidth() {
    IVideoPlayer* player = m_pVideoPlayer.load();
    return player ? player->GetWidth() : 0;
}

int CDeviceChannel::GetVideoHeight() {
    IVideoPlayer* player = m_pVideoPlayer.load();
    return player ? player->GetHeight() : 0;
}

int CDeviceChannel::GetReceiveDelay() {
    IVideoReceiveSource* source = m_pSource.load();
    return source ? static_cast<int>(source->GetDelay()) : 0;
}

void CDeviceChannel::SetReceiveDelay(int ms) {
    if (IVideoReceiveSource* source = m_pSource.load()) {
        // A negative delay becomes 0; cast directly, -1 would turn into 4294967295 ms.
        source->SetDelay(ms < 0 ? 0 : static_cast<uint32_t>(ms));
    }
}

void CDeviceChannel::RequestKeyFrame() {
    if (IVideoReceiveSource* source = m_pSource.load()) source->RequestKeyFrame();
}

bool CDeviceChannel::SaveSnapshot(const char* path) {
    IVideoPlayer* player = m_pVideoPlayer.load();
    return player != nullptr && path != nullptr && player->SaveSnapshot(path);
}

// False also when a player already exists. The pointer is stored only after Open succeeded, so a
// source thread cannot pick up a player that is not open yet.
bool CDeviceChannel::CreateVideoPlayer() {
    if (m_pVideoPlayer.load() != nullptr) return false;
    m_dwFrameCounter.store(0);
    IVideoPlayer* player = nullptr;
    if (!CreateIVideoPlayer(10, &player) || player == nullptr) return false;
    if (!player->Open(m_hVideoWnd, kPlayerWidth, kPlayerHeight, 0, 1)) {
        player->Release();
        return false;
    }
    m_pVideoPlayer.store(player);
    FitVideoToWindow();
    return true;
}

// Once this player is stored, OnReceiveFrame plays audio through it instead of handing the frames
// to DecodeAudio.
bool CDeviceChannel::CreateAudioPlayer() {
    if (m_pAudioPlayer.load() != nullptr) return false;
    IAudioPlayer* player = nullptr;
    if (!CreateIAudioPlayer(&player) || player == nullptr) return false;
    if (!player->Open(m_hLevelWnd, WM_CHANNEL_AUDIO_LEVEL, 17, 1)) {
        player->Release();
        return false;
    }
    m_pAudioPlayer.store(player);
    return true;
}

void CDeviceChannel::DestroyVideoPlayer() {
    // The exchange clears the pointer before the release, so a second call finds null and does
    // nothing.
    if (IVideoPlayer* player = m_pVideoPlayer.exchange(nullptr)) player->Release();
}

void CDeviceChannel::DestroyAudioPlayer() {
    if (IAudioPlayer* player = m_pAudioPlayer.exchange(nullptr)) player->Release();
}

int CDeviceChannel::BuildRelayList(const tag_VTDU_INFO& own1, const tag_VTDU_INFO& own2,
                                   tag_RELAY_SERVER out[2]) {
    return BuildDeviceRelayList(m_Info, own1, own2, out);
}

// On every false return after the source is created and stored, CloseReceiveSource has cleared it
// again, so a later call can retry. False also when a source is already open. Each attempt uses a
// new receiver id.
bool CDeviceChannel::OpenReceiveSource() {
    CAVManager* manager = GetManager();
    if (manager == nullptr || m_pRelay == nullptr || m_pSource.load() != nullptr) return false;
    const tag_VTDU_INFO* own1 = manager->GetVtduInfo1();
    const tag_VTDU_INFO* own2 = manager->GetVtduInfo2();
    if (own1 == nullptr || own2 == nullptr) return false;
    const uint32_t receiverId = MakeRandomID();
    tag_RELAY_SERVER list[2];
    const int count = BuildRelayList(*own1, *own2, list);

    IVideoReceiveSource* source = nullptr;
    if (!m_pRelay->CreateReceiveSource(receiverId, &source) || source == nullptr) return false;
    m_dwLastModeRequest.store(0);
    source->SetDelay(kReceiveDelayMs);
    // Kept before Connect: the first frames may arrive before it returns.
    m_pSource.store(source);
    // An empty relay list skips Connect and takes the same cleanup path as a failed one.
    if (count < 1 ||
        !source->Connect(0, 1, list, count, ConnectStreamID(), receiverId, this)) {
        CloseReceiveSource();
        return false;
    }
    if (SetsModeOnConnect()) source->SetMode(m_bReceiveVideo.load() ? 1 : 3);
    return true;
}

void CDeviceChannel::CloseReceiveSource() {
    if (IVideoReceiveSource* source = m_pSource.exchange(nullptr)) source->Close();
}

void CDeviceChannel::OnFirstKeyFrame(const uint8_t* payload, uint32_t length,
                                     uint8_t payloadType, uint32_t timestamp) {
    // Lets through video types 100 to 254 only; type 104, for example, is queued as codec 4.
    if (payload == nullptr || payloadType < 100 || payloadType == 255 ||
        m_bReceiveVideo.load() == 0) {
        return;
    }
    if (IVideoPlayer* player = m_pVideoPlayer.load()) {
        player->QueueFrame(payload, static_cast<int>(length), payloadType - 100, 1, timestamp,
                           nullptr);
    }
}

bool CDeviceChannel::OnReceiveFrame(const uint8_t* payload, uint32_t length,
                                    uint8_t payloadType, uint8_t key, uint8_t,
                                    uint32_t timestamp) {
    const DWORD now = Now();
    // Stamped before the type is looked at, so audio and even type 255 frames count as a sign of
    // life for IsVideoLost.
    m_dwLastFrame.store(now);
    if (payloadType == 255 || payload == nullptr) return false;
    const BYTE* data = payload;
    const int len = static_cast<int>(length);
    bool played = false;
    if (payloadType < 100) {
        // The codec is taken whether or not the frame plays: recordings of a muted channel
        // are labelled with the codec they hold.
        m_dwAudioCodec.store(payloadType);
        // Either mute keeps audio from the meter and the speakers, yet the frame is still recorded
        // below. The result is true only when this channel's own player took the frame, not when
        // DecodeAudio did.
        if (m_bAudioMute.load() == 0 && m_bMeetingMute.load() == 0) {
            m_AudioMeter.AddBytes(length);
            if (IAudioPlayer* player = m_pAudioPlayer.load()) {
                player->PlayFrame(data, len, payloadType, timestamp);
                played = true;
            } else {
                DecodeAudio(data, len, payloadType, timestamp);
            }
        }
        RecordAudioFrame(data, len, payloadType, timestamp);
        return played;
    }
    m_dwLastVideo.store(now);
    // Video arriving while it is switched off means the source is not in audio-only mode, so mode
    // 3 is asked again, at most every 100 ms. The unsigned difference survives the tick's wrap:
    // from 0xFFFFFFF0 to 0x60 it gives 0x70, that is 112 ms.
    if (m_bReceiveVideo.load() == 0 && now - m_dwLastModeRequest.load() >= kModeRequestMs) {
        m_dwLastModeRequest.store(now);
        if (IVideoReceiveSource* source = m_pSource.load()) source->SetMode(3);
    }
    m_VideoMeter.AddBytes(length);
    const DWORD codec = payloadType - 100u;
    m_dwVideoCodec.store(codec);
    if (IVideoPlayer* player = m_pVideoPlayer.load()) {
        // Decoded on the player's own thread: a slow decode never holds the source.
        int dropped = 0;
        // Only frames the player accepted count towards the frame rate; those it dropped are added
        // to their own total.
        if (player->QueueFrame(data, len, static_cast<int>(codec), key, timestamp, &dropped)) {
            m_dwFrameCounter.fetch_add(1);
        }
        if (dropped > 0) m_dwDroppedVideo.fetch_add(static_cast<DWORD>(dropped));
        played = true;
    }
    RecordVideoFrame(data, len, codec, kPlayerWidth, kPlayerHeight, key, timestamp);
    return played;
}

void CDeviceChannel::OnReceiveSourceEvent(uint32_t code, uint32_t ip, uint16_t port,
                                          uint32_t value, uint32_t) {
    char text[kStatusBytes] = {};
    FormatLinkEventText(code, ip, port, value, text, sizeof(text));
    // Codes outside the link range still reach ReportStatus, but with an empty text.
    if (code < RECEIVE_LINK_CONNECTING || code > RECEIVE_LINK_PACKET_LOSS) text[0] = '\0';
    // A new link restarts both silence clocks, so time spent connecting is not counted as lost
    // video.
    if (code == RECEIVE_LINK_CONNECTED) {
        m_dwLastFrame.store(0);
        m_dwLastVideo.store(0);
    }
    ReportStatus(text);
}

// A source thread may stamp the tick after the caller has read now. With tick 5010 and now 5000
// the plain difference would be 4294967286 ms and look like endless silence; instead the tick is
// set to 5000 and the answer is 0. Tick 5000 and now 5250 give 250.
DWORD CDeviceChannel::Since(std::atomic<DWORD>& tick, DWORD now) {
    const DWORD t = tick.load();
    if (t == 0 || IsAhead(t, now)) {
        tick.store(now);
        return 0;
    }
    return now - t;
}

void CDeviceChannel::OnTimer(int id) {
    // Reads and clears the counter in one step, so a frame counted meanwhile falls into the next
    // period. The rate is the number of frames between two timers with id 1.
    if (id == 1) m_dwFrameRate.store(m_dwFrameCounter.exchange(0));
    if (m_bReceiveVideo.load() == 0) return;
    const DWORD now = Now();
    // After a second without video, mode 1 is asked again. Stamping the tick here spaces the
    // requests a second apart while the silence lasts.
    if (Since(m_dwLastVideo, now) >= kVideoAgainMs) {
        m_dwLastVideo.store(now);
        if (IVideoReceiveSource* source = m_pSource.load()) source->SetMode(1);
    }
}

// Answers true once per silence of more than 30000 ms: the tick is restarted on each report, so
// the next one needs another full period. It measures any frame, not just video, and stays false
// while video is switched off.
bool CDeviceChannel::IsVideoLost() {
    if (m_bReceiveVideo.load() == 0) return false;
    const DWORD now = Now();
    if (Since(m_dwLastFrame, now) <= kVideoLostMs) return false;
    m_dwLastFrame.store(now);
    return true;
}

IAVChannelBase* NewDeviceChannel(CAVManager* manager) { return new CDeviceChannel(manager); }

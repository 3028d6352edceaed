/*
 * Runs a local camera or screen and a microphone and fans out what they deliver. Encoded video
 * enters at OnVideoEncoded, sound at OnAudioCaptured or OnAudioEncoded, and both go on to the
 * relay source, the recording and the meeting channel. Receivers answer with key frame requests,
 * PTZ commands and remote input. Init opens the relay source before the captures and Close stops
 * the captures first, because the frame callbacks read m_pLocalSource without a lock. OnTimer
 * restarts a video capture that has gone quiet.
 */
#include "media/channels/CMyChannel.h"

#include <cstring>
#include <mutex>

#include "framework/runtime/ZRIdUtil.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/mevik/audio/IAudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/ChannelText.h"
#include "media/channels/RelayList.h"
#include "media/channels/CMeetingChannel.h"
#include "media/ptz/PTZSendCommand.h"
#include "media/relay/IVideoMCUManager.h"
#include "media/settings/CaptureSettings.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

namespace {

constexpr size_t kStatusBytes = 256;
constexpr uint32_t kPublishReserved = 1;
constexpr DWORD kPtzAutoScan = 111;
constexpr DWORD kPtzAutoScanOff = 211;

// The signed difference keeps the order right across the tick's wrap: tick 5 against now
// 4294967290 gives -11, so the tick is ahead. Another thread may store a newer tick after the
// caller read now; a plain now - tick would then be huge and look like a long silence.
bool IsAhead(DWORD tick, DWORD now) { return static_cast<int32_t>(now - tick) < 0; }

// Independent of the host's byte order and of alignment: 6F 00 00 00 gives 111.
DWORD ReadLE32(const uint8_t* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
           static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

// The ID and the ports do not count here. The bound keeps the comparison inside the field when an
// address fills it without a terminating zero.
bool SameFirstAddress(const tag_VTDU_INFO& a, const tag_VTDU_INFO& b) {
    return strncmp(a.Address[0], b.Address[0], sizeof(a.Address[0])) == 0;
}

// Overwrites a secret before its buffer goes out of scope.
void Wipe(void* p, size_t n) {
    // Writes through volatile are kept by the compiler, which may drop a plain memset on a buffer
    // that is not read again.
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
}

}  // namespace

CMyChannel::CMyChannel(CAVManager* manager) : CMyAVChannelBase(manager) {}

CMyChannel::~CMyChannel() = default;

DWORD CMyChannel::GetTickCountClock() { return GetTickCount(); }

void CMyChannel::SetClock(DWORD (*clock)()) { m_pClock.store(clock ? clock : &GetTickCountClock); }

IAudioEngine* CMyChannel::Engine() const {
    CAVManager* manager = GetManager();
    return manager ? manager->GetAudioEngine() : nullptr;
}

bool CMyChannel::Init(DWORD mode, DWORD, DWORD channelNumber, IVideoMCUManager* relay,
                      HWND videoWindow, const void* info, int infoSize,
                      IAVChannelBaseEvent* event) {
    tag_MEDIA_ADDRESS_INFO record;
    // A record that cannot be read fails Init before a member changes or anything opens.
    if (!ReadMediaAddressRecord(info, infoSize, &record)) return false;
    m_dwStreamID = record.StreamID;
    m_Vtdu[0] = record.VTDU[0];
    m_Vtdu[1] = record.VTDU[1];
    m_dwMode = mode;
    // Set before the sources open, so that the status texts of the first link events can reach the
    // window.
    SetEvent(event);
    m_dwChannelNumber = channelNumber;
    m_pRelay = relay;
    m_hVideoWnd = videoWindow;
    OpenLocalSource();
    // Mode 0 opens both, 1 audio only, 2 video only. The results are ignored: Init succeeds even
    // when a camera fails to open, and OnTimer tries it again later unless it is a network camera.
    if (mode == 0 || mode == 2) OpenVideoCapture();
    if (mode == 0 || mode == 1) OpenAudioCapture();
    return true;
}

void CMyChannel::Close() {
    // Everything that delivers frames stops before the common part.
    if (UsesEngineMicrophone()) StopEngineMicrophone();
    ReleaseAudioCapture();
    ReleaseVideoCapture();
    CloseLocalSource();
    // OnAudioCaptured uses the encoder without a lock, so the microphone has to be stopped before
    // this.
    ReleaseAudioEncoder();
    CMyAVChannelBase::Close();
    // The object must come from new, as NewMyChannel makes it, and the caller may not touch it
    // after Close.
    delete this;
}

void CMyChannel::OpenLocalSource() {
    if (m_pRelay == nullptr) return;
    IVideoLocalSource* source = nullptr;
    // Without a relay source the channel still captures and records; the senders skip SendFrame
    // while m_pLocalSource is null.
    if (!m_pRelay->CreateLocalSource(m_dwStreamID, &source) || source == nullptr) return;
    if (!source->Open(m_dwStreamID, reinterpret_cast<void*>(1), this)) {
        source->Close();
        m_pRelay->DestroyLocalSource(m_dwStreamID);
        return;
    }
    m_pLocalSource = source;
    source->PublishToRelay(kPublishReserved, MakeRandomID(), m_Vtdu[0].Address, 4,
                           m_Vtdu[0].Port);
    // Two entries with the same ID are taken as one server and published to once. The meeting's
    // server below is instead compared by address with both entries, and it gets the stream's own
    // id where these get random ones.
    if (m_Vtdu[1].ID != m_Vtdu[0].ID) {
        source->PublishToRelay(kPublishReserved, MakeRandomID(), m_Vtdu[1].Address, 4,
                               m_Vtdu[1].Port);
    }
    CAVManager* manager = GetManager();
    tag_VTDU_INFO meeting;
    memset(&meeting, 0, sizeof(meeting));
    if (manager && manager->GetMeetingVtduInfo(&meeting) &&
        !SameFirstAddress(meeting, m_Vtdu[0]) && !SameFirstAddress(meeting, m_Vtdu[1])) {
        source->PublishToRelay(kPublishReserved, m_dwStreamID, meeting.Address, 4,
                               meeting.Port);
    }
}

void CMyChannel::CloseLocalSource() {
    IVideoLocalSource* source = m_pLocalSource;
    if (source == nullptr) return;
    m_pLocalSource = nullptr;
    source->Close();
    // The id is free again at once: a quick reopen of the same camera registers it anew.
    if (m_pRelay) m_pRelay->DestroyLocalSource(m_dwStreamID);
}

bool CMyChannel::OpenVideoCapture() {
    if (m_dwMode == 1 || HasVideoCapture()) return false;
    const tag_VIDEO_CAPTURE_SETTING s = ReadVideoCaptureSetting(static_cast<int>(m_dwChannelNumber));
    int kind = s.nCaptureType;
    m_dwVideoCodec.store(static_cast<DWORD>(s.nCodec));
    m_dwFrameCounter.store(0);
    // The screen channel overrides the configured type. On the others a setting of 3 becomes
    // kNetworkCameraKind and the rest pass unchanged.
    if (m_dwChannelNumber == kScreenChannel) {
        kind = kScreenKind;
    } else if (kind == 3) {
        kind = kNetworkCameraKind;
    }
    // Stored before anything can fail, so RestartVideoCapture and OnTimer know the kind even when
    // no capture is open.
    m_iCaptureKind.store(kind);
    IVideoCapture* capture = nullptr;
    if (!CreateIVideoCapture(kind, &capture) || capture == nullptr) return false;
    bool opened;
    if (kind == kNetworkCameraKind) {
        tag_IPC_SETTING ipc = ReadIPCSetting(static_cast<int>(m_dwChannelNumber));
        // The account and password reach the camera's open only, never a text or a log.
        opened = capture->OpenNetworkCamera(m_hVideoWnd, ipc.nType, ipc.szAddress, ipc.nPort,
                                            ipc.szAccount, ipc.szPassword, ipc.nChannel,
                                            ipc.nStream, this);
        Wipe(ipc.szPassword, sizeof(ipc.szPassword));
        Wipe(ipc.szAccount, sizeof(ipc.szAccount));
    } else {
        tag_VIDEO_CAPTURE_FORMAT format{};
        format.usWidth = static_cast<uint16_t>(s.nWidth);
        format.usHeight = static_cast<uint16_t>(s.nHeight);
        format.usFps = static_cast<uint16_t>(s.nFPS);
        format.usColorSpace = static_cast<uint16_t>(s.nColorSpace);
        format.dwCodec = static_cast<uint32_t>(s.nCodec);
        format.byDeinterlace = static_cast<uint8_t>(s.nDeinterlace);
        format.dwKbps = static_cast<uint32_t>(s.nKBPS);
        opened = capture->Open(m_hVideoWnd, s.nDeviceIndex, &format, this);
    }
    if (!opened) {
        capture->Release();
        return false;
    }
    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(static_cast<int>(m_dwChannelNumber));
    if (osd.nEnable && osd.szText[0] != '\0') {
        capture->SetOSDColor(osd.crColor);
        capture->SetOSDFont(osd.font);
        capture->SetOSDPosition(osd.nX, osd.nY);
        capture->SetOSDText(osd.szText);
    }
    capture->SetWindow(m_hVideoWnd);
    {
        // Other threads see the capture only once it is open and has its OSD and window. It is
        // started after that, with the lock free.
        std::lock_guard<ZRCritSec> lock(m_CaptureLock);
        m_pVideoCapture = capture;
    }
    capture->Start(0);
    return true;
}

void CMyChannel::ReleaseVideoCapture() {
    IVideoCapture* capture;
    {
        // Taken out under the lock but released outside it: other methods find null from here on
        // and do not wait while the capture shuts down.
        std::lock_guard<ZRCritSec> lock(m_CaptureLock);
        capture = m_pVideoCapture;
        m_pVideoCapture = nullptr;
    }
    if (capture) capture->Release();
}

bool CMyChannel::HasVideoCapture() {
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    return m_pVideoCapture != nullptr;
}

bool CMyChannel::OpenAudioCapture() {
    if (m_dwMode == 2 || m_pAudioCapture != nullptr) return false;
    if (m_dwChannelNumber != 0 && m_dwChannelNumber != kScreenChannel &&
        m_dwChannelNumber != kBroadcastChannel) {
        return false;
    }
    // Every local channel uses section [audio_0].
    const tag_AUDIO_CAPTURE_SETTING a = ReadAudioCaptureSetting(0);
    if (a.nDevice == -1 && m_dwChannelNumber != kBroadcastChannel) return false;
    // The screen has a capture of its own that is given the codec, and its frames arrive at
    // OnAudioEncoded. The other channels share the engine's microphone, get PCM at OnAudioCaptured
    // and encode it themselves.
    if (m_dwChannelNumber == kScreenChannel) {
        const int codec = a.nCodec;
        m_dwAudioCodec.store(static_cast<DWORD>(codec));
        IAudioCapture* capture = nullptr;
        if (!CreateIAudioCapture(1, &capture) || capture == nullptr) return false;
        if (!capture->Open(m_hLevelWnd.load(), a.nDevice, &codec, this)) {
            capture->Release();
            return false;
        }
        m_pAudioCapture = capture;
        return true;
    }
    IAudioEngine* engine = Engine();
    if (engine == nullptr) return true;
    Mevik_SetAudioAEC(a.nAEC != 0);
    Mevik_SetAudioNS(a.nNS != 0);
    Mevik_SetAudioVAD(a.nVAD != 0);
    Mevik_SetAudioAGC(a.nAGC != 0);
    // This channel's microphone stops before its encoder is replaced: the encoder is used on
    // the engine's capture thread.
    StopEngineMicrophone();
    // The engine's codec counts here, not a.nCodec. If no encoder opens, the capture is still
    // started, but OnAudioCaptured returns at its first test, so neither sound nor level comes
    // out.
    const int codec = engine->GetCodec();
    m_dwAudioCodec.store(static_cast<DWORD>(codec));
    ReleaseAudioEncoder();
    IAudioEncoder* encoder = nullptr;
    if (CreateIAudioEncoder(codec, &encoder) && encoder != nullptr) {
        if (encoder->Open(0)) {
            m_pAudioEncoder = encoder;
        } else {
            encoder->Release();
        }
    }
    // -1 on the broadcast channel: the engine's default input device.
    return engine->StartCapture(a.nDevice < 0 ? 0 : a.nDevice, this);
}

void CMyChannel::ReleaseAudioCapture() {
    IAudioCapture* capture = m_pAudioCapture;
    m_pAudioCapture = nullptr;
    if (capture) capture->Release();
}

void CMyChannel::ReleaseAudioEncoder() {
    IAudioEncoder* encoder = m_pAudioEncoder;
    m_pAudioEncoder = nullptr;
    if (encoder) encoder->Release();
}

void CMyChannel::StopEngineMicrophone() {
    // Only this channel's sink: the other user of the engine's microphone goes on.
    if (IAudioEngine* engine = Engine()) engine->StopCapture(this);
}

void CMyChannel::SetVideoWindow(HWND hWnd) {
    // Kept even without a capture, so that the next open uses it. The lock below ends before
    // FitVideoToWindow, which takes it again.
    m_hVideoWnd = hWnd;
    {
        std::lock_guard<ZRCritSec> lock(m_CaptureLock);
        if (m_pVideoCapture) m_pVideoCapture->SetWindow(hWnd);
    }
    FitVideoToWindow();
}

void CMyChannel::FitVideoToWindow() {
    // An empty rectangle: the preview fills the client area the surface has.
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    if (m_pVideoCapture) m_pVideoCapture->SetRect(0, 0, 0, 0);
}

void CMyChannel::SetNotifyWindow(HWND hWnd) {
    // The window is kept twice: the base posts the level of mixed audio to its copy, PostLevel
    // that of the microphone to m_hLevelWnd.
    CMyAVChannelBase::SetNotifyWindow(hWnd);
    m_hLevelWnd.store(hWnd);
    if (m_pAudioCapture) {
        m_pAudioCapture->SetNotifyWindow(hWnd);
        m_pAudioCapture->SetLevelWindow(hWnd);
    }
}

void CMyChannel::RestartVideoCapture() {
    if (m_iCaptureKind.load() == kNetworkCameraKind) return;
    // The release comes first because OpenVideoCapture refuses while a capture is held. The open
    // reads the settings afresh, so changed ones take effect here.
    ReleaseVideoCapture();
    OpenVideoCapture();
}

void CMyChannel::RestartAudioCapture() {
    if (UsesEngineMicrophone()) StopEngineMicrophone();
    ReleaseAudioCapture();
    OpenAudioCapture();
}

void CMyChannel::PTZControl(DWORD command, DWORD param) {
    const tag_PTZ_SETTING s = ReadPTZSetting(static_cast<int>(m_dwChannelNumber));
    // A first 111 finds the flag at 0, sets it and goes out as 111. A second finds 1, clears it
    // and goes out as 211. Other commands leave the flag alone.
    if (command == kPtzAutoScan) {
        // Auto scan toggles: on, then off.
        if (m_bAutoScan.exchange(0) != 0) {
            command = kPtzAutoScanOff;
        } else {
            m_bAutoScan.store(1);
        }
    }
    PTZSendCommand(static_cast<DWORD>(s.nProtocol), static_cast<DWORD>(s.nPort),
                   static_cast<DWORD>(s.nBaud), static_cast<DWORD>(s.nAddress),
                   m_byPTZSpeed.load(), command, param);
}

void CMyChannel::RequestKeyFrame() {
    // Held for the whole call, here and in the methods below, so ReleaseVideoCapture on another
    // thread cannot take the capture away in the middle of it.
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    if (m_pVideoCapture) m_pVideoCapture->RequestKeyFrame();
}

bool CMyChannel::SaveSnapshot(const char* path) {
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    return m_pVideoCapture != nullptr && path != nullptr && m_pVideoCapture->SaveSnapshot(path);
}

void CMyChannel::ShowVideoAdjustDialog() {
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    if (m_pVideoCapture) m_pVideoCapture->ShowAdjustPage();
}

void CMyChannel::ShowVideoInputDialog() {
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    if (m_pVideoCapture) m_pVideoCapture->ShowInputPage();
}

void CMyChannel::ToggleVideoFlip() {
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    if (m_pVideoCapture) m_pVideoCapture->SetFlip();
}

int CMyChannel::GetVideoWidth() {
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    return m_pVideoCapture ? m_pVideoCapture->GetWidth() : 0;
}

int CMyChannel::GetVideoHeight() {
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    return m_pVideoCapture ? m_pVideoCapture->GetHeight() : 0;
}

void CMyChannel::OnTimer(int id) {
    // The rate is the number of frames since the previous call with id 1, so it is per second only
    // if that timer fires once a second.
    if (id == 1) m_dwFrameRate.store(m_dwFrameCounter.exchange(0));
    const DWORD now = Now();
    const DWORD last = m_dwLastFrame.load();
    // 0 means no frame has been seen, so the first call only starts the waiting time. A tick ahead
    // of now, stored by a capture thread in between, also counts as fresh.
    if (last == 0 || IsAhead(last, now)) {
        m_dwLastFrame.store(now);
        return;
    }
    if (now - last < kWatchdogMs) return;
    // A network camera reconnects by itself; it is never reopened here.
    if (m_iCaptureKind.load() != kNetworkCameraKind) RestartVideoCapture();
    // Starts a new waiting time, so a restart that brings no frames is repeated after kWatchdogMs
    // and not at each timer call.
    m_dwLastFrame.store(now);
    m_dwFrameRate.store(0);
}

void CMyChannel::SetMeetingChannel(IAVChannelBase* meeting) {
    // The senders hold this lock during their send, so once this returns no frame is on its way to
    // the previous meeting channel. A channel that is not a CMeetingChannel is still returned by
    // GetMeetingChannel but gets no frames.
    std::lock_guard<ZRCritSec> lock(m_MeetingLock);
    m_pMeetingChannel = meeting;
    m_pMeetingSink = dynamic_cast<CMeetingChannel*>(meeting);
}

IAVChannelBase* CMyChannel::GetMeetingChannel() {
    std::lock_guard<ZRCritSec> lock(m_MeetingLock);
    return m_pMeetingChannel;
}

void CMyChannel::OnVideoCaptured(const void* picture, int length, int width, int height,
                                 int format, DWORD timestamp) {
    m_dwLastFrame.store(Now());
    RenderSplitVideo(static_cast<const BYTE*>(picture), length, static_cast<int16_t>(width),
                     static_cast<int16_t>(height), format, timestamp);
}

void CMyChannel::OnVideoEncoded(const void* data, int length, int key, int width, int height,
                                int codec, DWORD) {
    if (data == nullptr || length <= 0) return;
    const DWORD now = Now();
    m_dwLastFrame.store(now);
    m_dwFrameCounter.fetch_add(1);
    const BYTE* frame = static_cast<const BYTE*>(data);
    if (m_pLocalSource) {
        // Video is sent as 100 + codec, so codec 6 goes out as 106, while SendAudio sends its
        // codec unshifted. The recording gets the plain number.
        m_pLocalSource->SendFrame(frame, static_cast<uint32_t>(length),
                                  static_cast<uint8_t>(100 + codec), static_cast<uint8_t>(key),
                                  0, now);
    }
    RecordVideoFrame(frame, length, static_cast<DWORD>(codec), width, height, key, now);
    m_VideoMeter.AddBytes(static_cast<DWORD>(length));
    std::lock_guard<ZRCritSec> lock(m_MeetingLock);
    if (m_pMeetingSink) {
        m_pMeetingSink->SendVideoFrame(static_cast<DWORD>(codec), frame, length, key, 0, now);
    }
}

void CMyChannel::OnAudioCaptured(int, const void* pcm, int length, int level) {
    if (m_dwChannelNumber == kScreenChannel || m_pAudioEncoder == nullptr || pcm == nullptr) {
        return;
    }
    // Comes before the mute test in SendAudio, so the level display keeps moving while the channel
    // is muted.
    PostLevel(level);
    BYTE frame[kEncodedAudioBytes];
    int outLength = sizeof(frame);
    // outLength goes in as the room in frame and comes back as the bytes written. The upper bound
    // keeps SendAudio from reading beyond the array if the encoder reports more.
    if (m_pAudioEncoder->Encode(pcm, length, frame, &outLength) && outLength > 0 &&
        outLength <= kEncodedAudioBytes) {
        SendAudio(frame, outLength, m_dwAudioCodec.load());
    }
}

void CMyChannel::OnAudioEncoded(const void* data, int length, int codec, int level) {
    PostLevel(level);
    if (data == nullptr || length <= 0) return;
    SendAudio(static_cast<const BYTE*>(data), length, static_cast<DWORD>(codec));
}

void CMyChannel::SendAudio(const BYTE* data, int length, DWORD codec) {
    // Mute stops the audio only: subscribers, recordings and the meeting get none.
    if (m_bAudioMute.load() != 0 || m_bMeetingMute.load() != 0) return;
    const DWORD now = Now();
    if (m_pLocalSource) {
        m_pLocalSource->SendFrame(data, static_cast<uint32_t>(length),
                                  static_cast<uint8_t>(codec), 0, 0, now);
    }
    RecordAudioFrame(data, length, codec, now);
    // Counted after the mute test, so muted audio adds nothing to the meter.
    m_AudioMeter.AddBytes(static_cast<DWORD>(length));
    std::lock_guard<ZRCritSec> lock(m_MeetingLock);
    if (m_pMeetingSink) m_pMeetingSink->SendAudioFrame(codec, data, length, now);
}

void CMyChannel::PostLevel(int level) {
    const HWND window = m_hLevelWnd.load();
    if (window == 0) return;
    const DWORD now = Now();
    const DWORD last = m_dwLastLevel.load();
    // A last tick of 0 means nothing was posted yet. With the last at 1000 and an interval of 50,
    // 1049 is dropped and 1050 posts. A last tick ahead of now also posts, so a clock that was set
    // back does not silence the display.
    if (last != 0 && !IsAhead(last, now) && now - last < kLevelIntervalMs) return;
    m_dwLastLevel.store(now);
    PostMessage(window, WM_CHANNEL_AUDIO_LEVEL, 0, static_cast<LPARAM>(level));
}

void CMyChannel::OnLocalSourceEvent(void*, uint32_t code, uint32_t ip, uint16_t port,
                                    uint32_t value, uint32_t) {
    // Zeroed, so a code outside the link range reports an empty text.
    char text[kStatusBytes] = {};
    if (code >= LOCAL_LINK_CONNECTING && code <= LOCAL_LINK_MODE_CHANGED) {
        FormatLinkEventText(code, ip, port, value, text, sizeof(text));
    }
    ReportStatus(text);
    // A viewer behind a new or changed link cannot start decoding before a key frame, so one is
    // asked for at once.
    if (code == LOCAL_LINK_CONNECTED || code == LOCAL_LINK_MODE_CHANGED) RequestKeyFrame();
}

void CMyChannel::OnReceiversChanged(void*, bool any) {
    if (!any) return;
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    if (m_pVideoCapture) {
        // New receivers need a key frame to begin with, hence the request in the same locked step.
        m_pVideoCapture->SetReceiversPresent(true);
        m_pVideoCapture->RequestKeyFrame();
    }
}

void CMyChannel::OnKeyFrameRequest(void*) { RequestKeyFrame(); }

void CMyChannel::OnTransparentData(void*, uint8_t type, const uint8_t* data, uint32_t length) {
    if (data == nullptr && length > 0) return;
    // The 8 bytes are two little-endian numbers, command then parameter: 6F 00 00 00 32 00 00 00
    // calls PTZControl(111, 50), which toggles auto scan.
    if (type == 1 && length == 8) {
        PTZControl(ReadLE32(data), ReadLE32(data + 4));
        return;
    }
    if (type == 2 && length == 1) {
        SetPTZSpeed(data[0]);
        return;
    }
    // The remaining types are input for the shared screen, so the other channels drop them.
    if (type < VRI_MOUSE || type > VRI_BITRATE || m_dwChannelNumber != kScreenChannel) return;
    // Remote mouse and keys come from any viewer of the screen: applied only while the
    // terminal allows remote control, read at each record so switching it off acts at once.
    if ((type == VRI_MOUSE || type == VRI_KEY) && ReadAllowRemoteControl() == 0) return;
    std::lock_guard<ZRCritSec> lock(m_CaptureLock);
    if (m_pVideoCapture) m_pVideoCapture->RemoteInput(type, data, static_cast<int>(length));
}

IAVChannelBase* NewMyChannel(CAVManager* manager) { return new CMyChannel(manager); }

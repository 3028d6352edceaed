/*
 * Takes frames from the delivering threads and passes them to whatever the UI thread has attached.
 * Encoded frames go unchanged to the record stream of their kind. Raw pictures are cut into parts,
 * copied one after another into a single split buffer and drawn. Received audio is decoded into
 * m_PCM and goes through WriteMixer to the engine, so OpenAudioMixer has to come before
 * DecodeAudio can be heard.
 */
#include "media/channels/CMyAVChannelBase.h"

#include <cstring>
#include <mutex>

#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/IAudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "libs/mevik/video/IVideoPlayer.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "media/record/IAVMediaRecord.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

namespace {
constexpr BYTE kTitlePayloadType = 100;
constexpr size_t kTitleBytes = 255;  // the sink's buffer; at most 254 characters are used

int SampleRateOf(DWORD codec) {
    if (codec == 21) return 16000;
    if (codec == 22) return 32000;
    return 8000;
}
}  // namespace

CMyAVChannelBase::CMyAVChannelBase(CAVManager* manager) : m_pManager(manager) {}

CMyAVChannelBase::~CMyAVChannelBase() = default;

bool CMyAVChannelBase::Init(DWORD, DWORD, DWORD, IVideoMCUManager*, HWND, const void*, int,
                            IAVChannelBaseEvent*) {
    return false;
}

void CMyAVChannelBase::Close() {
    StopVideoRecord();
    StopAudioRecord();
    ClearSplitWindows();
    CloseAudioMixer();
}

void CMyAVChannelBase::SetEvent(IAVChannelBaseEvent* event) {
    // ReportStatus holds the same lock during its callback, so once this returns no other thread
    // is still inside the old sink.
    std::lock_guard<ZRCritSec> lock(m_SinkLock);
    m_pEvent = event;
}

void CMyAVChannelBase::ReportStatus(const char* text) {
    std::lock_guard<ZRCritSec> lock(m_SinkLock);
    if (m_pEvent) m_pEvent->OnChannelStatus(text ? text : "");
}

void CMyAVChannelBase::StartVideoRecord(IAVMediaStream* stream) {
    // The title is read under the sink lock, then written under the record lock: the two
    // locks are never held together.
    BYTE title[3 + kTitleBytes];
    size_t titleLength = 0;
    {
        std::lock_guard<ZRCritSec> lock(m_SinkLock);
        if (m_pEvent) {
            // Zeroed first, so a sink that writes no title gives n = 0 and still a record of 4
            // bytes. A titleLength of 0 below therefore means that no sink is set.
            char text[kTitleBytes] = {};
            m_pEvent->GetChannelTitle(text);
            const size_t n = strnlen(text, kTitleBytes - 1);
            title[0] = static_cast<BYTE>(m_pEvent->GetScreenIndex());
            title[1] = static_cast<BYTE>(m_pEvent->GetWindowIndex());
            // The length byte counts the terminating zero: a 5-character title gives 6 here and a
            // record of 9 bytes. With n at most 254 the value ends at 255, the most a byte holds.
            title[2] = static_cast<BYTE>(n + 1);
            memcpy(title + 3, text, n);
            title[3 + n] = 0;
            titleLength = 3 + n + 1;
        }
    }
    if (titleLength == 0) {
        // Without a window nothing records; the stream's share is given back so that the
        // recording does not wait for it.
        if (stream) stream->Close();
        return;
    }
    IAVMediaStream* old = nullptr;
    {
        std::lock_guard<ZRCritSec> lock(m_RecordLock);
        // The title is written in the same locked step that installs the stream. RecordVideoFrame
        // needs this lock, so no frame can get in front of the title. A null stream just empties
        // the slot.
        old = m_pVideoRecord;
        m_pVideoRecord = stream;
        if (stream) {
            stream->WriteFrame(title, static_cast<uint32_t>(titleLength), kTitlePayloadType, 1,
                               GetTickCount());
        }
    }
    // Restarting with the stream already held must not close it. A replaced stream is closed
    // outside the lock, when RecordVideoFrame can no longer reach it.
    if (old && old != stream) old->Close();
    // Called with no lock held, since an override may take its own, as CMyChannel does with its
    // capture lock.
    RequestKeyFrame();
}

// Unlike video, audio needs no event sink and gets no title record.
void CMyAVChannelBase::StartAudioRecord(IAVMediaStream* stream) {
    IAVMediaStream* old = nullptr;
    {
        std::lock_guard<ZRCritSec> lock(m_RecordLock);
        old = m_pAudioRecord;
        m_pAudioRecord = stream;
    }
    if (old && old != stream) old->Close();
}

void CMyAVChannelBase::StopVideoRecord() {
    // Close runs under the lock, so a frame thread has either finished its write or finds null
    // afterwards.
    std::lock_guard<ZRCritSec> lock(m_RecordLock);
    if (m_pVideoRecord) {
        m_pVideoRecord->Close();
        m_pVideoRecord = nullptr;
    }
}

void CMyAVChannelBase::StopAudioRecord() {
    std::lock_guard<ZRCritSec> lock(m_RecordLock);
    if (m_pAudioRecord) {
        m_pAudioRecord->Close();
        m_pAudioRecord = nullptr;
    }
}

void CMyAVChannelBase::RecordAudioFrame(const BYTE* data, int length, DWORD codec, DWORD) {
    if (!data || length <= 0) return;
    std::lock_guard<ZRCritSec> lock(m_RecordLock);
    if (m_pAudioRecord) {
        // The caller's timestamp is ignored: audio, video and title are all stamped by
        // GetTickCount at the write, which keeps them on one clock. The constant 1 stands where
        // video passes its key flag.
        m_pAudioRecord->WriteFrame(data, static_cast<uint32_t>(length),
                                   static_cast<uint8_t>(codec), 1, GetTickCount());
    }
}

void CMyAVChannelBase::RecordVideoFrame(const BYTE* data, int length, DWORD codec, int, int,
                                        int key, DWORD) {
    if (!data || length <= 0) return;
    std::lock_guard<ZRCritSec> lock(m_RecordLock);
    if (m_pVideoRecord) {
        m_pVideoRecord->WriteFrame(data, static_cast<uint32_t>(length),
                                   static_cast<uint8_t>(codec), key ? 1 : 0, GetTickCount());
    }
}

bool CMyAVChannelBase::SetSplitWindows(int reserved, const HWND* windows, int count) {
    if (reserved != 0 || !windows || count < 2 || count > kMaxSplitWindows) return false;
    std::lock_guard<ZRCritSec> lock(m_SplitLock);
    // Slots from count up are zeroed: with 4 windows, slots 4 to 31 keep no handle from an
    // earlier, larger set.
    for (int i = 0; i < kMaxSplitWindows; ++i) {
        m_hSplitWindows[i] = i < count ? windows[i] : 0;
    }
    delete[] m_pSplitBuffer;
    m_pSplitBuffer = new BYTE[kSplitBufferBytes];
    m_nSplitBufferSize = kSplitBufferBytes;
    m_iSplitCount.store(count);
    return true;
}

void CMyAVChannelBase::ClearSplitWindows() {
    // Zeroed before the lock is taken, so pictures arriving from now on return at once. A renderer
    // that read the old count either finishes first or finds the buffer null under the lock.
    m_iSplitCount.store(0);
    std::lock_guard<ZRCritSec> lock(m_SplitLock);
    for (IVideoPlayer*& player : m_pSplitPlayers) {
        if (player) {
            player->Release();
            player = nullptr;
        }
    }
    for (HWND& w : m_hSplitWindows) w = 0;
    delete[] m_pSplitBuffer;
    m_pSplitBuffer = nullptr;
    m_nSplitBufferSize = 0;
}

IVideoPlayer* CMyAVChannelBase::GetSplitPlayer(int index) {
    std::lock_guard<ZRCritSec> lock(m_SplitLock);
    return index >= 0 && index < kMaxSplitWindows ? m_pSplitPlayers[index] : nullptr;
}

bool CMyAVChannelBase::CalcSplitRect(int index, tag_SPLIT_RECT* rect, int count, int width,
                                     int height) {
    if (!rect || (count != 2 && count != 4)) return false;
    if (index < 0 || index >= count) return true;
    const int w2 = width / 2;
    const int h2 = height / 2;
    if (count == 2) {
        *rect = index == 0 ? tag_SPLIT_RECT{0, 0, w2, height} : tag_SPLIT_RECT{w2, 0, width, height};
        return true;
    }
    // The column is index % 2 and the row index / 2. For 704 x 576, index 3 gives left 352, top
    // 288, right 704, bottom 576; right and bottom lie one past the last pixel. An odd width gives
    // its extra pixel to the right column: 353 splits into 176 and 177.
    const int left = (index % 2) ? w2 : 0;
    const int right = (index % 2) ? width : w2;
    const int top = (index / 2) ? h2 : 0;
    const int bottom = (index / 2) ? height : h2;
    *rect = tag_SPLIT_RECT{left, top, right, bottom};
    return true;
}

void CMyAVChannelBase::CopyYUVRect(BYTE* dest, int width, int height, const BYTE* src,
                                   int srcWidth, int srcHeight, int x, int y, int format) {
    if (!dest || !src || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        width > srcWidth || x + width > srcWidth || height > srcHeight ||
        y + height > srcHeight) {
        return;
    }
    const size_t sw = static_cast<size_t>(srcWidth);
    const size_t lumaBytes = sw * static_cast<size_t>(srcHeight);
    for (int row = 0; row < height; ++row) {
        memcpy(dest + static_cast<size_t>(row) * width,
               src + (static_cast<size_t>(y) + row) * sw + x, width);
    }
    // The chroma planes follow the luma, each a quarter of its size: for 704 x 576 they start at
    // 405504 and 506880.
    const BYTE* plane1 = src + lumaBytes;
    const BYTE* plane2 = plane1 + lumaBytes / 4;
    if (format == 4) std::swap(plane1, plane2);
    const size_t cw = static_cast<size_t>(width / 2);
    const size_t csw = sw / 2;
    BYTE* out1 = dest + static_cast<size_t>(width) * height;
    BYTE* out2 = out1 + static_cast<size_t>(width) * height / 4;
    for (int row = 0; row < height / 2; ++row) {
        // Chroma has half the resolution both ways, so the offsets are halved too. The part at
        // (352, 288) of a 704 pixel wide source starts at 144 * 352 + 176 = 50864 in each plane.
        const size_t from = (static_cast<size_t>(y / 2) + row) * csw + x / 2;
        memcpy(out1 + row * cw, plane1 + from, cw);
        memcpy(out2 + row * cw, plane2 + from, cw);
    }
}

void CMyAVChannelBase::RenderSplitVideo(const BYTE* picture, int length, int16_t width,
                                        int16_t height, int format, DWORD) {
    const int count = m_iSplitCount.load();
    if (count < 2 || !picture || width <= 0 || height <= 0) return;
    // A picture shorter than its size says would be read past its end.
    const size_t pictureBytes = static_cast<size_t>(width) * height * 3 / 2;
    if (length <= 0 || static_cast<size_t>(length) < pictureBytes) return;
    std::lock_guard<ZRCritSec> lock(m_SplitLock);
    for (int i = 0; i < count && i < kMaxSplitWindows; ++i) {
        tag_SPLIT_RECT r;
        // The count was read before the lock, so ClearSplitWindows may have freed the buffer
        // since; the null test catches that.
        if (!m_pSplitBuffer || !CalcSplitRect(i, &r, count, width, height)) return;
        const int pw = r.right - r.left;
        const int ph = r.bottom - r.top;
        const size_t partBytes = static_cast<size_t>(pw) * ph * 3 / 2;
        if (pw <= 0 || ph <= 0 || partBytes > m_nSplitBufferSize) continue;
        // A player is created on the first picture, when the part size and format are known. If
        // creating or opening it fails, the slot stays null and the next picture tries again. A
        // window of 0 gets no player.
        if (!m_pSplitPlayers[i] && m_hSplitWindows[i]) {
            IVideoPlayer* player = nullptr;
            if (CreateIVideoPlayer(0, &player) && player) {
                if (player->Open(m_hSplitWindows[i], pw, ph, 0, format)) {
                    m_pSplitPlayers[i] = player;
                } else {
                    player->Release();
                }
            }
        }
        if (IVideoPlayer* player = m_pSplitPlayers[i]) {
            // The parts share one buffer, so each is drawn before the next is copied over it.
            CopyYUVRect(m_pSplitBuffer, pw, ph, picture, width, height, r.left, r.top, format);
            player->DrawPicture(m_pSplitBuffer, static_cast<int>(partBytes), 1);
        }
    }
}

bool CMyAVChannelBase::OpenAudioMixer() {
    IAudioEngine* engine = m_pManager ? m_pManager->GetAudioEngine() : nullptr;
    if (!engine) return false;
    // The new input is swapped in before the old one is removed, so a reopen leaves WriteMixer no
    // gap without an input. If AddMixerInput answers -1, the old input still goes and the result
    // is false.
    const int old = m_iMixerInput.exchange(engine->AddMixerInput());
    if (old != -1) engine->RemoveMixerInput(old);
    return m_iMixerInput.load() != -1;
}

void CMyAVChannelBase::CloseAudioMixer() {
    if (!m_pManager) return;
    // No lock guards the decoder: the frame thread must have stopped, or a running Decode would
    // use a released object.
    if (m_pAudioDecoder) {
        m_pAudioDecoder->Release();
        m_pAudioDecoder = nullptr;
    }
    IAudioEngine* engine = m_pManager->GetAudioEngine();
    const int input = m_iMixerInput.exchange(-1);
    if (engine && input != -1) engine->RemoveMixerInput(input);
}

bool CMyAVChannelBase::DecodeAudio(const BYTE* data, int length, DWORD codec, DWORD) {
    if (!data || length < 1 || length > kMaxAudioFrameBytes) return false;
    const int rate = SampleRateOf(codec);
    // The decoder is kept between frames because codecs can carry state from one frame to the
    // next; a changed codec replaces it.
    if (m_pAudioDecoder && m_dwDecoderCodec != codec) {
        m_pAudioDecoder->Release();
        m_pAudioDecoder = nullptr;
    }
    if (!m_pAudioDecoder) {
        m_dwDecoderCodec = codec;
        IAudioDecoder* decoder = nullptr;
        if (CreateIAudioDecoder(static_cast<int>(codec), &decoder) && decoder) {
            if (decoder->Open()) {
                m_pAudioDecoder = decoder;
            } else {
                decoder->Release();
            }
        }
        if (!m_pAudioDecoder) return false;
    }
    // Passes the room in and takes the bytes produced back. The room is 1280 / 37 = 34 frames of
    // 1280 bytes, 43520 in all.
    int pcmLength = kPcmBufferBytes;
    if (!m_pAudioDecoder->Decode(data, length, m_PCM, &pcmLength) || pcmLength < 1) {
        return false;
    }
    return WriteMixer(m_PCM, pcmLength, rate);
}

bool CMyAVChannelBase::WriteMixer(const BYTE* pcm, int length, int sampleRate) {
    const int input = m_iMixerInput.load();
    if (!m_pManager || input == -1) return false;
    const HWND notify = m_hNotifyWnd.load();
    if (notify) {
        const DWORD now = GetTickCount();
        // Unsigned subtraction stays right when the tick wraps: from 4294967290 to 10 is 16 ms, so
        // nothing is posted. The flag is needed because 0 is a possible tick and cannot mean that
        // none was posted.
        if (!m_bLevelPosted || now - m_dwLastLevelTick > kLevelIntervalMs) {
            // Worked out only when a message is due. length / 2 turns bytes into 16-bit samples,
            // so 320 bytes count as 160.
            const int level = GetWaveVolume(pcm, length / 2, 50);
            PostMessage(notify, WM_CHANNEL_AUDIO_LEVEL, 0, static_cast<LPARAM>(level));
            m_dwLastLevelTick = now;
            m_bLevelPosted = true;
        }
    }
    IAudioEngine* engine = m_pManager->GetAudioEngine();
    if (!engine) return false;
    return engine->WriteMixerInput(input, pcm, length, sampleRate);
}

/*
 * Converts between the stored capture settings of one channel and the packed byte blocks that
 * travel over the link. The two Build functions read the settings and return a block with the
 * device names ahead of the record. ApplyRemoteSettingsSet goes the other way: it checks length,
 * kind and channel, then hands a copy of the record to ApplyVideo or ApplyAudio, which check the
 * remaining limits before their first write. No state is kept between calls; device lists come
 * from the caller. Both directions cut texts with CopyAnsiToField, so that a returned value can be
 * compared with the stored one.
 */
#include "media/settings/RemoteSettingBlocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/settings/CaptureSettings.h"
#include "platform/CodePage.h"

namespace {

// Capture kinds the settings page offers ("data\videocap.conf": USB, HK, VGA, IPC, ipVGA,
// XELT); 6, the screen, is the terminal's own choice only.
constexpr int kMaxRemoteCaptureType = 5;
// Local video channels 0..6 and the screen 7.
constexpr int kRemoteChannels = 8;

// The text of a received field: up to its terminator, at most width - 1 bytes.
std::string FieldText(const char* field, size_t width) {
    // The last byte is never looked at, so a field without a terminator still ends: 20 characters
    // in the 20-byte IPC_IP yield the first 19.
    return std::string(field, strnlen(field, width - 1));
}

// The settings file is made of lines, so a break inside a value would end its entry early and turn
// the rest into a line of its own.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// -1 (none) or the index of a local device.
bool IsDeviceIndex(int index, size_t count) {
    // The sign is tested before the cast because a negative int becomes a huge size_t. With 2
    // devices -1, 0 and 1 pass while -2 and 2 fail; with no devices only -1 passes.
    return index == -1 || (index >= 0 && static_cast<size_t>(index) < count);
}

// Expects a channel already checked by ApplyRemoteSettingsSet. Everything that can refuse the set
// comes before the first write, so Refused means the settings are untouched, while
// VideoWriteFailed can leave some groups changed and others not.
REMOTE_SET_RESULT ApplyVideo(int channel, const tag_REMOTE_VIDEO_SETTING& v, const tag_LOCAL_DEVICE_LISTS& devices) {
    if (v.CaptureType < 0 || v.CaptureType > kMaxRemoteCaptureType ||
        !IsDeviceIndex(v.VideoCaptureDeviceIndex, devices.videoCapture.size())) {
        return REMOTE_SET_RESULT::Refused;
    }
    const std::string osdText = FieldText(v.OSD_Text, sizeof(v.OSD_Text));
    const std::string address = FieldText(v.IPC_IP, sizeof(v.IPC_IP));
    const std::string account = FieldText(v.IPC_Account, sizeof(v.IPC_Account));
    // Not const like the other texts, because an empty one may be replaced by the stored password
    // below.
    std::string password = FieldText(v.IPC_Password, sizeof(v.IPC_Password));
    // Checked before anything is written: a writer refuses a line break only for its own group.
    for (const std::string* text : {&osdText, &address, &account, static_cast<const std::string*>(&password)}) {
        if (HasLineBreak(*text)) {
            return REMOTE_SET_RESULT::Refused;
        }
    }
    if (password.empty()) {
        // The answer carried no password; an untouched camera keeps the stored one. The
        // stored texts are compared as the answer carried them, cut to their fields.
        const tag_IPC_SETTING stored = ReadIPCSetting(channel);
        // A stored address of 25 bytes went out as at most its first 19, so comparing the full
        // text would report a change although nobody edited it.
        char storedAddress[sizeof(v.IPC_IP)];
        char storedAccount[sizeof(v.IPC_Account)];
        CopyAnsiToField(stored.szAddress, storedAddress, sizeof(storedAddress));
        CopyAnsiToField(stored.szAccount, storedAccount, sizeof(storedAccount));
        // All three must match, otherwise the stored password would be attached to another camera
        // or account. The port is narrowed to 16 bits just as the answer narrowed it.
        if (address == storedAddress && account == storedAccount &&
            v.IPC_Port == static_cast<uint16_t>(stored.nPort)) {
            // Taken straight from the settings and not through the 12-byte field, so it is not cut
            // to 11 bytes here.
            password = stored.szPassword;
        }
    }
    bool ok = WriteVideoCaptureSetting(channel, v.CaptureType, v.VideoCaptureDeviceIndex, v.VideoCaptureColorSpace,
                                       v.VideoCaptureDeinterlace, v.VideoCaptureCodec, v.VideoCaptureWidth,
                                       v.VideoCaptureHeight, v.VideoCaptureFPS, v.VideoCaptureKBPS);
    // The write stands left of && so that it runs even after an earlier group failed; with ok
    // first, one failure would skip all later groups. The result is true only if all four writes
    // succeed.
    ok = WriteVideoOSDSetting(channel, v.OSD_Enable, osdText.c_str(), v.OSD_X, v.OSD_Y, v.OSD_Color, v.OSD_Font) &&
         ok;
    ok = WritePTZSetting(channel, v.ptz_type, v.ptz_com, v.ptz_address, v.ptz_bspeed) && ok;
    ok = WriteIPCSetting(channel, static_cast<int>(v.IPC_Type), address.c_str(), v.IPC_Port, account.c_str(),
                         password.c_str(), v.IPC_Channel, v.IPC_Stream) &&
         ok;
    return ok ? REMOTE_SET_RESULT::VideoWritten : REMOTE_SET_RESULT::VideoWriteFailed;
}

REMOTE_SET_RESULT ApplyAudio(int channel, const tag_REMOTE_AUDIO_SETTING& a, const tag_LOCAL_DEVICE_LISTS& devices) {
    // Both indexes are checked before either write, so a bad output device cannot leave the input
    // half already changed.
    if (!IsDeviceIndex(a.WaveInIndex, devices.soundCapture.size()) ||
        !IsDeviceIndex(a.WaveOutIndex, devices.waveOut.size())) {
        return REMOTE_SET_RESULT::Refused;
    }
    bool ok = WriteAudioCaptureSetting(channel, a.WaveInIndex, a.WaveInVolumn, a.AudioCodec, a.AEC, a.AEC_Delay_MS,
                                       a.VAD, a.NS, a.AGC);
    // Takes no channel: playback has one shared setting, so a set sent for any channel replaces
    // it.
    ok = WriteAudioPlaySetting(a.WaveOutIndex, a.WaveOutVolumn) && ok;
    return ok ? REMOTE_SET_RESULT::AudioWritten : REMOTE_SET_RESULT::AudioWriteFailed;
}

tag_REMOTE_VIDEO_SETTING ReadRemoteVideoSetting(int channel) {
    // Zeroed at the start because the record is copied out byte for byte: the reserved bytes and
    // any field not assigned below go out as zero.
    tag_REMOTE_VIDEO_SETTING v{};
    const tag_VIDEO_CAPTURE_SETTING capture = ReadVideoCaptureSetting(channel);
    v.CaptureType = static_cast<int8_t>(capture.nCaptureType);
    v.VideoCaptureDeviceIndex = static_cast<int8_t>(capture.nDeviceIndex);
    v.VideoCaptureColorSpace = static_cast<uint8_t>(capture.nColorSpace);
    v.VideoCaptureDeinterlace = static_cast<uint8_t>(capture.nDeinterlace);
    v.VideoCaptureCodec = static_cast<uint8_t>(capture.nCodec);
    v.VideoCaptureWidth = static_cast<int16_t>(capture.nWidth);
    v.VideoCaptureHeight = static_cast<int16_t>(capture.nHeight);
    v.VideoCaptureFPS = static_cast<int16_t>(capture.nFPS);
    v.VideoCaptureKBPS = static_cast<int16_t>(capture.nKBPS);

    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(channel);
    v.OSD_Enable = static_cast<uint8_t>(osd.nEnable);
    CopyAnsiToField(osd.szText, v.OSD_Text, sizeof(v.OSD_Text));
    v.OSD_X = static_cast<int16_t>(osd.nX);
    v.OSD_Y = static_cast<int16_t>(osd.nY);
    v.OSD_Color = osd.crColor;
    // Copies the full 60 bytes of the wire field, so the font in the stored setting must be at
    // least that large.
    memcpy(v.OSD_Font, osd.font, sizeof(v.OSD_Font));

    const tag_PTZ_SETTING ptz = ReadPTZSetting(channel);
    v.ptz_type = static_cast<uint8_t>(ptz.nProtocol);
    v.ptz_com = static_cast<uint8_t>(ptz.nPort);
    v.ptz_address = static_cast<uint8_t>(ptz.nAddress);
    v.ptz_bspeed = static_cast<uint16_t>(ptz.nBaud);

    const tag_IPC_SETTING ipc = ReadIPCSetting(channel);
    v.IPC_Type = static_cast<uint32_t>(ipc.nType);
    CopyAnsiToField(ipc.szAddress, v.IPC_IP, sizeof(v.IPC_IP));
    CopyAnsiToField(ipc.szAccount, v.IPC_Account, sizeof(v.IPC_Account));
    // IPC_Password stays zero: the camera's password is not sent.
    v.IPC_Port = static_cast<uint16_t>(ipc.nPort);
    v.IPC_Channel = static_cast<uint8_t>(ipc.nChannel);
    v.IPC_Stream = static_cast<uint8_t>(ipc.nStream);
    return v;
}

}  // namespace

void CopyAnsiToField(const char* text, char* field, size_t width) {
    // Clearing first supplies the terminator for both copy paths below and keeps old bytes out of
    // the field. A null text therefore gives an empty field. The text must not lie inside the
    // field, as it would be wiped before it is read.
    memset(field, 0, width);
    if (text == nullptr || width == 0) {
        return;
    }
    const size_t cap = width - 1;
    const size_t len = strlen(text);
    // For a 60-byte field, 59 bytes still fit and are copied as they are; a text of 60 bytes takes
    // the conversion path.
    if (len <= cap) {
        memcpy(field, text, len);
        return;
    }
    // Longer than the field: the cut goes through UTF-16 so that it falls between
    // characters; a text of valid characters keeps its bytes unchanged.
    std::u16string wide(len, u'\0');
    // One unit per source byte is room enough, as a multibyte character needs fewer units than
    // bytes. Shrinking to the converted count keeps the unused zero units out of the conversion
    // back.
    wide.resize(AnsiToUtf16(text, len, wide.data(), wide.size()));
    // The limit is cap and not width, which leaves the last byte at the zero set by memset.
    Utf16ToAnsi(wide.data(), wide.size(), field, cap);
}

// A name's position is its device index, so the order must be kept. Names after the fourth are
// left out of the list, but IsDeviceIndex counts the full local list: with 6 devices the answer
// names 0..3 and a set may still choose 5.
tag_REMOTE_DEVICE_LIST MakeRemoteDeviceList(const std::vector<std::string>& names) {
    tag_REMOTE_DEVICE_LIST list{};
    const size_t count = std::min<size_t>(names.size(), 4);
    list.Count = static_cast<uint32_t>(count);
    for (size_t i = 0; i < count; ++i) {
        CopyAnsiToField(names[i].c_str(), list.Name[i], sizeof(list.Name[i]));
    }
    return list;
}

std::vector<uint8_t> BuildRemoteVideoAnswer(uint8_t channel, const tag_LOCAL_DEVICE_LISTS& devices) {
    std::vector<uint8_t> block(kRemoteVideoAnswerBytes, 0);
    block[0] = channel;
    block[1] = 1;
    const tag_REMOTE_DEVICE_LIST list = MakeRemoteDeviceList(devices.videoCapture);
    const tag_REMOTE_VIDEO_SETTING video = ReadRemoteVideoSetting(channel);
    memcpy(block.data() + 2, &list, sizeof(list));
    // The record starts at 2 + 244 = 246 and ends at 246 + 216 = 462, exactly the block size. A
    // change to either struct needs the same change in kRemoteVideoAnswerBytes, or this copy runs
    // past the vector.
    memcpy(block.data() + 2 + sizeof(list), &video, sizeof(video));
    return block;
}

std::vector<uint8_t> BuildRemoteAudioAnswer(uint8_t channel, const tag_LOCAL_DEVICE_LISTS& devices) {
    std::vector<uint8_t> block(kRemoteAudioAnswerBytes, 0);
    block[0] = channel;
    block[1] = 0;
    const tag_REMOTE_DEVICE_LIST capture = MakeRemoteDeviceList(devices.soundCapture);
    const tag_REMOTE_DEVICE_LIST output = MakeRemoteDeviceList(devices.waveOut);
    const tag_AUDIO_CAPTURE_SETTING in = ReadAudioCaptureSetting(channel);
    const tag_AUDIO_PLAY_SETTING out = ReadAudioPlaySetting();
    tag_REMOTE_AUDIO_SETTING audio{};
    audio.WaveInIndex = static_cast<int8_t>(in.nDevice);
    audio.WaveInVolumn = static_cast<uint8_t>(in.nVolume);
    audio.AudioCodec = static_cast<uint8_t>(in.nCodec);
    audio.AEC = static_cast<uint8_t>(in.nAEC);
    audio.AEC_Delay_MS = static_cast<uint8_t>(in.nAECDelay);
    audio.VAD = static_cast<uint8_t>(in.nVAD);
    audio.NS = static_cast<uint8_t>(in.nNS);
    audio.AGC = static_cast<uint8_t>(in.nAGC);
    audio.WaveOutIndex = static_cast<int8_t>(out.nDevice);
    audio.WaveOutVolumn = static_cast<uint8_t>(out.nVolume);
    memcpy(block.data() + 2, &capture, sizeof(capture));
    memcpy(block.data() + 2 + sizeof(capture), &output, sizeof(output));
    // Both lists have the same type, so the record starts at 2 + 2 * 244 = 490 and its 12 bytes
    // end at 502.
    memcpy(block.data() + 2 + 2 * sizeof(capture), &audio, sizeof(audio));
    return block;
}

REMOTE_SET_RESULT ApplyRemoteSettingsSet(const uint8_t* data, size_t len, const tag_LOCAL_DEVICE_LISTS& devices) {
    // Channel and kind must both be present before they are read.
    if (data == nullptr || len < 2) {
        return REMOTE_SET_RESULT::Refused;
    }
    const int channel = data[0];
    const bool audio = data[1] == 0;
    // An exact match is needed, not a minimum: it keeps the record copies below inside the buffer
    // and refuses a block whose kind and size disagree, such as kind 0 with 218 bytes.
    if (len != static_cast<size_t>(audio ? kRemoteAudioSetBytes : kRemoteVideoSetBytes)) {
        return REMOTE_SET_RESULT::Refused;
    }
    // The channel comes from an unsigned byte, so it cannot be negative and only the upper end
    // needs a test.
    if (channel >= kRemoteChannels) {
        return REMOTE_SET_RESULT::Refused;
    }
    if (audio) {
        tag_REMOTE_AUDIO_SETTING a;
        memcpy(&a, data + 2, sizeof(a));
        return ApplyAudio(channel, a, devices);
    }
    tag_REMOTE_VIDEO_SETTING v;
    memcpy(&v, data + 2, sizeof(v));
    return ApplyVideo(channel, v, devices);
}

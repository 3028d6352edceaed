/*
 * Loads and stores groups of capture, camera, on-screen text, PTZ and audio settings as keys of
 * one ini file. A channel number is turned into a section name, then each key is read with its own
 * default or written in turn, with the results gathered into one bool. Two values take another
 * route: the camera password goes through the protected store, and the font record lives in a
 * binary file per channel. The overloads that return a record call the pointer forms, so the
 * defaults and the cutting of texts happen in one place. Nothing is cached between calls.
 */
#include "media/settings/CaptureSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/core/MevikIni.h"
#include "libs/mevik/core/MevikPath.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"

namespace {

// Passed as it is to the ini helpers, while the calls for the protected password take it through
// ResolvePath first.
constexpr const char* kFile = kCaptureSettingsFile;

// Offsets inside the 60-byte LOGFONT.
constexpr size_t kFontHeight = 0;
// Four 4-byte integers come before the weight, hence 16. The weight ends at 20 and three
// single-byte flags follow, which puts the character set at 23.
constexpr size_t kFontWeight = 16;
constexpr size_t kFontCharSet = 23;
constexpr size_t kFontFace = 28;
// 28 + 32 = 60, so the face name fills the record to its end.
constexpr size_t kFontFaceBytes = 32;

// "video_N" / "audio_N"; the broadcast microphone (100) shares section 0.
std::string Section(const char* kind, int n) {
    // The longest result, such as "video_-2147483648", has 17 characters and fits. Channel 100
    // gives "audio_0", so writing the broadcast microphone's settings also changes those of audio
    // channel 0.
    char name[32];
    snprintf(name, sizeof(name), "%s_%d", kind, n == 100 ? 0 : n);
    return name;
}

// Lets a caller pass null for the outputs it does not want.
void Put(int* out, int value) {
    if (out) *out = value;
}

void ReadText(const std::string& section, const char* key, const char* def, char* out,
              DWORD size) {
    if (out && size > 0) ReadIniString(section.c_str(), key, def, out, size, kFile);
}

// An ini value ends with its line, so a text like "a" followed by a line break and "IPC_Port=1"
// could be read back as a second key. Null counts as having no break, which fits WriteText storing
// it as an empty text.
bool HasLineBreak(const char* text) {
    return text && strpbrk(text, "\r\n") != nullptr;
}

bool WriteInt(const std::string& section, const char* key, int value) {
    return WriteIniInt(section.c_str(), key, value, kFile) != FALSE;
}

bool WriteText(const std::string& section, const char* key, const char* value) {
    return WriteIniString(section.c_str(), key, value ? value : "", kFile) != FALSE;
}

std::string FontPath(int n) {
    char relative[64];
    // Channel 3 gives "data\vosd_font_3", taken relative to the program's location. An empty
    // result means that no path could be built, and both font functions then do nothing.
    snprintf(relative, sizeof(relative), "data\\vosd_font_%d", n);
    char path[4096];
    if (!GetFileNameFromExePath(relative, path, sizeof(path))) return std::string();
    return path;
}

// Copies the whole font file over the default; a short file replaces only its first bytes.
void ReadFontFile(int n, BYTE* font60) {
    const std::string path = FontPath(n);
    if (path.empty()) return;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return;
    BYTE bytes[kOsdFontBytes];
    // Read into a local buffer so that only the bytes really received reach font60. A file of 20
    // bytes sets the fields from height to weight and leaves the default character set and face;
    // bytes past the 60th are ignored.
    const size_t got = fread(bytes, 1, sizeof(bytes), f);
    fclose(f);
    memcpy(font60, bytes, got);
}

// The new font goes to a temporary file beside the old one, which it then replaces, so a
// reader never sees half a record.
void WriteFontFile(int n, const BYTE* font60) {
    const std::string path = FontPath(n);
    if (path.empty() || !CreateParentDirs(path)) return;
    // The temporary file is in the same directory because rename replaces a file in one step only
    // within one file system. mkstemp needs the six X at the end and overwrites them in place.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return;
    // A short write counts as a failure too, so an incomplete record is not renamed over the old
    // one.
    bool ok = write(fd, font60, kOsdFontBytes) == kOsdFontBytes;
    // Flushed before the rename, so that the new name does not point at data that has not reached
    // the disk. The calls stand left of && so that the descriptor is closed even after an earlier
    // failure.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // On failure the old font file stays as it was and only the temporary one is removed.
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

}  // namespace

// font60 must have room for kOsdFontBytes bytes. Clearing them first also sets the fields that are
// not named below to zero.
void GetDefaultOsdFont(BYTE* font60) {
    memset(font60, 0, kOsdFontBytes);
    const int32_t height = -20;
    const int32_t weight = 700;
    // Copied bytewise because a BYTE buffer need not be aligned for a 4-byte integer.
    memcpy(font60 + kFontHeight, &height, 4);
    memcpy(font60 + kFontWeight, &weight, 4);
    font60[kFontCharSet] = 134;
    const char* face = AnsiLiteral("黑体");
    // Copies 31 bytes at most, so the last byte of the record keeps the zero from the memset and
    // ends the name.
    strncpy(reinterpret_cast<char*>(font60 + kFontFace), face, kFontFaceBytes - 1);
}

void ReadIPCSetting(int n, int* type, char* address, DWORD addressSize, int* port,
                    char* account, DWORD accountSize, char* password, DWORD passwordSize,
                    int* channel, int* stream) {
    const std::string s = Section("video", n);
    Put(type, ReadIniInt(s.c_str(), "IPC_Type", 18, kFile));
    ReadText(s, "IPC_IP", kDefaultIPCAddress, address, addressSize);
    Put(port, ReadIniInt(s.c_str(), "IPC_Port", 80, kFile));
    ReadText(s, "IPC_Account", "", account, accountSize);
    if (password && passwordSize > 0) {
        // The stored text is unprotected whole and only then cut: cutting the protected form
        // would leave text that no longer decrypts.
        std::string clear;
        // A failed read counts as an empty password, so no partial result is passed on.
        if (!IniReadSecret(ResolvePath(kFile), s.c_str(), "IPC_Password", &clear)) clear.clear();
        // One byte is kept for the terminator: with a 20-byte buffer, a password of 25 characters
        // is cut to 19. The test for passwordSize > 0 above keeps the subtraction from wrapping
        // round.
        const size_t len = clear.size() < passwordSize - 1 ? clear.size() : passwordSize - 1;
        memcpy(password, clear.data(), len);
        password[len] = '\0';
        memset(clear.data(), 0, clear.size());
    }
    Put(channel, ReadIniInt(s.c_str(), "IPC_Channel", 0, kFile));
    Put(stream, ReadIniInt(s.c_str(), "IPC_Stream", 0, kFile));
}

bool WriteIPCSetting(int n, int type, const char* address, int port, const char* account,
                     const char* password, int channel, int stream) {
    // All three texts are tested before the first write, because the keys are written one by one
    // and an earlier one could not be taken back.
    if (HasLineBreak(address) || HasLineBreak(account) || HasLineBreak(password)) return false;
    const std::string s = Section("video", n);
    bool ok = WriteInt(s, "IPC_Type", type);
    // The write stands left of && so that it runs even when an earlier one failed: if IPC_IP
    // cannot be written, IPC_Port and the rest are still tried and the result is false. The other
    // writers here work the same way.
    ok = WriteText(s, "IPC_IP", address) && ok;
    ok = WriteInt(s, "IPC_Port", port) && ok;
    ok = WriteText(s, "IPC_Account", account) && ok;
    ok = IniWriteSecret(ResolvePath(kFile), s.c_str(), "IPC_Password",
                        password ? password : "") && ok;
    ok = WriteInt(s, "IPC_Channel", channel) && ok;
    ok = WriteInt(s, "IPC_Stream", stream) && ok;
    return ok;
}

void ReadVideoCaptureSetting(int n, int* captureType, int* deviceIndex, int* colorSpace,
                             int* deinterlace, int* codec, int* width, int* height, int* fps,
                             int* kbps) {
    const std::string s = Section("video", n);
    const char* sec = s.c_str();
    // These defaults repeat the initial values of tag_VIDEO_CAPTURE_SETTING. The record form
    // overwrites each of its fields with what is read here, so a changed default has to be changed
    // in both places.
    Put(captureType, ReadIniInt(sec, "CaptureType", 0, kFile));
    Put(deviceIndex, ReadIniInt(sec, "VideoCaptureDeviceIndex", 0, kFile));
    Put(colorSpace, ReadIniInt(sec, "VideoCaptureColorSpace", 4, kFile));
    Put(deinterlace, ReadIniInt(sec, "VideoCaptureDeinterlace", 0, kFile));
    Put(codec, ReadIniInt(sec, "VideoCaptureCodec", 6, kFile));
    Put(width, ReadIniInt(sec, "VideoCaptureWidth", 352, kFile));
    Put(height, ReadIniInt(sec, "VideoCaptureHeight", 288, kFile));
    Put(fps, ReadIniInt(sec, "VideoCaptureFPS", 25, kFile));
    Put(kbps, ReadIniInt(sec, "VideoCaptureKBPS", 384, kFile));
}

bool WriteVideoCaptureSetting(int n, int captureType, int deviceIndex, int colorSpace,
                              int deinterlace, int codec, int width, int height, int fps,
                              int kbps) {
    const std::string s = Section("video", n);
    bool ok = WriteInt(s, "CaptureType", captureType);
    ok = WriteInt(s, "VideoCaptureDeviceIndex", deviceIndex) && ok;
    ok = WriteInt(s, "VideoCaptureColorSpace", colorSpace) && ok;
    ok = WriteInt(s, "VideoCaptureDeinterlace", deinterlace) && ok;
    ok = WriteInt(s, "VideoCaptureCodec", codec) && ok;
    ok = WriteInt(s, "VideoCaptureWidth", width) && ok;
    ok = WriteInt(s, "VideoCaptureHeight", height) && ok;
    ok = WriteInt(s, "VideoCaptureFPS", fps) && ok;
    ok = WriteInt(s, "VideoCaptureKBPS", kbps) && ok;
    return ok;
}

void ReadVideoOSDSetting(int n, int* enable, char* text, DWORD textSize, int* x, int* y,
                         COLORREF* color, BYTE* font60) {
    if (font60) {
        // The default goes in first, because ReadFontFile leaves the bytes it cannot supply
        // untouched.
        GetDefaultOsdFont(font60);
        ReadFontFile(n, font60);
    }
    const std::string s = Section("video", n);
    Put(enable, ReadIniInt(s.c_str(), "OSD_Enable", 0, kFile));
    ReadText(s, "OSD_Text", "", text, textSize);
    Put(x, ReadIniInt(s.c_str(), "OSD_X", 5, kFile));
    Put(y, ReadIniInt(s.c_str(), "OSD_Y", 5, kFile));
    // The colour is kept as a plain int: WriteVideoOSDSetting passes 0x00FFFFFF as 16777215, and
    // the cast here turns it back.
    if (color) *color = static_cast<COLORREF>(ReadIniInt(s.c_str(), "OSD_Color", 0, kFile));
}

bool WriteVideoOSDSetting(int n, int enable, const char* text, int x, int y, COLORREF color,
                          const BYTE* font60) {
    // Tested before the font is written, so a refused text leaves the font file alone too.
    // WriteFontFile returns nothing, so the result speaks for the keys only.
    if (HasLineBreak(text)) return false;
    if (font60) WriteFontFile(n, font60);
    const std::string s = Section("video", n);
    bool ok = WriteInt(s, "OSD_Enable", enable);
    ok = WriteText(s, "OSD_Text", text) && ok;
    ok = WriteInt(s, "OSD_X", x) && ok;
    ok = WriteInt(s, "OSD_Y", y) && ok;
    ok = WriteInt(s, "OSD_Color", static_cast<int>(color)) && ok;
    return ok;
}

void ReadPTZSetting(int n, int* protocol, int* port, int* address, int* baud) {
    // The PTZ keys share the channel's [video_N] section with the capture, camera and on-screen
    // text keys, so key names must stay distinct across these groups.
    const std::string s = Section("video", n);
    Put(protocol, ReadIniInt(s.c_str(), "ptz_type", 2, kFile));
    Put(port, ReadIniInt(s.c_str(), "ptz_com", 0, kFile));
    Put(address, ReadIniInt(s.c_str(), "ptz_address", 1, kFile));
    Put(baud, ReadIniInt(s.c_str(), "ptz_bspeed", 9600, kFile));
}

bool WritePTZSetting(int n, int protocol, int port, int address, int baud) {
    const std::string s = Section("video", n);
    bool ok = WriteInt(s, "ptz_type", protocol);
    ok = WriteInt(s, "ptz_com", port) && ok;
    ok = WriteInt(s, "ptz_address", address) && ok;
    ok = WriteInt(s, "ptz_bspeed", baud) && ok;
    return ok;
}

void ReadAudioCaptureSetting(int n, int* device, int* volume, int* codec, int* aec,
                             int* aecDelay, int* vad, int* ns, int* agc) {
    const std::string s = Section("audio", n);
    const char* sec = s.c_str();
    Put(device, ReadIniInt(sec, "WaveInIndex", 0, kFile));
    // Reader and writer have to spell each key alike, "WaveInVolumn" included. If only one side
    // changed, the stored value would no longer be found and the default of 50 would come back.
    Put(volume, ReadIniInt(sec, "WaveInVolumn", 50, kFile));
    Put(codec, ReadIniInt(sec, "AudioCodec", 21, kFile));
    Put(aec, ReadIniInt(sec, "AEC", 1, kFile));
    Put(aecDelay, ReadIniInt(sec, "AEC_Delay_MS", 150, kFile));
    Put(vad, ReadIniInt(sec, "VAD", 1, kFile));
    Put(ns, ReadIniInt(sec, "NS", 1, kFile));
    Put(agc, ReadIniInt(sec, "AGC", 1, kFile));
}

bool WriteAudioCaptureSetting(int n, int device, int volume, int codec, int aec, int aecDelay,
                              int vad, int ns, int agc) {
    const std::string s = Section("audio", n);
    bool ok = WriteInt(s, "WaveInIndex", device);
    ok = WriteInt(s, "WaveInVolumn", volume) && ok;
    ok = WriteInt(s, "AudioCodec", codec) && ok;
    ok = WriteInt(s, "AEC", aec) && ok;
    ok = WriteInt(s, "AEC_Delay_MS", aecDelay) && ok;
    ok = WriteInt(s, "VAD", vad) && ok;
    ok = WriteInt(s, "NS", ns) && ok;
    ok = WriteInt(s, "AGC", agc) && ok;
    // The switches are set even when a write failed, and they take no channel number, so the last
    // call decides whichever n it was for. Any nonzero value switches on; device, volume, codec
    // and delay are only stored here.
    Mevik_SetAudioAEC(aec != 0);
    Mevik_SetAudioNS(ns != 0);
    Mevik_SetAudioVAD(vad != 0);
    Mevik_SetAudioAGC(agc != 0);
    return ok;
}

void ReadAudioPlaySetting(int* device, int* volume) {
    // Playback has one fixed section and no channel number, so there is a single device and volume
    // for the whole terminal.
    Put(device, ReadIniInt("WaveOut", "WaveOutIndex", 0, kFile));
    Put(volume, ReadIniInt("WaveOut", "WaveOutVolumn", 50, kFile));
}

bool WriteAudioPlaySetting(int device, int volume) {
    bool ok = WriteInt("WaveOut", "WaveOutIndex", device);
    ok = WriteInt("WaveOut", "WaveOutVolumn", volume) && ok;
    return ok;
}

bool WriteVideoChannelNumber(int n) { return WriteInt("Generic", "VideoChannelNumber", n); }

int ReadReceiveVideoData() { return ReadIniInt("AVManager", "ReceiveVideoData", 1, kFile); }

bool WriteReceiveVideoData(int on) { return WriteInt("AVManager", "ReceiveVideoData", on); }

// The section is fixed to the name that Section gives for video channel 7, so the key sits beside
// that channel's capture settings.
int ReadAllowRemoteControl() { return ReadIniInt("video_7", "AllowRemoteControl", 0, kFile); }

bool WriteAllowRemoteControl(int on) { return WriteInt("video_7", "AllowRemoteControl", on); }

tag_VIDEO_CAPTURE_SETTING ReadVideoCaptureSetting(int n) {
    tag_VIDEO_CAPTURE_SETTING v;
    // All nine arguments are int pointers, so two swapped ones would still compile. Their order
    // has to follow the parameter list exactly.
    ReadVideoCaptureSetting(n, &v.nCaptureType, &v.nDeviceIndex, &v.nColorSpace,
                            &v.nDeinterlace, &v.nCodec, &v.nWidth, &v.nHeight, &v.nFPS,
                            &v.nKBPS);
    return v;
}

tag_IPC_SETTING ReadIPCSetting(int n) {
    tag_IPC_SETTING v;
    // sizeof gives the full capacity, 256, 32 and 20 bytes, only because these members are arrays;
    // with pointer members it would give the size of a pointer.
    ReadIPCSetting(n, &v.nType, v.szAddress, sizeof(v.szAddress), &v.nPort, v.szAccount,
                   sizeof(v.szAccount), v.szPassword, sizeof(v.szPassword), &v.nChannel,
                   &v.nStream);
    return v;
}

tag_VIDEO_OSD_SETTING ReadVideoOSDSetting(int n) {
    tag_VIDEO_OSD_SETTING v;
    // v.font is an array and thus not null, so the record form loads the font on each call, file
    // access included.
    ReadVideoOSDSetting(n, &v.nEnable, v.szText, sizeof(v.szText), &v.nX, &v.nY, &v.crColor,
                        v.font);
    return v;
}

tag_PTZ_SETTING ReadPTZSetting(int n) {
    tag_PTZ_SETTING v;
    ReadPTZSetting(n, &v.nProtocol, &v.nPort, &v.nAddress, &v.nBaud);
    return v;
}

tag_AUDIO_CAPTURE_SETTING ReadAudioCaptureSetting(int n) {
    tag_AUDIO_CAPTURE_SETTING v;
    ReadAudioCaptureSetting(n, &v.nDevice, &v.nVolume, &v.nCodec, &v.nAEC, &v.nAECDelay,
                            &v.nVAD, &v.nNS, &v.nAGC);
    return v;
}

tag_AUDIO_PLAY_SETTING ReadAudioPlaySetting() {
    tag_AUDIO_PLAY_SETTING v;
    // The two arguments select the pointer form; without them the function would call itself.
    ReadAudioPlaySetting(&v.nDevice, &v.nVolume);
    return v;
}

/*
 * Reads one channel's video, camera or audio settings from the ini file into plain structs. The
 * structs' initial values double as the defaults: each integer field is passed as the fallback for
 * its own key. Nothing is kept between calls, and numbers are not checked against a range here, so
 * that is left to the callers. Camera settings carry a password, which the caller clears with
 * WipeToolCameraSetting after use.
 */
#include "libs/tunora/ToolSettings.h"

#include <cstring>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"

namespace {

std::string File() { return ResolvePath("data\\nuvro.ini"); }

// Kind "video" and channel 3 give "video_3".
std::string Section(const char* kind, int channel) {
    return std::string(kind) + "_" + std::to_string(channel);
}

void Wipe(std::string* s) {
    // clear() alone resets the length and can leave the characters in the buffer, so they are
    // zeroed first.
    if (!s->empty()) memset(s->data(), 0, s->size());
    s->clear();
}

}  // namespace

tag_TOOL_VIDEO_SETTING ReadToolVideoSetting(int channel) {
    const std::string f = File();
    const std::string s = Section("video", channel);
    // Points into s, which therefore has to live until the last read.
    const char* sec = s.c_str();
    tag_TOOL_VIDEO_SETTING v;
    // Without a stored CaptureType the field keeps its initial 0, a local device.
    v.nCaptureType = IniReadInt(f, sec, "CaptureType", v.nCaptureType);
    v.nDevice = IniReadInt(f, sec, "VideoCaptureDeviceIndex", v.nDevice);
    v.nColorSpace = IniReadInt(f, sec, "VideoCaptureColorSpace", v.nColorSpace);
    v.nDeinterlace = IniReadInt(f, sec, "VideoCaptureDeinterlace", v.nDeinterlace);
    v.nCodec = IniReadInt(f, sec, "VideoCaptureCodec", v.nCodec);
    v.nWidth = IniReadInt(f, sec, "VideoCaptureWidth", v.nWidth);
    v.nHeight = IniReadInt(f, sec, "VideoCaptureHeight", v.nHeight);
    v.nFps = IniReadInt(f, sec, "VideoCaptureFPS", v.nFps);
    v.nKbps = IniReadInt(f, sec, "VideoCaptureKBPS", v.nKbps);
    return v;
}

// The port is cut to 16 bits: a stored -15536 comes out as 50000.
tag_TOOL_CAMERA_SETTING ReadToolCameraSetting(int channel) {
    const std::string f = File();
    const std::string s = Section("video", channel);
    const char* sec = s.c_str();
    tag_TOOL_CAMERA_SETTING c;
    c.nType = IniReadInt(f, sec, "IPC_Type", c.nType);
    c.strAddress = IniReadString(f, sec, "IPC_IP", "192.168.1.64");
    // The stored port is two bytes, read unsigned.
    c.nPort = IniReadInt(f, sec, "IPC_Port", c.nPort) & 0xFFFF;
    c.strAccount = IniReadString(f, sec, "IPC_Account", "");
    // After a failed read the password is left empty, with nothing partial in it.
    if (!IniReadSecret(f, sec, "IPC_Password", &c.strPassword)) Wipe(&c.strPassword);
    c.nChannel = IniReadInt(f, sec, "IPC_Channel", c.nChannel);
    c.nStream = IniReadInt(f, sec, "IPC_Stream", c.nStream);
    return c;
}

// Clears the password and the account; the address and the numbers stay.
void WipeToolCameraSetting(tag_TOOL_CAMERA_SETTING* setting) {
    Wipe(&setting->strPassword);
    Wipe(&setting->strAccount);
}

tag_TOOL_AUDIO_SETTING ReadToolAudioSetting(int channel) {
    const std::string f = File();
    const std::string s = Section("audio", channel);
    tag_TOOL_AUDIO_SETTING a;
    // A missing key means device 0; "no input" has to be stored as a negative number, which
    // CToolAudioMeter::Start refuses.
    a.nDevice = IniReadInt(f, s.c_str(), "WaveInIndex", a.nDevice);
    a.nCodec = IniReadInt(f, s.c_str(), "AudioCodec", a.nCodec);
    return a;
}

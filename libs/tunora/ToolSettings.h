#pragma once
// The channel settings the tool reads from "data\nuvro.ini" of the home it runs in, with the
// program's own defaults ([video_N] and [audio_N], as the capture settings keep them).
//
// Any thread.

#include <string>

struct tag_TOOL_VIDEO_SETTING {
    int nCaptureType = 0;  // 0 device, 1 and 3 network camera, 2 screen
    int nDevice = 0;
    int nColorSpace = 4;
    int nDeinterlace = 0;
    int nCodec = 6;
    int nWidth = 352;
    int nHeight = 288;
    int nFps = 25;
    int nKbps = 384;
};

struct tag_TOOL_CAMERA_SETTING {
    int nType = 18;
    std::string strAddress;
    int nPort = 80;
    std::string strAccount;
    std::string strPassword;  // clear text while in memory only; wiped after use
    int nChannel = 0;
    int nStream = 0;
};

struct tag_TOOL_AUDIO_SETTING {
    int nDevice = 0;  // -1: no input
    int nCodec = 21;
};

tag_TOOL_VIDEO_SETTING ReadToolVideoSetting(int channel);
tag_TOOL_CAMERA_SETTING ReadToolCameraSetting(int channel);
void WipeToolCameraSetting(tag_TOOL_CAMERA_SETTING* setting);
tag_TOOL_AUDIO_SETTING ReadToolAudioSetting(int channel);

#pragma once
// The window messages of the program in one place. Messages that lower layers post are
// defined there and only gathered here; the numbers 1025 and 1026 (WM_USER+1, +2) mean
// different messages to the main window, to video cells and to the video-info window.

#include "cms/CMSTypes.h"                  // WM_CMS_DATA, WM_CMS_STATE
#include "cms/CMeetingRecords.h"           // WM_MEETING_DATA, WM_MEETING_STATE
#include "libs/mevik/audio/IAudioCapture.h"  // kAudioCaptureLevelMessage
#include "libs/uxora/CVideoDropTarget.h"   // WM_VIDEO_DROP (WM_USER+1 to a video cell)
#include "platform/Messages.h"

// To a video cell: wParam 1 a command in lParam (VIDEO_WINDOW_COMMAND_CODE), 4 Enter on the
// focused screen, 5 leave the full-screen join.
constexpr UINT WM_VIDEO_WINDOW_COMMAND = WM_USER + 2;
// Posted by channels to their notify window: lParam = audio level 0..32768.
constexpr UINT WM_AUDIO_LEVEL = WM_USER + 8888;
constexpr UINT WM_AUDIO_LEVEL2 = WM_USER + 8889;
// Posted by the relay-station session when its link changes state.
constexpr UINT WM_RELAY_STATION_STATE = WM_USER + 8890;

static_assert(WM_VIDEO_DROP == WM_USER + 1);
static_assert(WM_AUDIO_LEVEL == 9912 && WM_AUDIO_LEVEL == kAudioCaptureLevelMessage);
static_assert(WM_AUDIO_LEVEL2 == 9913 && WM_RELAY_STATION_STATE == 9914);

#pragma once
// The settings tool's one argument, as the settings pages build it: "mode;page;preview;ch;"
// with mode 0 (camera preview) or 1 (microphone test), the page's and the preview's X11
// window ids and the channel index, each followed by ';'.

#include <cstdint>
#include <string>

struct tag_TOOL_ARGUMENT {
    int nMode = 0;
    uint32_t dwPage = 0;
    uint32_t dwPreview = 0;
    int nChannel = 0;
};

constexpr int kToolModeVideo = 0;
constexpr int kToolModeAudio = 1;
// The capture channels a page can name ([video_N] and [audio_N] sections).
constexpr int kToolMaxChannel = 99;

// False for anything but four decimal fields each ended by ';' (no sign, no blanks), a mode
// other than 0 or 1, a window id past 32 bits or a channel outside 0..kToolMaxChannel.
bool ParseToolArgument(const std::string& text, tag_TOOL_ARGUMENT* out);

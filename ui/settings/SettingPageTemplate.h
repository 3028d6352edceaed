#pragma once
// The frame every settings page template shares: a child window of the page size. The video
// page's size also sizes the settings window (its width + 120, its height + 50, at least 450).

#include "platform/window/DialogTemplate.h"

constexpr int SETTING_PAGE_WIDTH = 560;
constexpr int SETTING_PAGE_HEIGHT = 400;

inline void SettingPageFrame(DialogTemplate& t) {
    t.width = SETTING_PAGE_WIDTH;
    t.height = SETTING_PAGE_HEIGHT;
    t.style = WS_CHILD;
}

#pragma once
// What a video cell receives when a drag of the share buffer ends on it (CVideoDropTarget.h):
// WM_VIDEO_DROP, posted with the drop point in client coordinates in lParam, and the size of
// the share buffer it then reads. Apart from the drop target so that message tables need no
// Qt.

#include <cstddef>

#include "platform/Messages.h"

constexpr UINT WM_VIDEO_DROP = WM_USER + 1;
constexpr size_t SHARE_BUFFER_SIZE = 100;

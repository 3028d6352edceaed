#pragma once
// The title that the channel control panel and the stream information log give themselves
// for their cell: a language text formatted with the content's name and number (a device
// channel's label and its sub number, the own user's name or a user's name and the camera,
// each + 1); a meeting channel's name, or a gateway's "name(channelN)", as the whole title;
// "window_no_video" for anything else. The lookups are split from the formatting so that
// the formatting is tested with plain names.
//
// UI thread only (the lookups read the session's tables).

#include <string>

#include "platform/Win32Types.h"

class CCMSSessionMgr;
class VideoLayoutWindow;

// What a title is built from: the kind, the name found (may be empty) and the number the
// text shows (already + 1 where the text counts from 1).
struct tag_CELL_TITLE_SOURCE {
    int kind = 0;
    std::string name;
    int number = 0;
};

// The source of a cell (null: no cell); the names come from the session (may be null).
tag_CELL_TITLE_SOURCE CellTitleSource(const VideoLayoutWindow* cell, CCMSSessionMgr* session);
// The title from a source with the language key of the dialog ("video_window_control",
// "video_window_info"), at most 255 bytes.
std::string BuildCellDialogTitle(const char* key, const tag_CELL_TITLE_SOURCE& source);

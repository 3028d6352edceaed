#pragma once
// The icons of every tree: the index of an item's icon (which also says what kind of item it
// is) and the one image list that all trees and the recent-call list share, cut from bitmap
// 151 ("skin\res\bitmap151.bmp", 23 icons of 16 x 16, white as the transparent colour).
//
// UI thread only.

class CImageList;

enum TREE_IMAGE : int {
    TI_FOLDER = 0,            // user group, department (area), meeting group
    TI_USER_ONLINE = 1,       // online user whose record's type byte is non-zero
    TI_USER_ONLINE2 = 2,      // online user whose record's type byte is 0
    TI_USER_OFFLINE = 3,      // offline user; meeting member not joined
    TI_USER4 = 4,
    TI_USER5 = 5,
    TI_DEVICE = 6,            // device of any other type
    TI_DEVICE_RECORDER = 7,   // device of type 9
    TI_DEVICE_PANEL = 8,      // device of type 6
    TI_RADIO_TERMINAL = 9,
    TI_TELEPHONE = 10,
    TI_SPEED_DOME = 11,       // camera type 3
    TI_DOME = 12,             // camera type 4
    TI_CAMERA = 13,           // camera and single-channel device
    TI_ENDPOINT = 14,         // endpoint, meeting camera
    TI_SCREEN = 15,           // own screen
    TI_MIC = 16,
    TI_SPEAKER = 17,
    TI_MIC_MUTED = 18,
    TI_SPEAKER_MUTED = 19,
    TI_SERVER = 20,
    TI_RELAY_STATION = 21,
    TI_TALK_GROUP = 22,
    TI_COUNT = 23,
};

// Borrowed by every tree; owned by the main window, which builds it once (BuildTreeImageList)
// and frees it at its end (FreeTreeImageList). Null until then.
extern CImageList* g_TreeImageList;

// Builds g_TreeImageList from the bitmap when it is not built yet; false when the bitmap is
// missing or too small (the list then holds no icons and trees draw none).
bool BuildTreeImageList();
void FreeTreeImageList();

#pragma once
// The display list: one entry per screen of the Qt application, in Qt's order (the primary
// screen first), each with its rectangle on the virtual desktop.

#include "platform/Win32Types.h"

// UI thread, after the Qt application exists. Reads the screens; a later call reads them
// again. False when there is no application.
bool InitMyDDraw();
// Any thread. The number of displays InitMyDDraw found (0 before it).
int GetDDrawCount();
// Any thread. The rectangle of display `index`; false (rect untouched) outside the list.
bool GetDDrawRect(int index, RECT* rect);

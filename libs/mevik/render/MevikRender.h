#pragma once
// Start-up of the media library's render side: video surfaces for every window and the
// capture device pages. UI thread, after the Qt application exists; InitMyDDraw
// (MevikDisplay.h) is called separately, where the program enumerates its displays.

void InitMevikRender();

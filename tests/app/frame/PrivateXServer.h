#pragma once
// An X server of the test's own: started before the Qt application (at static
// initialisation), so the frame's pixels are grabbed where no other test's window can
// cover them. DISPLAY and the xcb platform are set for the Qt application that follows.

namespace frametest {

// True when the server runs (its display is in DISPLAY).
bool PrivateXServerRunning();

}  // namespace frametest

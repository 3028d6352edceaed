#pragma once
// Gives every window of the window layer a video surface on demand: the first time a player
// or preview looks a window handle up, a CVideoSurfaceView is attached over that window's
// widget (at once on the UI thread; from another thread the attach is posted to the UI
// thread and the picture after it is the first shown). The view goes away with the window.

// UI thread, after the Qt application exists. Idempotent.
void InstallVideoSurfaceProvider();
// UI thread. Removes the provider (views already attached stay).
void RemoveVideoSurfaceProvider();

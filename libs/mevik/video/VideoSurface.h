#pragma once
// Where pictures meet windows. Video code below the window layer never touches a widget: a
// player or a capture preview looks the window's video surface up by its handle each time it
// has a picture, hands the picture over and goes on. The render library registers a surface
// for each window that shows video and removes it when the window goes away, so a destroyed
// window is never drawn into, and a handle that has no surface simply shows nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Win32Types.h"

// One converted picture: 32-bit pixels in memory order B, G, R, X, rows top-down, already
// scaled to the size of `rcTarget`, the place in the window's client area it belongs to.
// A picture that fills the surface (`bFill`) was scaled to the surface's size when it was
// made; should the surface have been resized since, it is stretched over the whole surface.
struct CVideoPicture {
    int nWidth = 0;
    int nHeight = 0;
    int nStride = 0;  // bytes per row
    RECT rcTarget{0, 0, 0, 0};
    bool bFill = false;
    std::vector<uint8_t> pixels;
};

class IVideoSurface {
public:
    virtual ~IVideoSurface() = default;
    // Any thread; returns at once and never waits for the UI thread. The picture replaces any
    // picture still waiting to be painted (the older one counts as dropped); the surface
    // paints the newest one on the UI thread.
    virtual void PresentPicture(std::shared_ptr<const CVideoPicture> picture) = 0;
    // Any thread. The surface's size in pixels as last laid out; false when not known.
    virtual bool GetSize(int* width, int* height) const {
        (void)width;
        (void)height;
        return false;
    }
};

// Fallback lookup for windows that have not registered a surface themselves (the window
// layer attaches one to any window on demand).
class IVideoSurfaceProvider {
public:
    virtual ~IVideoSurfaceProvider() = default;
    // Any thread. The surface of a live window, or null.
    virtual std::shared_ptr<IVideoSurface> FindVideoSurface(HWND hWnd) = 0;
};

// Any thread. Registers the surface of a window, replacing an earlier one of that handle.
void RegisterVideoSurface(HWND hWnd, std::shared_ptr<IVideoSurface> surface);
// Any thread. After it returns, FindVideoSurface no longer answers this surface for the
// handle (a caller that already holds it keeps a valid object; see the surface's contract).
// With `only` set, the registration is removed only while it is that surface.
void UnregisterVideoSurface(HWND hWnd, const IVideoSurface* only = nullptr);
// Any thread. Installs the fallback provider; null removes it.
void SetVideoSurfaceProvider(std::shared_ptr<IVideoSurfaceProvider> provider);
// Any thread. The registered surface of the handle, else the provider's answer, else null.
// Handle 0 and handles that are no longer windows (IsWindow) have no surface.
std::shared_ptr<IVideoSurface> FindVideoSurface(HWND hWnd);

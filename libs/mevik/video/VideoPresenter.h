#pragma once
// Hands pictures to the video surface of a window: converts each picture to the surface's
// pixels at the size of the target rectangle and presents it to whatever surface the window
// handle has right now (none: the picture is only kept by its owner). Used by the players
// and by the capture preview.

#include <memory>
#include <mutex>

#include "libs/mevik/video/VideoScaler.h"
#include "libs/mevik/video/VideoSurface.h"

struct AVFrame;

class CVideoPresenter {
public:
    // Any thread.
    void SetWindow(HWND hWnd);
    HWND GetWindow() const;
    // Any thread. The place of the picture in the window's client area (left, top, right,
    // bottom); an empty rectangle shows the picture at its own size at 0, 0.
    void SetRect(const RECT& rc);
    RECT GetRect() const;

    // The owner's picture thread (one caller at a time). Converts and presents; true when a
    // surface took the picture. Never waits for the UI thread.
    bool Present(const AVFrame* frame);

private:
    mutable std::mutex m_mutex;
    HWND m_hWnd = 0;
    RECT m_rcTarget{0, 0, 0, 0};

    CVideoScaler m_scaler;  // used by the presenting thread only
};

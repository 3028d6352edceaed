#include "libs/mevik/video/VideoPresenter.h"

void CVideoPresenter::SetWindow(HWND hWnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hWnd = hWnd;
}

HWND CVideoPresenter::GetWindow() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hWnd;
}

void CVideoPresenter::SetRect(const RECT& rc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rcTarget = rc;
}

RECT CVideoPresenter::GetRect() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rcTarget;
}

bool CVideoPresenter::Present(const AVFrame* frame) {
    HWND hWnd;
    RECT rc;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hWnd = m_hWnd;
        rc = m_rcTarget;
    }
    if (hWnd == 0 || frame == nullptr) return false;
    // Looked up per picture by handle: a window destroyed in the meantime has no surface.
    std::shared_ptr<IVideoSurface> surface = FindVideoSurface(hWnd);
    if (!surface) return false;
    // An empty rectangle fills the surface: the picture is scaled here, on the frame's
    // thread, to the size the surface has now.
    bool fill = false;
    if (rc.right - rc.left <= 0 || rc.bottom - rc.top <= 0) {
        int w = 0;
        int h = 0;
        if (surface->GetSize(&w, &h) && w > 0 && h > 0) {
            rc = RECT{0, 0, w, h};
            fill = true;
        }
    }
    std::shared_ptr<CVideoPicture> picture = m_scaler.ToSurfacePicture(frame, rc);
    if (!picture) return false;
    picture->bFill = fill;
    surface->PresentPicture(std::move(picture));
    return true;
}

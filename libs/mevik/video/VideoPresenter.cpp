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
    std::shared_ptr<CVideoPicture> picture = m_scaler.ToSurfacePicture(frame, rc);
    if (!picture) return false;
    surface->PresentPicture(std::move(picture));
    return true;
}

#pragma once
// The players behind IVideoPlayer.h.

#include <mutex>

#include "libs/mevik/video/IVideoPlayer.h"
#include "libs/mevik/video/VideoDecodeQueue.h"
#include "libs/mevik/video/VideoDecoder.h"
#include "libs/mevik/video/VideoPresenter.h"

struct AVFrame;

class CVideoPlayer : public IVideoPlayer {
public:
    explicit CVideoPlayer(int kind);

    bool Open(HWND hWnd, int width, int height, int reserved, int format) override;
    int GetWidth() override;
    int GetHeight() override;
    void SetWindow(HWND hWnd) override;
    void SetRect(int left, int top, int right, int bottom) override;
    bool DrawFrame(const void* data, int length, int codec, int key, DWORD time) override;
    bool QueueFrame(const void* data, int length, int codec, int key, DWORD time,
                    int* dropped) override;
    bool DrawPicture(const void* yuv, int bytes, int format) override;
    bool SaveSnapshot(const char* path) override;
    void Release() override;

protected:
    ~CVideoPlayer() override;

private:
    // The newest picture, or null. Needs m_csPicture.
    const AVFrame* CurrentPicture() const;
    void ShowCurrent();

    const int m_nKind;
    CVideoPresenter m_presenter;  // locks itself

    // Guards the decoder, the raw picture and the picture sizes, and serialises presenting
    // (the presenter's scaler has one user at a time).
    mutable std::mutex m_csPicture;
    bool m_bOpen = false;
    int m_nOpenWidth = 0;
    int m_nOpenHeight = 0;
    int m_nFormat = 1;
    CVideoDecoder m_decoder;      // decoding player
    AVFrame* m_pRaw = nullptr;    // picture player; owned
    bool m_bHaveRaw = false;
    CVideoScaler m_snapshotScaler;
    // Last: its thread decodes into the members above and stops before they go.
    CVideoDecodeQueue m_queue;
};

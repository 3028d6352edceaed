#pragma once
// The capture behind IVideoCapture.h: a source, the picture filter, the encoder and the
// preview, driven by one ZRThread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/runtime/ZRThread.h"
#include "libs/mevik/video/CaptureFilter.h"
#include "libs/mevik/video/CaptureSource.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/VideoEncoder.h"
#include "libs/mevik/video/VideoPresenter.h"
#include "platform/PlatformEvent.h"

class CX11RemoteInput;

// Time limits of a capture. The defaults are the system's; tests pass shorter ones.
struct tag_VIDEO_CAPTURE_TIMING {
    DWORD dwReopenMs = 1000;    // pause before a lost source is opened again
    // Network cameras only:
    DWORD dwSocketMs = 5000;    // one socket read or write (RTSP: its own option; HTTP: rw_timeout)
    DWORD dwOpenMs = 10000;     // connecting, logging in, describing and probing, in all
    DWORD dwPictureMs = 10000;  // while streaming, the longest time without a decoded picture
};

class CVideoCapture : public IVideoCapture, private ZRThread {
public:
    explicit CVideoCapture(int kind);

    bool OpenNetworkCamera(HWND hWnd, int type, const char* address, int port,
                           const char* account, const char* password, int channel, int stream,
                           IVideoCaptureEvent* event) override;
    bool Open(HWND hWnd, int device, const tag_VIDEO_CAPTURE_FORMAT* format,
              IVideoCaptureEvent* event) override;
    void SetWindow(HWND hWnd) override;
    void SetReceiversPresent(bool present) override;
    void RequestKeyFrame() override;
    int GetHeight() override;
    int GetWidth() override;
    bool RemoteInput(int type, const void* data, int length) override;
    void SetRect(int left, int top, int right, int bottom) override;
    bool Start(int reserved) override;
    void ShowAdjustPage() override;
    void ShowInputPage() override;
    void SetFlip() override;
    bool GetFlip() override;
    void SetOSDFont(const void* logFont60) override;
    void SetOSDColor(COLORREF color) override;
    void SetOSDText(const char* text) override;
    void SetOSDPosition(int x, int y) override;
    bool SaveSnapshot(const char* path) override;
    void Release() override;

    // How long the thread waits before it opens a lost source again (the default).
    static constexpr DWORD kReopenWaitMs = 1000;

    // Owner thread, before Start.
    void SetTiming(const tag_VIDEO_CAPTURE_TIMING& timing) { m_timing = timing; }

protected:
    ~CVideoCapture() override;

private:
    void Run() override;
    bool OpenSource();
    void ReportLost(const char* how);
    void HandlePicture(AVFrame* captured);
    void PresentLast();

    const int m_nKind;
    std::atomic<bool> m_bStop{false};
    PlatformEvent m_evStop{true, false};

    // Set by Open / OpenNetworkCamera before Start; read-only afterwards.
    IVideoCaptureEvent* m_pEvent = nullptr;  // borrowed; outlives the capture
    bool m_bOpened = false;
    tag_VIDEO_CAPTURE_TIMING m_timing;
    std::string m_strScheme;               // network cameras: "rtsp", "http" or "https"
    tag_CAPTURE_SOURCE_SPEC m_spec;        // source without format options
    tag_CAPTURE_SOURCE_SPEC m_specFormat;  // with size, rate and pixel format requested
    std::string m_strDevicePath;           // V4L2 node, for the device pages
    int m_nCodec = 6;
    int m_nTestWidth = 0;  // test source: its picture size; 0 for other sources
    int m_nTestHeight = 0;

    // Guards the settings below, which any thread may change between pictures.
    std::mutex m_csSettings;
    tag_CAPTURE_FILTER_SETTINGS m_filter;
    int m_nFps = 25;
    int m_nKbps = 384;
    bool m_bReopenSource = false;

    std::atomic<bool> m_bKeyRequest{false};
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};

    CVideoPresenter m_presenter;
    // Serialises presenting (the capture thread and SetWindow / SetRect) and guards the
    // last picture.
    std::mutex m_csPicture;
    AVFrame* m_pLast = nullptr;  // owned; the last filtered picture
    CVideoScaler m_snapshotScaler;

    // Capture thread only.
    std::unique_ptr<CCaptureSource> m_pSource;
    CCaptureFilter m_filterGraph;
    CVideoEncoder m_encoder;
    CVideoScaler m_i420Scaler;
    AVFrame* m_pCaptured = nullptr;  // owned
    AVFrame* m_pFiltered = nullptr;  // owned
    std::vector<uint8_t> m_i420;
    std::vector<uint8_t> m_encoded;
    bool m_bSourceLost = false;

    std::unique_ptr<CX11RemoteInput> m_pRemoteInput;  // screen capture only
};

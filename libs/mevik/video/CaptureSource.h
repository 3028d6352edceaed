#pragma once
// One capture input through libavformat / libavdevice (a V4L2 node, the X11 screen, the
// lavfi test source or a network camera URL) and the decoder of its video stream. Reads
// return decoded pictures in the input's own size and pixel format. Used by the capture
// thread only; a stop flag set from another thread interrupts every blocking call.

#include <atomic>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

struct tag_CAPTURE_SOURCE_SPEC {
    std::string strFormat;  // "v4l2", "x11grab", "lavfi"; empty: probe (network cameras)
    std::string strUrl;     // device path, display, filter graph or URL (may hold secrets)
    std::string strLogName; // what log lines may show
    std::vector<std::pair<std::string, std::string>> options;
};

class CCaptureSource {
public:
    explicit CCaptureSource(const std::atomic<bool>* stop);
    ~CCaptureSource();
    CCaptureSource(const CCaptureSource&) = delete;
    CCaptureSource& operator=(const CCaptureSource&) = delete;

    // Opens the input and the decoder of its first video stream. False on failure (the
    // reason is logged with the source's log name, never its URL, unless `quiet`).
    bool Open(const tag_CAPTURE_SOURCE_SPEC& spec, bool quiet = false);
    void Close();
    bool IsOpen() const { return m_pFormat != nullptr; }

    // Reads until a picture is decoded into `frame` (which is unreferenced first): 1 a
    // picture, 0 stopped, -1 end of input or a read error (Close and reopen to go on).
    int ReadPicture(AVFrame* frame);

private:
    static int InterruptCallback(void* opaque);

    const std::atomic<bool>* m_pStop;    // borrowed from the owner; outlives this object
    AVFormatContext* m_pFormat = nullptr;  // owned
    AVCodecContext* m_pCodec = nullptr;    // owned
    AVPacket* m_pPacket = nullptr;         // owned
    int m_nStream = -1;
};

// Registers the libavdevice input devices and quiets FFmpeg's informational log, once.
// Any thread.
void EnsureAvDevicesRegistered();

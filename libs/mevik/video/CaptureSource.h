#pragma once
// One capture input through libavformat / libavdevice (a V4L2 node, the X11 screen, the
// lavfi test source or a network camera URL) and the decoder of its video stream. Reads
// return decoded pictures in the input's own size and pixel format. Used by the capture
// thread only; a stop flag set from another thread interrupts every blocking call.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libs/mevik/video/FfmpegLog.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

struct tag_CAPTURE_SOURCE_SPEC {
    std::string strFormat;  // "v4l2", "x11grab", "lavfi"; empty: probe (network cameras)
    std::string strUrl;     // device path, display, filter graph or URL (may hold secrets)
    std::string strLogName; // what log lines may show
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> secrets;  // never to appear in FFmpeg's lines (network cameras)
    // Wall-clock limits (0: none): opening and probing, and the time without a decoded
    // picture while reading. They hold even where the socket stays busy without pictures.
    uint32_t dwOpenMs = 0;
    uint32_t dwPictureMs = 0;
};

class CCaptureSource {
public:
    explicit CCaptureSource(const std::atomic<bool>* stop);
    ~CCaptureSource();
    CCaptureSource(const CCaptureSource&) = delete;
    CCaptureSource& operator=(const CCaptureSource&) = delete;

    // Opens the input and the decoder of its first video stream. False on failure (the
    // reason, readable, is logged with the source's log name, never its URL, unless `quiet`;
    // Failure() has it either way).
    bool Open(const tag_CAPTURE_SOURCE_SPEC& spec, bool quiet = false);
    void Close();
    bool IsOpen() const { return m_pFormat != nullptr; }

    // Reads until a picture is decoded into `frame` (which is unreferenced first): 1 a
    // picture, 0 stopped, -1 end of input, a read error or no picture within the limit
    // (Failure() says which; Close and reopen to go on).
    int ReadPicture(AVFrame* frame);

    // Why the last Open or ReadPicture failed, for a log line (no credentials).
    const std::string& Failure() const { return m_strFailure; }

    // The FFmpeg lines of this source's calls; the owner starts a new episode when the
    // source has run (see FfmpegLog.h).
    CFfmpegLogEpisode& Log() { return m_log; }

private:
    static int InterruptCallback(void* opaque);
    void SetDeadline(uint32_t ms);
    void Fail(const char* timedOut, uint32_t limitMs, int averror);

    const std::atomic<bool>* m_pStop;    // borrowed from the owner; outlives this object
    CFfmpegLogEpisode m_log;
    int64_t m_llDeadlineUs = 0;  // monotonic; 0: none. Capture thread only, as the callback
    bool m_bTimedOut = false;
    uint32_t m_dwPictureMs = 0;
    std::string m_strFailure;
    AVFormatContext* m_pFormat = nullptr;  // owned
    AVCodecContext* m_pCodec = nullptr;    // owned
    AVPacket* m_pPacket = nullptr;         // owned
    int m_nStream = -1;
};

// Quiets FFmpeg's informational log, loads the capture libraries (FfmpegCaptureApi.h) and
// registers their input devices, once; whether they are there. Any thread.
bool EnsureAvDevicesRegistered();

#pragma once
// Small helpers shared by the video tests: a recording video surface, a BMP reader written
// from the file layout (not from the writer), region averages of YUV 4:2:0 pictures and of
// surface pictures.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/VideoSurface.h"

// Records what a player presents; thread-safe.
class RecordingSurface : public IVideoSurface {
public:
    void PresentPicture(std::shared_ptr<const CVideoPicture> picture) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = std::move(picture);
        ++m_count;
    }
    std::shared_ptr<const CVideoPicture> Last() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    int Count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const CVideoPicture> m_last;
    int m_count = 0;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Mean colour of a rectangle of a surface picture (B, G, R, X pixels).
Rgb MeanOfPicture(const CVideoPicture& p, int x, int y, int w, int h);

struct Yuv {
    double y = 0, u = 0, v = 0;
};
// Mean of a rectangle of a packed I420 picture (Y, U, V planes) of width x height.
Yuv MeanOfI420(const uint8_t* data, int width, int height, int x, int y, int w, int h);

// The seven upper bars of SMPTE colour bars as a source sends them.
enum class BarLevels {
    k75,             // 75 % bars, BT.601 studio range (FFmpeg's test source)
    k100,            // 100 % bars, studio range
    k100ReadAsFull,  // 100 % studio-range bars written into a full-range JPEG: read as
                     // full range, they come out compressed towards grey
};
// Checks the bars in an I420 picture of w x h, within `tolerance` of each component's mean.
void ExpectBars(const uint8_t* i420, int w, int h, double tolerance, const char* what,
                BarLevels levels = BarLevels::k75);

struct BmpImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    uint32_t compression = 0;
    std::vector<uint8_t> bgr;  // top-down, width * 3 per row
};
// Reads a file written as BITMAPFILEHEADER + BITMAPINFOHEADER + bottom-up rows. False when
// the layout is not that of an uncompressed 24-bit file.
[[nodiscard]] bool ReadBmp24(const std::string& path, BmpImage* out);
Rgb MeanOfBmp(const BmpImage& img, int x, int y, int w, int h);

// A fresh folder under NUVRO_TEST_TMP (or /tmp) for this test.
std::string MakeTestDir(const char* name);

struct EncodedFrame {
    std::vector<uint8_t> data;
    bool key = false;
    int width = 0, height = 0, codec = -1;
};

// Records what a capture delivers: the last raw picture, every encoded frame, the counts.
class CaptureRecorder : public IVideoCaptureEvent {
public:
    void OnVideoCaptured(const void* picture, int length, int width, int height, int format,
                         DWORD timestamp) override;
    void OnVideoEncoded(const void* data, int length, int key, int width, int height,
                        int codec, DWORD timestamp) override;
    void OnVideoCaptureNotify(int code, int value) override;

    // Wait up to `seconds` until `more` raw pictures (or encoded frames) arrived after the
    // ones seen so far; false on time-out.
    [[nodiscard]] bool WaitPictures(int more, int seconds = 15);
    [[nodiscard]] bool WaitEncoded(int more, int seconds = 15);
    // Waits for `more` pictures and returns the last (empty on time-out, with a failure).
    std::vector<uint8_t> NextPicture(int more);

    std::vector<uint8_t> LastPicture(int* width = nullptr, int* height = nullptr,
                                     int* format = nullptr);
    std::vector<EncodedFrame> Encoded();
    int PictureCount();
    std::vector<int> NotifyCodes();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<uint8_t> m_raw;
    int m_nWidth = 0, m_nHeight = 0, m_nFormat = 0, m_nPictures = 0;
    std::vector<EncodedFrame> m_encoded;
    std::vector<int> m_notify;
};

// Encoded frames (with the size prefix) of a width x height picture whose left half is red
// and right half blue; the first is a key frame.
std::vector<std::vector<uint8_t>> EncodeRedBlueFrames(int codec, int count, int width = 176,
                                                      int height = 144);
// One JPEG picture (full-range YUV 4:2:0), left half red, right half blue.
std::vector<uint8_t> EncodeRedBlueJpeg(int width, int height);

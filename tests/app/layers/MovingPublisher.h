/*
 * Start brings up the manager, then the local source, then a thread that draws, encodes and sends
 * pictures until Stop. The source's callbacks never touch the encoder: they raise m_keyWanted, and
 * the thread takes it up at its next picture. That flag and m_stop are atomic because other
 * threads may set them while Run reads them.
 */
#pragma once
// A relay manager of its own serving one local source that a thread feeds with encoded
// pictures of a moving bar (a white bar sweeping over a dark 176 x 144 H.264 stream, 25 a
// second), so a device channel pointed at it shows changing pixels. For the monitoring
// layer's tests and its benchmark.

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "libs/mevik/video/VideoEncoder.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/relay/VideoMCUManager.h"
#include "platform/Tick.h"

namespace monitortest {

class MovingPublisher : public IVideoLocalSourceEvent {
public:
    virtual ~MovingPublisher() { Stop(); }
    // A false return can leave the manager or the source in place; Stop, also run by the
    // destructor, clears up what exists. m_stop is not reset, so an object serves one Start.
    [[nodiscard]] bool Start(uint32_t streamId) {
        m_manager = std::make_unique<VideoMCUManager>();
        if (!m_manager->Start(0, 0, 0, 1)) return false;
        m_port = m_manager->GetListenPort();
        if (m_port == 0 || !m_manager->CreateLocalSource(streamId, &m_local)) return false;
        if (!m_local->Open(streamId, nullptr, this)) return false;
        m_streamId = streamId;
        // Last, because Run uses m_local without a check.
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    // The join comes first because Run sends through m_local until it ends. A second call finds
    // nothing left to do.
    void Stop() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_local) {
            m_local->Close();
            m_manager->DestroyLocalSource(m_streamId);
            m_local = nullptr;
        }
        if (m_manager) {
            // Stop deletes the manager.
            m_manager.release()->Stop();
        }
    }
    uint16_t GetPort() const { return m_port; }

    void OnLocalSourceEvent(void*, uint32_t, uint32_t, uint16_t, uint32_t, uint32_t) override {}
    void OnReceiversChanged(void*, bool) override { m_keyWanted.store(true); }
    void OnKeyFrameRequest(void*) override { m_keyWanted.store(true); }
    void OnTransparentData(void*, uint8_t, const uint8_t*, uint32_t) override {}

private:
    void Run() {
        constexpr int kW = 176, kH = 144;
        CVideoEncoder encoder;
        if (!encoder.Open(6, kW, kH, 25, 256)) return;
        AVFrame* f = av_frame_alloc();
        f->format = 0;  // AV_PIX_FMT_YUV420P
        f->width = kW;
        f->height = kH;
        av_frame_get_buffer(f, 0);
        std::vector<uint8_t> out;
        for (int n = 0; !m_stop.load(); ++n) {
            // 8 pixels a picture, so a sweep takes 22: n = 21 gives 168, with only 8 columns of
            // the bar in view, and n = 22 gives 0 again.
            const int bar = (n * 8) % kW;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    f->data[0][y * f->linesize[0] + x] = (x >= bar && x < bar + 24) ? 235 : 16;
            // Both chroma planes are half size each way; 128 is neutral, which leaves the picture
            // grey.
            for (int y = 0; y < kH / 2; ++y) {
                memset(f->data[1] + y * f->linesize[1], 128, kW / 2);
                memset(f->data[2] + y * f->linesize[2], 128, kW / 2);
            }
            bool key = false;
            // The exchange stands first so that it runs at every picture. After n % 25 == 0 it
            // would be skipped on those pictures, and a pending request would force a second key
            // frame.
            const bool force = m_keyWanted.exchange(false) || n % 25 == 0;
            if (encoder.Encode(f, force, &out, &key)) {
                m_local->SendFrame(out.data(), static_cast<uint32_t>(out.size()), 106, key ? 1 : 0, 25,
                                   GetTickCount());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        av_frame_free(&f);
    }

    std::unique_ptr<VideoMCUManager> m_manager;
    IVideoLocalSource* m_local = nullptr;  // owned by the manager
    uint32_t m_streamId = 0;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_keyWanted{true};
    std::thread m_thread;
};

}  // namespace monitortest

#pragma once
// The monitoring layer's fixture: the main window logged in at the fake management server,
// a small directory put in place on the UI thread, and a relay of its own that publishes a
// moving picture (a white bar sweeping over a dark H.264 stream) under one stream id, so a
// device channel opened through the server's answer shows changing pixels.

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

#include <QImage>

#include "app/layers/MainWindowFixture.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "libs/mevik/render/MevikRender.h"
#include "libs/mevik/video/VideoEncoder.h"
#include "media/channels/CAVChannelManager.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/relay/VideoMCUManager.h"
#include "platform/Tick.h"

namespace monitortest {

using namespace mainwindowtest;

constexpr uint32_t kOwnTerminal = 7001;
constexpr DWORD kDevice = 500;
constexpr DWORD kChannel = 5001;
constexpr DWORD kChannelNo = 3;
constexpr uint32_t kStreamId = 0x777;

// The main window with the device-tree repaints it asks for recorded.
class MonitorDlg : public TestMainDlg {
public:
    std::vector<DWORD> treeUpdates;
    void UpdateDeviceTreeStatus(DWORD id) override {
        treeUpdates.push_back(id);
        TestMainDlg::UpdateDeviceTreeStatus(id);
    }
};

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 304-byte open-channel answer, written at its offsets: answer id 0, device 4, channel
// number 8, channel id 12, stream id 16, device addresses 20-35, device port 36, the first
// relay block at 40 (id 40, four 30-byte address texts from 44, port 164), the second at
// 168, then reserved bytes, the direct-only byte at 301 and two reserved bytes.
inline std::vector<uint8_t> ChannelAnswer(uint32_t answerId, uint32_t deviceId, uint32_t channelNo,
                                          uint32_t channelId, uint32_t streamId, uint16_t relayPort) {
    std::vector<uint8_t> p(304, 0);
    Put32(p, 0, answerId);
    Put32(p, 4, deviceId);
    Put32(p, 8, channelNo);
    Put32(p, 12, channelId);
    Put32(p, 16, streamId);
    Put32(p, 40, 1);
    memcpy(&p[44], "127.0.0.1", 9);
    Put32(p, 164, relayPort);
    return p;
}

// A relay manager of its own serving one local source that a thread feeds with encoded
// pictures of a moving bar, 25 a second.
class MovingPublisher : public IVideoLocalSourceEvent {
public:
    virtual ~MovingPublisher() { Stop(); }
    [[nodiscard]] bool Start(uint32_t streamId) {
        m_manager = std::make_unique<VideoMCUManager>();
        if (!m_manager->Start(0, 0, 0, 1)) return false;
        m_port = m_manager->GetListenPort();
        if (m_port == 0 || !m_manager->CreateLocalSource(streamId, &m_local)) return false;
        if (!m_local->Open(streamId, nullptr, this)) return false;
        m_streamId = streamId;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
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
            const int bar = (n * 8) % kW;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    f->data[0][y * f->linesize[0] + x] = (x >= bar && x < bar + 24) ? 235 : 16;
            for (int y = 0; y < kH / 2; ++y) {
                memset(f->data[1] + y * f->linesize[1], 128, kW / 2);
                memset(f->data[2] + y * f->linesize[2], 128, kW / 2);
            }
            bool key = false;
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

class MonitorTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        InitMevikRender();
        m_previousFactory = SetAVManagerFactory(&CreateDefaultAVManager);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        SetAVManagerFactory(m_previousFactory);
    }
    AVManagerFactory m_previousFactory = nullptr;
    MonitorDlg* Dlg() { return static_cast<MonitorDlg*>(m_dlg.get()); }
    void OpenMonitor() {
        WriteForm(true);
        m_dlg = std::make_unique<MonitorDlg>();
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
        // The directory, as its lists would have filled it.
        m_dlg->AddDevice(0, kDevice, 1, 0, 1, 0, 0.0, 0.0, 0, 0, "cam-box", 1);
        m_dlg->AddChannel(kChannel, kDevice, kChannelNo, 2, 0, 0, 0.0, 0.0, 0, 0, "front");
    }
    // The frames of one command the terminal sent so far.
    std::vector<PeerFrame> FramesOf(uint32_t cmd) {
        std::vector<PeerFrame> out;
        for (const PeerFrame& f : m_server.GetFrames(0)) {
            if (f.cmd == cmd) out.push_back(f);
        }
        return out;
    }
    // Waits (pumping) for the n-th frame of cmd.
    [[nodiscard]] bool WaitFrames(uint32_t cmd, size_t n) {
        return PumpUntil([&] { return FramesOf(cmd).size() >= n; }, kWaitMs);
    }
    tag_CMS_CHANNEL_INFO* Record(DWORD id) { return m_dlg->FindChannel(id); }
};

inline QImage Grab(VideoLayoutWindow* cell) {
    return cell->GetSurface()->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace monitortest

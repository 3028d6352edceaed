#pragma once
// The monitoring layer's fixture: the main window logged in at the fake management server
// and a small directory put in place on the UI thread; MovingPublisher.h is the relay that
// a device channel opened through the server's answer plays.

#include <cstring>
#include <memory>

#include <QImage>

#include "app/layers/MainWindowFixture.h"
#include "app/layers/MovingPublisher.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "libs/mevik/render/MevikRender.h"
#include "media/channels/CAVChannelManager.h"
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

// The video page's preview button with the real stand-in tool on an X server of the test's
// own: what the tool is started with, the bit rate it reports in the page's title, its
// picture in the preview area, and that a second press, the page's end or a start (for a
// left-over copy) each leave no tool behind; a stranger on the tool's socket is not heard.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <memory>

#include "app/NuvroMessages.h"
#include "libs/mevik/video/VideoDevices.h"
#include "libs/uxora/Language.h"
#include "platform/IniFile.h"
#include "ui/settings/CDialogSettingVideo.h"
#include "ui/settings/PageToolFixture.h"

namespace {

using pagetooltest::Gone;
using pagetooltest::ProcWords;

class VideoPageTool : public pagetooltest::PageToolTest {
protected:
    void SetUp() override {
        PageToolTest::SetUp();
        if (HasFatalFailure()) return;
        // The synthetic source is the last device; the tool reads the rate the page saves.
        WriteFile("videocap.conf", "USB IPC\n");
        const std::string ini = DataFile("nuvro.ini");
        ASSERT_TRUE(IniWriteInt(ini, "video_0", "VideoCaptureDeviceIndex", GetVideoCaptureDeviceCount() - 1));
        ASSERT_TRUE(IniWriteInt(ini, "video_0", "VideoCaptureKBPS", 512));
        m_page = std::make_unique<CDialogSettingVideo>(&m_owner);
        ASSERT_TRUE(m_page->CreatePage());
        m_page->ShowPage();
        ASSERT_TRUE(PumpUntil([&] { return Preview()->isVisible(); }, 5000));
        PumpFor(100);
    }
    void TearDown() override {
        if (m_page) m_page->DestroyWindow();
        m_page.reset();
        PageToolTest::TearDown();
    }
    QWidget* Preview() { return m_page->GetDlgItem(IDC_VIDEO_PREVIEW)->GetWidget(); }
    QImage GrabPreview() {
        QWidget* w = Preview();
        return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    std::string Title() { return m_page->GetDlgItemText(IDC_VIDEO_TITLE); }
    std::string TitleWithRate(int kbps) {
        return std::string(GetLanguageString("NUVRO", "setting_video_capture_title")) + "(" +
               std::to_string(kbps) + "kbps)";
    }
    // Presses 107 and waits for the tool's report of its rate.
    pid_t StartTool() {
        Click(m_page->GetDlgItem(IDC_VIDEO_TOOL));
        pid_t pid = 0;
        EXPECT_TRUE(PumpUntil([&] { return (pid = TheTool()) != 0; }, 5000));
        EXPECT_TRUE(PumpUntil([&] { return Title() == TitleWithRate(512); }, 20000)) << Title();
        return pid;
    }

    std::unique_ptr<CDialogSettingVideo> m_page;
};

TEST_F(VideoPageTool, PreviewButtonRunsTheToolInThePreviewAndASecondPressEndsIt) {
    const QImage before = GrabPreview();
    Click(m_page->GetDlgItem(IDC_VIDEO_TOOL));
    ASSERT_TRUE(m_page->IsToolRunning());
    pid_t pid = 0;
    ASSERT_TRUE(PumpUntil([&] { return (pid = TheTool()) != 0; }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return ProcWords(pid, "cmdline").size() == 2; }, 5000));
    const std::string argument = "0;" + std::to_string(CSettingToolChannel::NativeWindowId(m_page.get())) + ";" +
                                 std::to_string(CSettingToolChannel::NativeWindowId(m_page->GetDlgItem(IDC_VIDEO_PREVIEW))) +
                                 ";0;";
    EXPECT_EQ(ProcWords(pid, "cmdline"), (std::vector<std::string>{CSettingToolChannel::GetToolPath(), argument}));

    // The tool reports the rate the page saved before starting it.
    ASSERT_TRUE(PumpUntil([&] { return Title() == TitleWithRate(512); }, 20000)) << Title();
    EXPECT_EQ(IniReadString(DataFile("nuvro.ini"), "video_0", "VideoCaptureKBPS", ""), "512");
    EXPECT_NE(m_page->m_hToolWnd, 0u) << "the tool's report of its window";

    // The synthetic source's bars replace the black area.
    QImage shot;
    ASSERT_TRUE(PumpUntil([&] {
        shot = GrabPreview();
        int lit = 0;
        for (int y = 0; y < shot.height(); y += 8) {
            for (int x = 0; x < shot.width(); x += 8) lit += qGray(shot.pixel(x, y)) > 60 ? 1 : 0;
        }
        return shot != before && lit > (shot.width() / 8) * (shot.height() / 8) / 3;
    }, 15000));

    // A second press ends the tool and gives the page its own title back.
    Click(m_page->GetDlgItem(IDC_VIDEO_TOOL));
    EXPECT_FALSE(m_page->IsToolRunning());
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(m_page->m_hToolWnd, 0u);
    EXPECT_EQ(Title(), GetLanguageString("NUVRO", "setting_video_capture_title"));
    EXPECT_EQ(m_page->GetDlgItemText(IDC_VIDEO_TOOL), GetLanguageString("NUVRO", "setting_video_start"));
}

TEST_F(VideoPageTool, RecordsFromAnotherProcessOnTheToolsSocketAreIgnored) {
    const pid_t pid = StartTool();
    ASSERT_NE(pid, 0);
    const HWND toolWindow = m_page->m_hToolWnd;
    ASSERT_NE(toolWindow, 0u);
    std::string socketPath;
    for (const std::string& v : ProcWords(pid, "environ")) {
        const std::string name = "NUVRO_SETTING_TOOL_SOCKET=";
        if (v.compare(0, name.size(), name) == 0) socketPath = v.substr(name.size());
    }
    ASSERT_FALSE(socketPath.empty());

    // Same user, same socket, but not the child: neither a rate nor a window is taken.
    ASSERT_TRUE(pagetooltest::SendForeignRecord(socketPath, WM_SETTING_TOOL_NOTIFY, 1, 64));
    ASSERT_TRUE(pagetooltest::SendForeignRecord(socketPath, WM_SETTING_TOOL_NOTIFY, 0, 4242));
    EXPECT_EQ(Title(), TitleWithRate(512));
    EXPECT_EQ(m_page->m_hToolWnd, toolWindow);
    EXPECT_TRUE(m_page->IsToolRunning());
    EXPECT_EQ(TheTool(), pid);
}

TEST_F(VideoPageTool, StartEndsALeftOverToolAndThePagesEndEndsItsOwn) {
    const pid_t pid = StartBesideALeftOverTool([&] { return StartTool(); });
    ASSERT_NE(pid, 0);
    m_page->DestroyWindow();
    ExpectNoToolLeft(pid);
    m_page.reset();
}

}  // namespace

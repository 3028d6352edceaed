// The audio page's microphone test with the real stand-in tool on the WAV-file back end, on
// an X server of the test's own: what the tool is started with, its level on the input
// slider's meter while the slider keeps the volume (which the save at the stop stores), and
// that a second press, the page's end or a start (for a left-over copy) leave no tool behind.

#include <memory>

#include "platform/IniFile.h"
#include "ui/settings/CDialogSettingAudio.h"
#include "ui/settings/PageToolFixture.h"

namespace {

using pagetooltest::Gone;
using pagetooltest::ProcWords;

class AudioPageTool : public pagetooltest::PageToolTest {
protected:
    void SetUp() override {
        PageToolTest::SetUp();
        if (HasFatalFailure()) return;
        const std::string ini = DataFile("nuvro.ini");
        ASSERT_TRUE(IniWriteInt(ini, "audio_0", "WaveInIndex", 0));
        ASSERT_TRUE(IniWriteInt(ini, "audio_0", "WaveInVolumn", 73));
        m_page = std::make_unique<CDialogSettingAudio>(&m_owner);
        ASSERT_TRUE(m_page->CreatePage());
        m_page->ShowPage();
        ASSERT_TRUE(PumpUntil([&] { return m_page->GetWidget()->isVisible(); }, 5000));
    }
    void TearDown() override {
        if (m_page) m_page->DestroyWindow();
        m_page.reset();
        PageToolTest::TearDown();
    }
    std::string StoredVolume() { return IniReadString(DataFile("nuvro.ini"), "audio_0", "WaveInVolumn", ""); }
    // Presses 10003 and waits for the tool the page started.
    pid_t StartTool() {
        Click(m_page->GetDlgItem(IDC_AUDIO_TEST));
        pid_t pid = 0;
        EXPECT_TRUE(PumpUntil([&] { return (pid = TheTool()) != 0; }, 5000));
        return pid;
    }

    std::unique_ptr<CDialogSettingAudio> m_page;
};

TEST_F(AudioPageTool, TestButtonShowsTheLevelOnTheMeterAndKeepsTheVolume) {
    CMacSliderCtrl& slider = m_page->InputSlider();
    ASSERT_EQ(slider.GetPos(), 73);
    ASSERT_EQ(slider.GetVolumn(), 0);
    const pid_t pid = StartTool();
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(m_page->IsTestRunning());
    ASSERT_TRUE(PumpUntil([&] { return ProcWords(pid, "cmdline").size() == 2; }, 5000));
    const std::string self = std::to_string(CSettingToolChannel::NativeWindowId(m_page.get()));
    EXPECT_EQ(ProcWords(pid, "cmdline"),
              (std::vector<std::string>{CSettingToolChannel::GetToolPath(), "1;" + self + ";" + self + ";0;"}));

    // The tone's level reaches the meter; the position stays the volume all along.
    int positionSeen = slider.GetPos();
    ASSERT_TRUE(PumpUntil([&] {
        if (slider.GetPos() != 73) positionSeen = slider.GetPos();
        return slider.GetVolumn() > 0;
    }, 15000));
    PumpFor(500);  // several more levels
    EXPECT_EQ(positionSeen, 73);
    EXPECT_EQ(slider.GetPos(), 73);
    EXPECT_GT(slider.GetVolumn(), 0);
    EXPECT_NE(m_page->m_hToolWnd, 0u);

    // A second press saves, then ends the tool: the volume is stored, not a level.
    Click(m_page->GetDlgItem(IDC_AUDIO_TEST));
    EXPECT_FALSE(m_page->IsTestRunning());
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(m_page->m_hToolWnd, 0u);
    EXPECT_EQ(StoredVolume(), "73");
    EXPECT_EQ(m_page->GetDlgItemText(IDC_AUDIO_TEST), GetLanguageString("NUVRO", "setting_audio_start"));
}

TEST_F(AudioPageTool, StartEndsALeftOverToolAndThePagesEndEndsItsOwn) {
    const pid_t pid = StartBesideALeftOverTool([&] { return StartTool(); });
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_page->InputSlider().GetVolumn() > 0; }, 15000)) << "the tool runs";
    m_page->DestroyWindow();
    ExpectNoToolLeft(pid);
    m_page.reset();
    EXPECT_EQ(StoredVolume(), "73");
}

}  // namespace

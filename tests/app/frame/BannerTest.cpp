// The broadcast banner and the frame's message schedule on the offscreen platform, with the
// display set of the run (one, two or four displays), injected ticks and a virtual clock.
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

#include "app/frame/FrameTestHost.h"
#include "app/frame/core/BroadcastFixture.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogBroadcastMessage.h"

namespace frametest {
namespace {

// The right edge the banner must reach with this run's displays.
int ExpectedBannerWidth() {
    const char* n = getenv("NUVRO_TEST_DISPLAYS");
    const int displays = n != nullptr ? atoi(n) : 1;
    // one and three: display 0 (1920); two and four: display 1 ends at 1920 + 1280.
    return (displays == 2 || displays == 4) ? 3200 : 1920;
}

TEST(BannerTest, CoversItsDisplayAndRunsOnePixelPerTickThenWraps) {
    InitMyDDraw();
    CDialogBroadcastMessage banner;
    ASSERT_TRUE(banner.ShowMessage("ab", nullptr));
    banner.KillTimer(BROADCAST_MESSAGE_TIMER);  // ticks come from the test
    RECT rc;
    banner.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right - rc.left, ExpectedBannerWidth());
    EXPECT_EQ(rc.bottom - rc.top, BROADCAST_MESSAGE_HEIGHT);

    const int width = ExpectedBannerWidth();
    const int text = banner.GetTextWidth();
    ASSERT_GT(text, 0);
    // The first paint puts the text at the right edge, each tick 1 px further left.
    EXPECT_EQ(banner.GetDrawX(), width);
    for (int i = 1; i <= 5; ++i) {
        banner.Step();
        EXPECT_EQ(banner.GetDrawX(), width - i);
    }
    // Once its right end has left the left edge it starts again at the right edge.
    int steps = 5;
    int last = banner.GetDrawX();
    while (banner.GetDrawX() <= last && steps < width + text + 10) {
        last = banner.GetDrawX();
        banner.Step();
        ++steps;
    }
    EXPECT_EQ(last, -text);
    EXPECT_EQ(banner.GetDrawX(), width);
    EXPECT_EQ(steps, width + text + 1);
    banner.DestroyWindow();
}

TEST(BannerTest, PaintsRedTextOnTheColourKey) {
    InitMyDDraw();
    CDialogBroadcastMessage banner;
    ASSERT_TRUE(banner.ShowMessage("WWWW", nullptr));
    banner.KillTimer(BROADCAST_MESSAGE_TIMER);
    for (int i = 0; i < 300; ++i) {
        banner.Step();
    }
    const int x = banner.GetDrawX();
    QWidget* w = banner.GetWidget();
    w->clearMask();  // the grab reads the picture, not the shape
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0, key = 0, other = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int px = 0; px < img.width(); ++px) {
            const QRgb p = img.pixel(px, y);
            const bool inText = px >= x && px < x + banner.GetTextWidth();
            if (p == qRgb(255, 0, 255)) {
                ++key;
            } else if (inText && qRed(p) > 150 && qGreen(p) < 60) {
                ++red;
            } else if (!inText) {
                ++other;
            }
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(key, 0);
    EXPECT_EQ(other, 0) << "only the key colour outside the text";
    banner.DestroyWindow();
}

// ---- the schedule ----

using broadcastfixture::kRecord;

// One enabled message: start and end (0 unset) and its text.
std::vector<uint8_t> OneMessage(int64_t start, int64_t end, const char* text = "notice") {
    return broadcastfixture::Table(1, {broadcastfixture::Rec{text, 1, start, end}});
}

class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMyDDraw();
        m_frame = std::make_unique<TestFrame>();
        ASSERT_TRUE(m_frame->Create(kFrameTemplate, nullptr));
        m_frame->KillTimer(MAIN_TIMER_STATUS);
    }
    void TearDown() override {
        m_frame->DestroyWindow();
        m_frame.reset();
    }
    void Load(const std::vector<uint8_t>& p) {
        m_frame->SetBroadcastMessages(p.data(), static_cast<int32_t>(p.size()));
    }
    // Seconds of virtual time pass; the 1-s tick or the 10-ms tick comes.
    void Second() { m_frame->SendMessage(WM_TIMER, MAIN_TIMER_STATUS, 0); }
    void Tick() { m_frame->SendMessage(WM_TIMER, MAIN_TIMER_BANNER, 0); }
    bool Shown() const { return m_frame->GetCurrentMessage() != nullptr && m_frame->GetBanner() != nullptr; }

    std::unique_ptr<TestFrame> m_frame;
};

TEST_F(ScheduleTest, MessageEndingInTwoSecondsIsShownAtTheNextTickAndGoneOneTickAfterItsEnd) {
    const int64_t t0 = m_frame->now;
    Load(OneMessage(0, t0 + 2));
    EXPECT_FALSE(Shown()) << "nothing before the 1-s tick";
    Second();
    ASSERT_TRUE(Shown());
    EXPECT_STREQ(m_frame->GetBanner()->GetText(), "notice");
    m_frame->now = t0 + 2;
    Tick();
    EXPECT_TRUE(Shown()) << "still inside its end second";
    m_frame->now = t0 + 3;
    Tick();
    EXPECT_EQ(m_frame->GetCurrentMessage(), nullptr);
    EXPECT_EQ(m_frame->GetBanner(), nullptr);
    Second();
    EXPECT_EQ(m_frame->GetCurrentMessage(), nullptr) << "an expired message is not due again";
}

TEST_F(ScheduleTest, MessageStartingInFiveSecondsWaitsForItsStart) {
    const int64_t t0 = m_frame->now;
    Load(OneMessage(t0 + 5, 0));
    for (int s = 0; s < 5; ++s) {
        m_frame->now = t0 + s;
        Second();
        EXPECT_FALSE(Shown()) << s;
    }
    m_frame->now = t0 + 5;
    Second();
    EXPECT_TRUE(Shown());
}

TEST_F(ScheduleTest, MessageWithoutTimesStaysUntilANewTableWhichClosesTheBannerAtTheNextTick) {
    Load(OneMessage(0, 0));
    Second();
    ASSERT_TRUE(Shown());
    for (int i = 0; i < 10; ++i) {
        m_frame->now += 100000;
        Tick();
        Second();
    }
    EXPECT_TRUE(Shown());
    // A table of 100 is refused and clears the current message; the banner goes at the
    // next 10-ms tick.
    std::vector<uint8_t> hundred(4 + kRecord * 100, 0);
    hundred[0] = 100;
    Load(hundred);
    EXPECT_EQ(m_frame->GetCurrentMessage(), nullptr);
    EXPECT_EQ(m_frame->GetMessageCount(), 0);
    EXPECT_NE(m_frame->GetBanner(), nullptr);
    Tick();
    EXPECT_EQ(m_frame->GetBanner(), nullptr);

    // A new table likewise.
    Load(OneMessage(0, 0, "first"));
    Second();
    ASSERT_TRUE(Shown());
    Load(OneMessage(0, 0, "second"));
    EXPECT_EQ(m_frame->GetCurrentMessage(), nullptr);
    Tick();
    EXPECT_EQ(m_frame->GetBanner(), nullptr);
    Second();
    ASSERT_TRUE(Shown());
    EXPECT_STREQ(m_frame->GetBanner()->GetText(), "second");
}

TEST_F(ScheduleTest, DueMessageWithEmptyTextIsCurrentWithoutABannerAndHoldsBackTheNext) {
    std::vector<uint8_t> two(4 + 2 * kRecord, 0);
    two[0] = 2;
    two[4 + 275] = 1;  // empty text, no times
    memcpy(&two[4 + kRecord + 20], "later", 5);
    two[4 + kRecord + 275] = 1;
    Load(two);
    Second();
    EXPECT_NE(m_frame->GetCurrentMessage(), nullptr);
    EXPECT_EQ(m_frame->GetBanner(), nullptr);
    Tick();
    Second();
    EXPECT_EQ(m_frame->GetBanner(), nullptr);
}

TEST_F(ScheduleTest, TeardownDestroysTheBannerAndFreesTheTable) {
    Load(OneMessage(0, 0));
    Second();
    ASSERT_TRUE(Shown());
    m_frame->DestroyWindow();
    EXPECT_EQ(m_frame->GetBanner(), nullptr);
    EXPECT_EQ(m_frame->GetMessageCount(), 0);
    EXPECT_EQ(m_frame->GetCurrentMessage(), nullptr);
}

}  // namespace
}  // namespace frametest

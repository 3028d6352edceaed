// The device tree and the video wall end to end with real X input (XTest under Xvfb): after
// the login at the fake management server, a double click on a channel of the device tree
// and a drag of another one onto a cell each ask the server, whose answers point at a relay
// of moving pictures, and the pictures play in a cell; selecting an open channel's item in
// the tree selects its cell.

#include "app/layers/MonitorFixture.h"

#include <QWidget>
#include <QWindow>

#include "app/wall/PointerScript.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/TreeFixture.h"

using namespace monitortest;
using namespace pointertest;

namespace {

constexpr DWORD kFront = 5001, kRear = 5002;
constexpr uint32_t kFrontStream = 0x701, kRearStream = 0x702;

class WallTreeInputTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        m_server.AddFrameAfterLogin("op", 80046, 0, NamedList({{1, 0, "North"}}));
        m_server.AddFrameAfterLogin("op", 80047, 0, DeviceList({{kDevice, 1, 1, "cam-box"}}));
        m_server.AddFrameAfterLogin("op", 80048, 0,
                                    ChannelList({{kFront, kDevice, 2, 0, "front"}, {kRear, kDevice, 2, 0, "rear"}}));
        WriteForm(true);
        m_dlg = std::make_unique<MonitorDlg>();
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
        ASSERT_TRUE(PumpUntil([&] { return Pane() && Nodes().FindChannelItem(kFront) && Nodes().FindChannelItem(kRear); },
                              kWaitMs))
            << "the directory never reached the device tree";
        Pane()->SelectTab(1);  // the device tree's tab
        ASSERT_TRUE(PumpUntil(
            [&] {
                QWidget* w = m_dlg->GetWidget();
                return w && w->windowHandle() && w->windowHandle()->isExposed() && Nodes().IsWindowVisible();
            },
            kWaitMs))
            << "the main window or its device tree was never shown";
        PumpFor(100);
    }
    CDialogMainTree* Pane() { return m_dlg->GetMainTreeDialog(); }
    CNodeTreeCtrl& Nodes() { return Pane()->m_NodeTree; }
    // The centre of a channel's row in the tree, on the screen.
    POINT ItemCentre(DWORD channel) {
        HTREEITEM item = Nodes().FindChannelItem(channel);
        Nodes().EnsureVisible(item);
        PumpFor(50);
        RECT r{};
        EXPECT_TRUE(Nodes().GetItemRect(item, &r, TRUE));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        Nodes().ClientToScreen(&p);
        return p;
    }
    // Answers the n-th open request, for `channel`, with the address of `relay`.
    void Answer(size_t n, DWORD channel, uint32_t stream, const MovingPublisher& relay) {
        ASSERT_TRUE(WaitFrames(80014, n)) << "no open request for " << channel;
        // {u8 stream, u32 channel id, u8 flag}
        ASSERT_EQ(FramesOf(80014)[n - 1].payload,
                  (std::vector<uint8_t>{0, static_cast<uint8_t>(channel & 0xFF), static_cast<uint8_t>(channel >> 8), 0,
                                        0, 1}));
        m_server.SendFrame(0, 80015, 0, ChannelAnswer(0xA0 + n, kDevice, 2, channel, stream, relay.GetPort()));
    }
    // The pictures of the cell change twice: from the waiting text to video, then as the bar
    // moves.
    bool Plays(VideoLayoutWindow* cell) {
        QImage last = Grab(cell);
        int changes = 0;
        return PumpUntil(
            [&] {
                const QImage now = Grab(cell);
                if (now != last) {
                    ++changes;
                    last = now;
                }
                return changes >= 2;
            },
            kWaitMs);
    }

    InputWatch watch;
};

TEST_F(WallTreeInputTest, DoubleClickAndDragPutTheCameraIntoACellAndTheTreeSelectsIt) {
    MovingPublisher front, rear;
    ASSERT_TRUE(front.Start(kFrontStream));
    ASSERT_TRUE(rear.Start(kRearStream));

    // A double click on the channel opens it in a free cell of the focused screen.
    DoubleClickAt(watch, ItemCentre(kFront));
    Answer(1, kFront, kFrontStream, front);
    VideoLayoutWindow* frontCell = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (frontCell = m_dlg->FindVideoWindow(VWK_DEVICE, kFront, 0)) != nullptr; },
                          kWaitMs));
    EXPECT_EQ(frontCell->GetManager()->GetScreenIndex(), m_dlg->GetFocusedScreen());
    ASSERT_TRUE(PumpUntil([&] { return frontCell->GetChannel() != nullptr; }, kWaitMs));
    EXPECT_TRUE(Plays(frontCell)) << "no moving picture after the double click";

    // A drag of the other channel onto another, empty cell opens it there.
    VideoLayoutManager* screen = frontCell->GetManager();
    VideoLayoutWindow* target = screen->GetFreeWindow();
    ASSERT_NE(target, nullptr) << "no empty cell to drop on";
    ASSERT_NE(target, frontCell);
    PointerScript drag(DragSteps(watch, ItemCentre(kRear), CentreOf(target)));
    Play(drag);
    Answer(2, kRear, kRearStream, rear);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->FindVideoWindow(VWK_DEVICE, kRear, 0) != nullptr; }, kWaitMs))
        << "the drop opened nothing";
    EXPECT_EQ(m_dlg->FindVideoWindow(VWK_DEVICE, kRear, 0), target);
    ASSERT_TRUE(PumpUntil([&] { return target->GetChannel() != nullptr; }, kWaitMs));
    EXPECT_TRUE(Plays(target)) << "no moving picture after the drop";

    // A click on an open channel's item selects its cell.
    struct Row {
        DWORD channel;
        VideoLayoutWindow* selected;
        VideoLayoutWindow* other;
    };
    const Row rows[] = {{kFront, frontCell, target}, {kRear, target, frontCell}};
    for (const Row& row : rows) {
        const int released = watch.releases;
        PointerScript click({MoveTo(ItemCentre(row.channel)), PastDoubleClickInterval(), Button(true), Button(false),
                             WaitFor([&] { return watch.releases > released; }), PastDoubleClickInterval()});
        Play(click);
        EXPECT_TRUE(PumpUntil([&] { return row.selected->IsSelected(); }, kWaitMs)) << "channel " << row.channel;
        EXPECT_FALSE(row.other->IsSelected()) << "channel " << row.channel;
    }
    EXPECT_EQ(FramesOf(80014).size(), 2u);

    m_dlg->CloseDeviceChannel(kFront, true);
    m_dlg->CloseDeviceChannel(kRear, true);
}

}  // namespace

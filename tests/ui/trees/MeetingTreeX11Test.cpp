// The meeting tree's painting as the X server shows it: the green dot of an open camera on
// the member's icon, the remotely muted member in red, the groups bold in their colour.

#include "ui/trees/MeetingTreeFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "ui/navigation/core/MeetingTreeRules.h"

using namespace meetingtree;

namespace {

bool IsGreen(QRgb p) { return qGreen(p) > 220 && qRed(p) < 40 && qBlue(p) < 40; }
bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50; }
// 0x150088: red 0x88, green 0, blue 0x15, and the shades its anti-aliased edges take.
bool IsFolderInk(QRgb p) { return qRed(p) > 90 && qRed(p) < 180 && qGreen(p) < 60 && qBlue(p) < 90; }
bool IsDarkInk(QRgb p) { return qGray(p) < 110; }

int Count(const QImage& img, const QRect& r, bool (*pred)(QRgb)) {
    int n = 0;
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            n += pred(img.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

class MeetingTreeX11 : public MeetingTreeTest {};

TEST_F(MeetingTreeX11, ScreenShowsTheOpenDotTheMutedMemberRedAndBoldGroups) {
    SendGroups({{100, 0, "hq"}, {101, 0, "other"}});
    SendUsers({{100, 5, "alice"}, {101, 6, "hq"}});
    SendMember(MemberRecord(5, 21, 1, kMemberPermRemoteMute, 1));
    ASSERT_TRUE(WaitMember(21));
    ASSERT_TRUE(WaitUser(6));
    ASSERT_TRUE(tree.AddGroupItem(100, 0, "hq"));
    ASSERT_TRUE(tree.AddGroupItem(101, 0, "other"));
    ASSERT_TRUE(tree.SetMemberJoined(5, 21));
    // An invited user whose name is the group's: the same text, not bold, not coloured.
    ASSERT_TRUE(tree.AddMemberItem(6, 101, "hq"));
    tree.Expand(tree.FindGroupItem(100), TVE_EXPAND);
    tree.Expand(tree.FindGroupItem(101), TVE_EXPAND);
    host.cameraOpen = {{21, 0}};

    Parent().MoveWindow(1500, 100, 300, 600);
    Parent().ShowWindow(SW_SHOW);
    QWidget* w = tree.GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    w->window()->raise();
    tree.Redraw();
    (void)chain.PumpUntil([] { return false; }, 300);

    const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QImage shot = w->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    ASSERT_EQ(shot.size(), w->size());
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    const QString out = QString::fromLocal8Bit(tmp ? tmp : "/tmp") + "/meeting_tree.png";
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out, "PNG")) << qPrintable(out);
    std::printf("screenshot: %s\n", qPrintable(out));

    const auto rowOf = [&](HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(tree.GetItemRect(item, &r, FALSE));
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    const auto textOf = [&](HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(tree.GetItemRect(item, &r, TRUE));
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    HTREEITEM alice = tree.FindMemberItem(21);
    HTREEITEM group = tree.FindGroupItem(100);
    HTREEITEM namesake = tree.FindInvitedItem(6);

    // The dot on the member's icon (left of his text), gone once his camera is closed; none
    // on the group's row.
    const QRect aliceRow = rowOf(alice);
    const QRect aliceText = textOf(alice);
    const QRect aliceIcon(aliceRow.left(), aliceRow.top(), aliceText.left() - aliceRow.left(),
                          aliceRow.height());
    const int openGreen = Count(shot, aliceIcon, IsGreen);
    EXPECT_EQ(Count(shot, rowOf(group), IsGreen), 0);
    host.cameraOpen.clear();
    tree.Redraw();
    (void)chain.PumpUntil([] { return false; }, 300);
    const QImage closed = w->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    EXPECT_GT(openGreen - Count(closed, aliceIcon, IsGreen), 6);
    // Remotely muted: his label in red.
    EXPECT_GT(Count(shot, aliceText, IsRed), 20);
    // The group's label in its colour and heavier than the same text in normal weight.
    const int groupInk = Count(shot, textOf(group), IsFolderInk);
    const int plainInk = Count(shot, textOf(namesake), IsDarkInk);
    EXPECT_GT(groupInk, 10);
    EXPECT_EQ(Count(shot, textOf(namesake), IsFolderInk), 0);
    EXPECT_GT(groupInk, plainInk * 11 / 10) << groupInk << " vs " << plainInk;
}

}  // namespace

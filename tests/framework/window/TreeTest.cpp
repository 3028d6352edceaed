/*
 * Checks the look and behaviour of the tree control: sizes that follow the row height, selection,
 * hover and grid colours, expand boxes, keys, handles of deleted items and dragging. TreeFixture
 * owns a host dialog and an image list, and MakeTree puts a RecordingTree on that host. Tests
 * insert items, then grab the widget and search an item's row for known colours, or send events
 * and read the recorded calls. The tree is a child of the host and uses the image list, so it has
 * to go first.
 */
#include "framework/window/CZRTreeCtrl.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>

#include "framework/window/TestRoots.h"
#include "platform/window/CDialog.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/QtConvert.h"

namespace {

constexpr UINT kHostTemplate = 61301;
constexpr COLORREF kIconColor = RGB(0, 0, 255);
constexpr COLORREF kBoxFrame = 0x919191;

void HostTemplate(DialogTemplate& t) {
    t.width = 300;
    t.height = 300;
    t.style = WS_POPUP | WS_VISIBLE;
}
const DialogTemplateRegistrar kReg(kHostTemplate, HostTemplate);

class RecordingTree : public CZRTreeCtrl {
public:
    void OnItemActivate(HTREEITEM item) override {
        ++activations;
        activated = item;
    }
    int activations = 0;
    // Starts as a value that is no item, so a call with a null item can be told from no call at
    // all.
    HTREEITEM activated = reinterpret_cast<HTREEITEM>(1);
};

// The bounding box of the pixels of one colour inside a row.
struct Box {
    // The extremes start reversed so that the first match replaces all four; right and bottom stay
    // -1 when nothing matches, and the size is then 0.
    int left = 10000, top = 10000, right = -1, bottom = -1;
    // Both edges are pixels that matched, hence the +1: a single pixel has width 1.
    int Width() const { return right < 0 ? 0 : right - left + 1; }
    int Height() const { return bottom < 0 ? 0 : bottom - top + 1; }
};
Box Find(const QImage& img, const RECT& row, COLORREF c) {
    Box b;
    // Takes only top and bottom from the row, with bottom exclusive, and searches the full image
    // width, so boxes and icons left of the text are found too.
    for (int y = row.top; y < row.bottom; ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (QRgbToColorRef(img.pixel(x, y)) == c) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    }
    return b;
}

class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestRoots();
        ASSERT_TRUE(m_host.Create(kHostTemplate, nullptr));
        // One solid colour stays exact when the icon is scaled, so its drawn size can be measured
        // by colour alone.
        QImage icon(40, 40, QImage::Format_RGB32);
        icon.fill(ColorRefToQRgb(kIconColor));
        m_images.Add(icon);
    }
    void TearDown() override {
        // The child window goes before its host.
        m_tree.reset();
        m_host.DestroyWindow();
    }
    void MakeTree(DWORD style, int baseHeight) {
        m_tree = std::make_unique<RecordingTree>();
        ASSERT_TRUE(m_tree->Create(WS_VISIBLE | style, RECT{0, 0, 260, 280}, &m_host, 900));
        // The tree adds 5 to the height it was made with.
        m_tree->SetItemHeight(baseHeight);
        // Called only after the height is set: a base of 15 has to end as rows of 20 pixels.
        m_tree->PreSubclassWindow();
        m_tree->SetImageList(&m_images, TVSIL_NORMAL);
        m_tree->m_bGridLines = 1;
    }
    QImage Grab() { return m_tree->GetWidget()->grab().toImage(); }
    RECT Row(HTREEITEM item) {
        RECT r{};
        // Fails the test but still returns an empty rectangle when the item has no visible row.
        // FALSE asks for the whole row, where TRUE gives only the text.
        EXPECT_TRUE(m_tree->GetItemRect(item, &r, FALSE));
        return r;
    }

    CDialog m_host;
    CImageList m_images;
    // Declared last, so it is destroyed before the image list it points to, even without TearDown.
    std::unique_ptr<RecordingTree> m_tree;
};

TEST_F(TreeFixture, IconAndBoxSizesFollowTheItemHeight) {
    struct Case {
        int base, height, icon, box;
    };
    for (Case c : {Case{15, 20, 16, 10}, Case{20, 25, 25, 12}}) {
        MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT, c.base);
        EXPECT_EQ(m_tree->GetItemHeight(), c.height);
        HTREEITEM parent = m_tree->InsertItem("", 0, 0);
        // The child is there only to give the parent an expand box.
        m_tree->InsertItem("", 0, 0, parent);
        QImage img = Grab();
        RECT row = Row(parent);
        Box icon = Find(img, row, kIconColor);
        EXPECT_EQ(icon.Width(), c.icon) << c.height;
        EXPECT_EQ(icon.Height(), c.icon) << c.height;
        Box box = Find(img, row, kBoxFrame);
        EXPECT_EQ(box.Width(), c.box) << c.height;
        EXPECT_EQ(box.Height(), c.box) << c.height;
        // Box, gap, icon, gap, text.
        RECT text;
        ASSERT_TRUE(m_tree->GetItemRect(parent, &text, TRUE));
        // With rows of 20 the icon starts 4+16=20 left of the text and the box 8+16+10=34 left of
        // it; with rows of 25 the distances are 29 and 45.
        EXPECT_EQ(icon.left, text.left - 4 - c.icon);
        EXPECT_EQ(box.left, text.left - 8 - c.icon - c.box);
        // Collapsed: a plus (vertical stroke); expanded: a minus only.
        int midX = box.left + c.box / 2;
        // Three pixels below the top of the box lies above its middle, so only the upright stroke
        // of the plus can be there, not the horizontal one.
        EXPECT_EQ(QRgbToColorRef(img.pixel(midX, box.top + 3)), 0x323232u);
        m_tree->Expand(parent, TVE_EXPAND);
        img = Grab();
        EXPECT_NE(QRgbToColorRef(img.pixel(midX, box.top + 3)), 0x323232u);
        // Frees the old tree before the next round creates another on the same host with the same
        // control id.
        m_tree.reset();
    }
}

TEST_F(TreeFixture, SelectionIsGradientWhenFocusedAndFlatGreyWhenNot) {
    MakeTree(TVS_HASBUTTONS, 15);
    HTREEITEM a = m_tree->InsertItem("", 0, 0);
    HTREEITEM b = m_tree->InsertItem("", 0, 0);
    m_tree->SelectItem(b);
    // Qt gives keyboard focus only within an active window, so the host is activated first and the
    // events pumped before focus is checked.
    m_host.GetWidget()->activateWindow();
    m_tree->SetFocus();
    PumpFor(20);
    ASSERT_TRUE(m_tree->HasFocus());
    QImage img = Grab();
    RECT row = Row(b);
    // Two rows down keeps clear of the grid line at the bottom of the row, and the empty labels
    // leave no text in the way.
    int y = row.top + 2;
    COLORREF left = QRgbToColorRef(img.pixel(0, y));
    COLORREF right = QRgbToColorRef(img.pixel(row.right - 1, y));
    EXPECT_GT(GetRValue(left), 240);
    EXPECT_LT(GetBValue(left), 20);
    // The right end is near red 196, green 220, blue 247; the tolerance allows for the last column
    // stopping just short of the end colour.
    EXPECT_NEAR(GetRValue(right), 196, 6);
    EXPECT_NEAR(GetGValue(right), 220, 6);
    EXPECT_NEAR(GetBValue(right), 247, 6);
    // The unselected row keeps the background.
    EXPECT_EQ(QRgbToColorRef(img.pixel(200, Row(a).top + 2)), m_tree->GetBkColor());

    m_host.GetWidget()->setFocus();
    PumpFor(20);
    ASSERT_FALSE(m_tree->HasFocus());
    img = Grab();
    // The same grey at both ends shows that no gradient is left.
    EXPECT_EQ(QRgbToColorRef(img.pixel(0, y)), 0x808080u);
    EXPECT_EQ(QRgbToColorRef(img.pixel(row.right - 1, y)), 0x808080u);
}

TEST_F(TreeFixture, HoverAndGridLine) {
    MakeTree(TVS_HASBUTTONS, 15);
    HTREEITEM a = m_tree->InsertItem("", 0, 0);
    HTREEITEM b = m_tree->InsertItem("", 0, 0);
    RECT rb = Row(b);
    QWidget* w = m_tree->GetWidget();
    QPointF at(200, rb.top + 5);
    // A move with no button held, sent straight to the widget, so the result does not depend on
    // the real pointer.
    QMouseEvent hover(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &hover);
    PumpFor(20);
    EXPECT_EQ(m_tree->GetHotItem(), b);
    QImage img = Grab();
    EXPECT_EQ(QRgbToColorRef(img.pixel(200, rb.top + 3)), 0xEEEEEEu);
    EXPECT_EQ(QRgbToColorRef(img.pixel(200, Row(a).top + 3)), m_tree->GetBkColor());
    // The grid line is the last pixel row of every item; none when switched off.
    EXPECT_EQ(QRgbToColorRef(img.pixel(10, Row(a).bottom - 1)), 0xEBEBEBu);
    EXPECT_EQ(QRgbToColorRef(img.pixel(200, rb.bottom - 1)), 0xEBEBEBu);
    m_tree->m_bGridLines = 0;
    img = Grab();
    // Checked on the first item, since the hovered one would show its hover colour instead of the
    // background.
    EXPECT_EQ(QRgbToColorRef(img.pixel(10, Row(a).bottom - 1)), m_tree->GetBkColor());
}

TEST_F(TreeFixture, ExpandBoxesOnlyWhereStylesAndChildrenSay) {
    struct Case {
        const char* name;
        DWORD style;
        bool rootBox, childBox;
    };
    const Case cases[] = {
        {"buttons and root lines", TVS_HASBUTTONS | TVS_LINESATROOT, true, true},
        {"buttons only", TVS_HASBUTTONS, false, true},
        {"root lines without buttons", TVS_LINESATROOT, false, false},
    };
    // Every round builds root with two children, child and leaf, where child has a child of its
    // own, and lone as a second root. A box needs the buttons style and at least one child, and at
    // root level the root-lines style as well. So with buttons only, child has a box and root has
    // none.
    for (const Case& c : cases) {
        MakeTree(c.style, 15);
        HTREEITEM root = m_tree->InsertItem("", 0, 0);
        HTREEITEM child = m_tree->InsertItem("", 0, 0, root);
        m_tree->InsertItem("", 0, 0, child);
        HTREEITEM leaf = m_tree->InsertItem("", 0, 0, root);
        HTREEITEM lone = m_tree->InsertItem("", 0, 0);
        // Only root is opened: child and leaf need visible rows to be searched, while the item
        // below child stays hidden.
        m_tree->Expand(root, TVE_EXPAND);
        QImage img = Grab();
        EXPECT_EQ(Find(img, Row(root), kBoxFrame).Width() > 0, c.rootBox) << c.name;
        EXPECT_EQ(Find(img, Row(child), kBoxFrame).Width() > 0, c.childBox) << c.name;
        EXPECT_EQ(Find(img, Row(leaf), kBoxFrame).Width(), 0) << c.name;
        EXPECT_EQ(Find(img, Row(lone), kBoxFrame).Width(), 0) << c.name;
        m_tree.reset();
    }
}

TEST_F(TreeFixture, EnterActivatesTheSelectionOrNothing) {
    MakeTree(TVS_HASBUTTONS, 15);
    HTREEITEM a = m_tree->InsertItem("a", 0, 0);
    // With nothing selected Enter still makes the call, passing a null item.
    m_tree->HandleKey(VK_RETURN);
    EXPECT_EQ(m_tree->activations, 1);
    EXPECT_EQ(m_tree->activated, nullptr);
    m_tree->SelectItem(a);
    m_tree->HandleKey(VK_RETURN);
    EXPECT_EQ(m_tree->activated, a);
    m_tree->HandleKey(VK_DOWN);
    // Two Enter presses have been counted; the arrow key must not add a third.
    EXPECT_EQ(m_tree->activations, 2);
}

TEST_F(TreeFixture, SelectionAtEitherEndAndStaleHandles) {
    MakeTree(TVS_HASBUTTONS, 15);
    HTREEITEM a = m_tree->InsertItem("a", 0, 0);
    HTREEITEM b = m_tree->InsertItem("b", 0, 0);
    HTREEITEM c = m_tree->InsertItem("c", 0, 0, b);
    EXPECT_FALSE(m_tree->IsSelectionFirstVisible());
    m_tree->SelectItem(a);
    EXPECT_TRUE(m_tree->IsSelectionFirstVisible());
    EXPECT_FALSE(m_tree->IsSelectionLastVisible());
    m_tree->SelectItem(b);
    EXPECT_TRUE(m_tree->IsSelectionLastVisible());  // its child is collapsed
    RECT r;
    // An item under a collapsed parent has no row, so no rectangle is given although the handle is
    // valid.
    EXPECT_FALSE(m_tree->GetItemRect(c, &r, TRUE));
    m_tree->Expand(b, TVE_EXPAND);
    // The opened child now comes after b, so b is no longer the last visible item.
    EXPECT_FALSE(m_tree->IsSelectionLastVisible());
    EXPECT_EQ(m_tree->HitTest(POINT{100, Row(c).top + 2}), c);
    // Deleting b removes its child c too. The selection becomes empty rather than moving to a
    // neighbour, and the old handle of c must be refused, not followed.
    m_tree->DeleteItem(b);
    EXPECT_EQ(m_tree->GetSelectedItem(), nullptr);
    EXPECT_FALSE(m_tree->SelectItem(c));
    EXPECT_FALSE(m_tree->GetItemRect(c, &r, FALSE));
    EXPECT_EQ(m_tree->GetCount(), 1u);
}

// Lets a test choose the one item that may be dragged and counts how often a drag ends.
class DragTree : public RecordingTree {
public:
    bool CanDragItem(HTREEITEM item) override { return item == draggable; }
    void OnEndDrag() override { ++ends; }
    HTREEITEM draggable = nullptr;
    int ends = 0;
};

TEST_F(TreeFixture, DragStartsOnlyForItemsThatMayBeDragged) {
    // A local tree, so it is destroyed at the end of the test, before TearDown destroys its host.
    DragTree tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 260, 200}, &m_host, 901));
    HTREEITEM a = tree.InsertItem("a");
    HTREEITEM b = tree.InsertItem("b");
    tree.draggable = b;
    QWidget* w = tree.GetWidget();
    for (HTREEITEM item : {a, b}) {
        RECT text;
        ASSERT_TRUE(tree.GetItemRect(item, &text, TRUE));
        QPoint p(text.left + 2, text.top + 3);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
        EXPECT_EQ(tree.GetPressedItem(), item);
        // Moves 20 pixels with the left button held, far enough to count as a drag. Both items get
        // the same press and move, so only CanDragItem can make the difference.
        QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(20, 0)),
                         w->mapToGlobal(QPointF(p + QPoint(20, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        EXPECT_EQ(tree.IsDragging(), item == b);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 0));
        EXPECT_EQ(tree.GetPressedItem(), nullptr);
        EXPECT_FALSE(tree.IsDragging());
    }
    // The release after the refused drag of a must not count as an end; only that of b does.
    EXPECT_EQ(tree.ends, 1);
}

}  // namespace

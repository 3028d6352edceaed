// Dialogs built from code templates, and the controls they hold.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <typeinfo>

#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/CDialog.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "platform/window/QtConvert.h"
#include "support/QtTestEnvironment.h"

namespace {

// The form that most tests below create by number. It holds one control of each kind they need,
// and 1006 and 1008 are given no rectangle so that the dialog has to place them itself.
void FormTemplate(DialogTemplate& t) {
    t.captionUtf8 = "登录";
    t.width = 320;
    t.height = 260;
    t.Control(1001, CONTROL_STATIC, "服务器:", RECT{10, 10, 80, 30})
        .Control(1002, CONTROL_EDIT, "", RECT{90, 10, 300, 30})
        .Control(1003, CONTROL_EDIT, "", RECT{90, 40, 300, 60}, ES_PASSWORD)
        .Control(1004, CONTROL_CHECK, "自动登录", RECT{10, 70, 150, 90})
        .Control(1005, CONTROL_RADIO, "A", RECT{10, 100, 60, 120})
        .Control(1006, CONTROL_SLIDER, "")
        .Combo(1007, RECT{10, 160, 200, 184}, CBS_DROPDOWNLIST, {"中文", "English"})
        .Control(1008, CONTROL_LIST, "")
        .Control(IDOK, CONTROL_BUTTON, "确定", RECT{200, 220, 300, 250})
        .Control(1009, CONTROL_EDIT, "log", RECT{0, 0, 0, 0}, ES_MULTILINE | ES_READONLY);
}
// Runs during static initialisation, before main starts the tests, so the number 61001 can be
// looked up by any of them.
DialogTemplateRegistrar g_form(61001, FormTemplate);

// Gives every wrapper class a plain function with the same signature, so a table can hold the type
// check as a function pointer. A null pointer yields false.
template <class T>
bool Is(CWnd* w) {
    return dynamic_cast<T*>(w) != nullptr;
}

TEST(DialogTemplates, CreateBuildsEveryControlFindableById) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    EXPECT_EQ(AnsiToQString(dlg.GetWindowTextString()), QString::fromUtf8("登录"));
    struct Expect {
        UINT id;
        bool (*kind)(CWnd*);
        const char* widgetClass;
    };
    // Pairs each id with its wrapper class and the Qt widget behind it. One wrapper can stand for
    // several widgets: CEdit is a QLineEdit for 1002 but a QPlainTextEdit for 1009, which has
    // ES_MULTILINE, and CButton covers check, radio and push buttons.
    const Expect expected[] = {
        {1001, Is<CStatic>, "QLabel"},       {1002, Is<CEdit>, "QLineEdit"},
        {1003, Is<CEdit>, "QLineEdit"},      {1004, Is<CButton>, "QCheckBox"},
        {1005, Is<CButton>, "QRadioButton"}, {1006, Is<CSliderCtrl>, "QSlider"},
        {1007, Is<CComboBox>, "QComboBox"},  {1008, Is<CListCtrl>, "QTreeWidget"},
        {IDOK, Is<CButton>, "QPushButton"},  {1009, Is<CEdit>, "QPlainTextEdit"},
    };
    for (const Expect& e : expected) {
        CWnd* c = dlg.GetDlgItem(e.id);
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_TRUE(e.kind(c)) << e.id;
        EXPECT_STREQ(c->GetWidget()->metaObject()->className(), e.widgetClass) << e.id;
        EXPECT_EQ(c->GetParent(), &dlg);
        // The dialog is still hidden, so isVisible() would be false for every child. isVisibleTo()
        // asks whether the control would appear once the dialog is shown.
        EXPECT_TRUE(c->GetWidget()->isVisibleTo(dlg.GetWidget()));
    }
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
    EXPECT_EQ(AnsiToQString(dlg.GetDlgItemText(1001)), QString::fromUtf8("服务器:"));
    // Controls without a rectangle are stacked inside the dialog, not piled at (0, 0).
    RECT r1006, r1008;
    dlg.GetDlgItem(1006)->GetWindowRect(&r1006);
    dlg.GetDlgItem(1008)->GetWindowRect(&r1008);
    EXPECT_GT(r1008.top, r1006.top);
    EXPECT_GT(r1006.right - r1006.left, 100);
    // A modeless dialog without WS_VISIBLE stays hidden until shown.
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg.IsWindowVisible());
}

void MessageBoxTemplate(DialogTemplate& t) {
    // In dialog units, as resource templates give them.
    t.dialogUnits = true;
    t.width = 174;
    t.height = 79;
    t.Control(IDOK, CONTROL_BUTTON, "确定", RECT{20, 58, 70, 72});
}
DialogTemplateRegistrar g_messageBox(61002, MessageBoxTemplate);

TEST(DialogTemplates, DialogUnitsBecomePixels) {
    DialogTemplate t;
    ASSERT_TRUE(BuildDialogTemplate(61002, t));
    EXPECT_EQ(t.width, 261);   // 174 * 6 / 4
    EXPECT_EQ(t.height, 128);  // 79 * 13 / 8, rounded
    // Positions scale like sizes: 20 * 6 / 4 = 30 across, and 58 * 13 / 8 = 94.25, rounded to 94,
    // down.
    EXPECT_EQ(t.controls[0].rect.left, 30);
    EXPECT_EQ(t.controls[0].rect.top, 94);
    // No template is registered under this number, so building fails instead of yielding an empty
    // dialog.
    EXPECT_FALSE(BuildDialogTemplate(61999, t));
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61002, nullptr));
    RECT r;
    // The template size describes the client area, so any frame or caption comes on top of it.
    dlg.GetClientRect(&r);
    EXPECT_EQ(r.right, 261);
    EXPECT_EQ(r.bottom, 128);
}

TEST(DialogTemplates, EditStylesPasswordLimitReadOnly) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    auto* pw = static_cast<CEdit*>(dlg.GetDlgItem(1003));
    EXPECT_TRUE(pw->IsPassword());
    // The limit also cuts text set by the program: with a limit of 4, abcdef is kept as abcd.
    pw->SetLimitText(4);
    pw->SetWindowText("abcdef");
    EXPECT_EQ(pw->GetWindowTextString(), "abcd");
    auto* log = static_cast<CEdit*>(dlg.GetDlgItem(1009));
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(log->GetWidget())->isReadOnly());
    // QPlainTextEdit has no maximum length of its own, unlike QLineEdit, so here the limit has to
    // be applied by the control class.
    log->SetLimitText(3);
    log->SetWindowText("12345");
    EXPECT_EQ(log->GetWindowTextString(), "123");
    // ANSI text round-trips through the widget as Chinese.
    auto* server = static_cast<CEdit*>(dlg.GetDlgItem(1002));
    // Four Chinese characters become 8 bytes in GBK, two for each, so byte counts and character
    // counts differ from here on.
    const std::string gbk = Utf8ToAnsiString("服务器一");
    server->SetWindowText(gbk.c_str());
    EXPECT_EQ(qobject_cast<QLineEdit*>(server->GetWidget())->text(),
              QString::fromUtf8("服务器一"));
    EXPECT_EQ(server->GetWindowTextString(), gbk);
    char small[5];
    // Cut on a character boundary: two GBK characters fill 4 bytes.
    EXPECT_EQ(server->GetWindowText(small, 5), 4);
    EXPECT_EQ(std::string(small), gbk.substr(0, 4));
}

TEST(DialogTemplates, TypingReachesTheEditThroughTheWindowLayer) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    QWidget* edit = dlg.GetDlgItem(1002)->GetWidget();
    for (const char* ch : {"a", "7"}) {
        QKeyEvent press(QEvent::KeyPress, ch[0] == 'a' ? Qt::Key_A : Qt::Key_7, Qt::NoModifier,
                        QString::fromLatin1(ch));
        // sendEvent delivers the key before it returns, so no event loop has to run between typing
        // and the check.
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(dlg.GetDlgItemText(1002), "a7");
}

TEST(ComboBox, ItemsDataSelectionAndErrors) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    auto* cb = static_cast<CComboBox*>(dlg.GetDlgItem(1007));
    EXPECT_EQ(cb->GetCount(), 2);
    // A QComboBox by itself selects the first item added to it; the control must undo that, as a
    // Win32 combo starts without a selection.
    EXPECT_EQ(cb->GetCurSel(), CB_ERR);
    EXPECT_EQ(cb->AddString("third"), 2);
    EXPECT_EQ(cb->SetItemData(2, 0xDEADBEEF), 0);
    EXPECT_EQ(cb->GetItemData(2), 0xDEADBEEFu);
    EXPECT_EQ(cb->SetCurSel(2), 2);
    EXPECT_EQ(cb->GetCurSel(), 2);
    EXPECT_EQ(cb->InsertString(0, "zero"), 0);
    // Inserting at 0 moves the selected item from index 2 to 3, together with its text and data.
    EXPECT_EQ(cb->GetCurSel(), 3);  // the selection follows its item
    struct OutOfRange {
        int index;
    };
    // There are four items now, so 0..3 are valid and 4 is the first index past the end.
    for (OutOfRange c : {OutOfRange{-2}, OutOfRange{4}, OutOfRange{100}}) {
        std::string text;
        EXPECT_EQ(cb->SetItemData(c.index, 1), CB_ERR) << c.index;
        // The result type is unsigned, so the error value has to be cast before comparing. An item
        // whose data equals that value cannot be told from an error.
        EXPECT_EQ(cb->GetItemData(c.index), static_cast<DWORD_PTR>(CB_ERR)) << c.index;
        EXPECT_EQ(cb->GetLBText(c.index, text), CB_ERR) << c.index;
        EXPECT_EQ(cb->DeleteString(c.index), CB_ERR) << c.index;
    }
    // A failed selection is not ignored: it clears the one that was there, as the next check
    // shows.
    EXPECT_EQ(cb->SetCurSel(9), CB_ERR);
    EXPECT_EQ(cb->GetCurSel(), CB_ERR);
    // -1 starts the search at the first item, and case does not matter: THIRD finds third.
    EXPECT_EQ(cb->FindStringExact(-1, "THIRD"), 3);
    EXPECT_EQ(cb->FindItemData(0xDEADBEEF), 3);
    EXPECT_EQ(cb->FindStringExact(-1, "nothing"), CB_ERR);
    cb->ResetContent();
    EXPECT_EQ(cb->GetCount(), 0);
    EXPECT_EQ(cb->GetCurSel(), CB_ERR);
}

TEST(ComboBox, EditableComboKeepsTypedText) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    // Declared after dlg and therefore destroyed before it, so the combo goes while its parent
    // still exists.
    CComboBox edit;
    ASSERT_TRUE(edit.Create(CBS_DROPDOWN | WS_VISIBLE, RECT{0, 0, 100, 24}, &dlg, 2001));
    edit.AddString("192.168.0.1");
    edit.SetWindowText("10.0.0.9:9901");
    EXPECT_EQ(edit.GetWindowTextString(), "10.0.0.9:9901");
    // Typed text that matches no item leaves nothing selected, so callers must read the text and
    // not rely on the index.
    EXPECT_EQ(edit.GetCurSel(), CB_ERR);
}

// Notifications a dialog receives from its controls.
class NotifyDialog : public CDialog {
public:
    // The low word of wParam is the control id, the high word the notification code, and lParam
    // the sender's handle. The call is recorded before it is passed on, because the base class is
    // what turns the IDOK click into OnOK.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back({LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)),
                            static_cast<HWND>(lParam)});
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnHScroll(UINT code, UINT pos, CWnd* control) override {
        scrolls.push_back({code, pos, control});
    }
    // Counts the call without running the base handling of OK, so the dialog stays in use for the
    // steps that follow.
    void OnOK() override { ++oks; }
    struct Command {
        UINT id;
        UINT code;
        HWND from;
    };
    struct Scroll {
        UINT code;
        UINT pos;
        CWnd* control;
    };
    std::vector<Command> commands;
    std::vector<Scroll> scrolls;
    int oks = 0;
};

TEST(Controls, ClicksChangesAndSelectionsNotifyTheParent) {
    NotifyDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    dlg.ShowWindow(SW_SHOW);
    qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK)->GetWidget())->click();
    EXPECT_EQ(dlg.oks, 1);
    qobject_cast<QCheckBox*>(dlg.GetDlgItem(1004)->GetWidget())->click();
    EXPECT_EQ(dlg.IsDlgButtonChecked(1004), BST_CHECKED);
    dlg.CheckDlgButton(1004, BST_UNCHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1004), BST_UNCHECKED);
    // setText emits textChanged just as typing does, so the edit reports EN_CHANGE for it.
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(1002)->GetWidget())->setText("x");
    auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(1007)->GetWidget());
    combo->setCurrentIndex(1);
    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test emits
    // it by hand to play the user's part.
    emit combo->activated(1);
    auto* slider = qobject_cast<QSlider*>(dlg.GetDlgItem(1006)->GetWidget());
    // Press, move and release in this order act out a drag. The release has to be the last
    // notification, which is why the checks look at the back of scrolls for TB_ENDTRACK with
    // position 40.
    slider->setSliderDown(true);
    slider->setSliderPosition(40);
    slider->setSliderDown(false);
    // Searches the whole record, since one action may send further notifications. Id, code and
    // sender must all match, so a right code from the wrong control does not count.
    auto has = [&](UINT id, UINT code) {
        for (const auto& c : dlg.commands) {
            if (c.id == id && c.code == code &&
                c.from == (id == IDOK ? dlg.GetDlgItem(IDOK)->GetSafeHwnd()
                                      : dlg.GetDlgItem(id)->GetSafeHwnd())) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(IDOK, BN_CLICKED));
    EXPECT_TRUE(has(1004, BN_CLICKED));
    EXPECT_TRUE(has(1002, EN_CHANGE));
    EXPECT_TRUE(has(1007, CBN_SELCHANGE));
    ASSERT_FALSE(dlg.scrolls.empty());
    EXPECT_EQ(dlg.scrolls.back().code, TB_ENDTRACK);
    EXPECT_EQ(dlg.scrolls.back().pos, 40u);
    EXPECT_EQ(dlg.scrolls.back().control, dlg.GetDlgItem(1006));
    // Programmatic changes of a combo selection do not notify.
    size_t before = dlg.commands.size();
    static_cast<CComboBox*>(dlg.GetDlgItem(1007))->SetCurSel(0);
    EXPECT_EQ(dlg.commands.size(), before);
}

TEST(ListControl, RowsColumnsDataAndSelection) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    auto* list = static_cast<CListCtrl*>(dlg.GetDlgItem(1008));
    EXPECT_EQ(list->InsertColumn(0, "name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list->InsertColumn(1, "time", LVCFMT_CENTER, 240), 1);
    EXPECT_EQ(list->GetColumnCount(), 2);
    EXPECT_EQ(list->InsertItem(0, "b"), 0);
    // Pushes b down to row 1. Together with the append that follows, the rows are a, b, c, and the
    // indices below count on that.
    EXPECT_EQ(list->InsertItem(0, "a"), 0);  // at the top
    // The returned index is the row really used, 2, not the 99 asked for; callers need it for
    // SetItemText and SetItemData.
    EXPECT_EQ(list->InsertItem(99, "c"), 2);  // past the end: appended
    EXPECT_TRUE(list->SetItemText(1, 1, "12:00"));
    EXPECT_FALSE(list->SetItemText(7, 0, "x"));
    EXPECT_EQ(list->GetItemText(1, 0), "b");
    EXPECT_EQ(list->GetItemText(1, 1), "12:00");
    EXPECT_TRUE(list->SetItemData(2, 77));
    EXPECT_EQ(list->GetItemData(2), 77u);
    // -1 starts before the first row, so row 0 is searched too; a result of -1 means no selected
    // row was found.
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), -1);
    list->SetItemState(2, TRUE);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetItemCount(), 2);
    // Deleting row 0 moved the selected row c from 2 to 1, and the mark moved with it.
    EXPECT_EQ(list->GetSelectionMark(), 1);
    EXPECT_FALSE(list->DeleteItem(5));
    list->DeleteAllItems();
    EXPECT_EQ(list->GetItemCount(), 0);
}

// A list of its own that handles its own clicks, as the recent-call list does.
class ClickList : public CListCtrl {
public:
    std::vector<std::pair<UINT, int>> clicks;  // message, row under the point
    // The row is looked up while the click is handled, so a test sees both that the handler ran
    // and that its point is in the coordinates HitTest expects.
    void OnLButtonDblClk(UINT, CPoint p) override { clicks.push_back({WM_LBUTTONDBLCLK, HitTest(p)}); }
    void OnRButtonDown(UINT, CPoint p) override { clicks.push_back({WM_RBUTTONDOWN, HitTest(p)}); }
};

TEST(ListControl, ClicksOnRowsReachTheListsOwnHandlers) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    dlg.ShowWindow(SW_SHOW);
    ClickList list;
    // From here on the list object stands for control 1008 and drives its existing tree widget. It
    // is declared after dlg, so it is destroyed first.
    ASSERT_TRUE(dlg.SubclassDlgItem(1008, &list));
    list.InsertColumn(0, "name", LVCFMT_LEFT, 200);
    list.InsertItem(0, "first");
    list.InsertItem(1, "second");
    auto* tree = qobject_cast<QTreeWidget*>(list.GetWidget());
    QRect row1 = tree->visualItemRect(tree->topLevelItem(1));
    // The rectangle is empty for a row that is not laid out or visible, and its centre would then
    // hit nothing.
    ASSERT_FALSE(row1.isEmpty());
    QPoint at = row1.center();
    for (auto type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonPress}) {
        Qt::MouseButton b = type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::LeftButton;
        // Item views take mouse input on their viewport, and visualItemRect uses viewport
        // coordinates, so the event is built for the viewport and not for the tree itself.
        QMouseEvent e(type, QPointF(at), tree->viewport()->mapToGlobal(QPointF(at)), b, b,
                      Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &e);
    }
    ASSERT_EQ(list.clicks.size(), 2u);
    EXPECT_EQ(list.clicks[0], std::make_pair(WM_LBUTTONDBLCLK, 1));
    EXPECT_EQ(list.clicks[1], std::make_pair(WM_RBUTTONDOWN, 1));
    // A point far below the last row belongs to no row and gives -1, not the nearest one.
    EXPECT_EQ(list.HitTest(POINT{5, 1000}), -1);
}

// A member object takes a template control over, as dialogs attach their own button classes.
class OwnButton : public CButton {
public:
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        ++paints;
        dis->pDC->FillSolidRect(dis->rcItem, RGB(0, 0, 255));
    }
    int paints = 0;
};

TEST(DialogTemplates, SubclassedControlKeepsIdAndHandle) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(61001, nullptr));
    // Read before the swap, because afterwards the id leads to own and the earlier value could no
    // longer be compared.
    const HWND h = dlg.GetDlgItem(IDOK)->GetSafeHwnd();
    OwnButton own;
    // Called while own has no window yet; it removes and adds no style bits.
    own.ModifyStyle(0, 0);
    ASSERT_TRUE(dlg.SubclassDlgItem(IDOK, &own));
    EXPECT_EQ(dlg.GetDlgItem(IDOK), &own);
    EXPECT_EQ(own.GetSafeHwnd(), h);
    // Lookup by id and lookup by handle must both lead to the new object; otherwise messages and
    // GetDlgItem callers would reach different objects for one control.
    EXPECT_EQ(CWnd::FromHandle(h), &own);
    // An id the dialog does not have is refused.
    EXPECT_FALSE(dlg.SubclassDlgItem(4242, &own));
}

}  // namespace

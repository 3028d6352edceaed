/*
 * Wraps QComboBox, QSlider and QTreeWidget behind Win32-style control calls and turns what the
 * user does in them into messages to the parent window. Each Create attaches the new Qt widget to
 * the CWnd first and connects its signals afterwards; the handlers keep the window handle and look
 * the control up again on every event. The other methods reach the widget through a checked cast
 * and do nothing, or return an error or empty value, when it is absent. Calls that add, remove or
 * select items block the widget's signals, so a change by the program does not come back as a
 * user's choice.
 */
#include "platform/window/ListControls.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QTreeWidget>

#include "platform/window/ControlNotify.h"
#include "platform/window/QtConvert.h"

// ---- CComboBox -------------------------------------------------------------------------

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    auto* cb = new QComboBox;
    // The low two bits hold a number, not flags: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3, so a
    // plain bit test for 2 would make both editable.
    bool editable = (style & 0x3) == CBS_DROPDOWN;
    cb->setEditable(editable);
    if (editable) {
        // By default Qt adds the typed text as a new item on Enter, which would put items in the
        // list that the program never added.
        cb->setInsertPolicy(QComboBox::NoInsert);
    }
    m_bSelfPaint = false;
    if (!AttachNewWidget(cb, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    // Captured by value instead of this: a handler that finds no CWnd for the handle does nothing.
    HWND h = m_hWnd;
    // Only the user's choice notifies, as CBN_SELCHANGE does; SetCurSel does not.
    QObject::connect(cb, &QComboBox::activated, cb, [h](int) {
        if (CWnd* c = CWnd::FromHandle(h)) {
            NotifyParentCommand(c, CBN_SELCHANGE);
        }
    });
    if (editable && cb->lineEdit()) {
        // textEdited fires for typing but not for setEditText, so SetTextImpl and ResetContent
        // cause no CBN_EDITCHANGE.
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, cb, [h](const QString&) {
            if (CWnd* c = CWnd::FromHandle(h)) {
                NotifyParentCommand(c, CBN_EDITCHANGE);
            }
        });
    }
    return TRUE;
}

// Null when there is no widget or it is not a QComboBox; each caller has to test for that.
static QComboBox* Combo(const CWnd* w) { return qobject_cast<QComboBox*>(w->GetWidget()); }

int CComboBox::AddString(const char* textAnsi) {
    QComboBox* cb = Combo(this);
    if (!cb) {
        return CB_ERR;
    }
    QSignalBlocker block(cb);
    int keep = cb->currentIndex();
    cb->addItem(AnsiToQString(textAnsi), QVariant::fromValue<qulonglong>(0));
    // A Win32 combo keeps "no selection" when items are added.
    cb->setCurrentIndex(keep);
    return cb->count() - 1;
}

int CComboBox::InsertString(int index, const char* textAnsi) {
    QComboBox* cb = Combo(this);
    if (!cb) {
        return CB_ERR;
    }
    // An index out of range, -1 among them, appends instead of failing.
    if (index < 0 || index > cb->count()) {
        index = cb->count();
    }
    QSignalBlocker block(cb);
    int keep = cb->currentIndex();
    cb->insertItem(index, AnsiToQString(textAnsi), QVariant::fromValue<qulonglong>(0));
    // The selection follows its item, not its number: with item 1 selected, an insert at 0 or 1
    // moves it to 2 and an insert at 2 leaves it at 1. No selection (-1) stays -1, since index is
    // at least 0 here.
    cb->setCurrentIndex(keep >= index && keep >= 0 ? keep + 1 : keep);
    return index;
}

int CComboBox::DeleteString(int index) {
    QComboBox* cb = Combo(this);
    if (!cb || index < 0 || index >= cb->count()) {
        return CB_ERR;
    }
    QSignalBlocker block(cb);
    cb->removeItem(index);
    // The number of items left, not the deleted index.
    return cb->count();
}

void CComboBox::ResetContent() {
    if (QComboBox* cb = Combo(this)) {
        QSignalBlocker block(cb);
        cb->clear();
        cb->setCurrentIndex(-1);
        if (cb->isEditable()) {
            cb->setEditText(QString());
        }
    }
}

int CComboBox::GetCount() const {
    QComboBox* cb = Combo(this);
    return cb ? cb->count() : 0;
}

int CComboBox::GetCurSel() const {
    QComboBox* cb = Combo(this);
    return cb ? cb->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    QComboBox* cb = Combo(this);
    if (!cb) {
        return CB_ERR;
    }
    QSignalBlocker block(cb);
    // -1 clears on purpose and an index past the end clears too; both return CB_ERR.
    if (index < 0 || index >= cb->count()) {
        cb->setCurrentIndex(-1);
        return CB_ERR;
    }
    cb->setCurrentIndex(index);
    return index;
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    QComboBox* cb = Combo(this);
    if (!cb || index < 0 || index >= cb->count()) {
        return CB_ERR;
    }
    // Kept as a 64-bit integer so that a pointer-sized value survives the trip through QVariant;
    // GetItemData reads it back the same way.
    cb->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
    QComboBox* cb = Combo(this);
    if (!cb || index < 0 || index >= cb->count()) {
        return static_cast<DWORD_PTR>(CB_ERR);
    }
    return static_cast<DWORD_PTR>(cb->itemData(index).toULongLong());
}

int CComboBox::GetLBText(int index, std::string& out) const {
    QComboBox* cb = Combo(this);
    if (!cb || index < 0 || index >= cb->count()) {
        out.clear();
        return CB_ERR;
    }
    out = QStringToAnsi(cb->itemText(index));
    // The length in ANSI bytes, not characters: a double-byte character counts as 2.
    return static_cast<int>(out.size());
}

// Goes once round the list as a ring and looks at startAfter itself last: with 4 items and
// startAfter 2 the order is 3, 0, 1, 2, and with -1 it is 0, 1, 2, 3. The whole text has to match,
// in either case.
int CComboBox::FindStringExact(int startAfter, const char* textAnsi) const {
    QComboBox* cb = Combo(this);
    if (!cb) {
        return CB_ERR;
    }
    QString t = AnsiToQString(textAnsi);
    int n = cb->count();
    for (int k = 1; k <= n; ++k) {
        int i = (startAfter + k) % n;
        // The remainder keeps the sign of its left operand: startAfter -3 with 4 items gives -2
        // first, which becomes 2. An empty list never gets to the division, as the loop does not
        // run.
        if (i < 0) {
            i += n;
        }
        if (cb->itemText(i).compare(t, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return CB_ERR;
}

int CComboBox::FindItemData(DWORD_PTR data) const {
    // The first match wins. New items carry data 0, so a search for 0 also finds an item whose
    // data was never set.
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItemData(i) == data) {
            return i;
        }
    }
    return CB_ERR;
}

void CComboBox::SetTextImpl(const QString& text) {
    if (QComboBox* cb = Combo(this)) {
        if (cb->isEditable()) {
            cb->setEditText(text);
        } else {
            // A choose-only combo can show a text only by selecting an item that has it. findText
            // respects case, unlike FindStringExact, and an unknown text leaves the selection as
            // it was.
            int i = cb->findText(text);
            if (i >= 0) {
                QSignalBlocker block(cb);
                cb->setCurrentIndex(i);
            }
        }
    }
}

QString CComboBox::GetTextImpl() const {
    QComboBox* cb = Combo(this);
    return cb ? cb->currentText() : QString();
}

// ---- CSliderCtrl -----------------------------------------------------------------------

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    auto* s = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal);
    // QSlider itself starts with 0 to 99; a Win32 trackbar starts with 0 to 100.
    s->setRange(0, 100);
    m_bSelfPaint = false;
    if (!AttachNewWidget(s, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    HWND h = m_hWnd;
    bool vertical = (style & TBS_VERT) != 0;
    // The code goes in the low word and the position in the high word: TB_THUMBTRACK (5) at 70
    // gives 0x00460005. Only the low 16 bits of the position travel. The slider's handle in lParam
    // lets a parent tell several sliders apart.
    auto notify = [h, vertical](UINT code, int pos) {
        CWnd* c = CWnd::FromHandle(h);
        CWnd* parentWnd = c ? c->GetParent() : nullptr;
        if (!parentWnd) {
            return;
        }
        DispatchWindowMessage(parentWnd->GetSafeHwnd(), vertical ? WM_VSCROLL : WM_HSCROLL,
                              MAKEWPARAM(static_cast<int>(code), pos), static_cast<LPARAM>(h),
                              false);
    };
    QObject::connect(s, &QSlider::sliderMoved, s,
                     [notify](int pos) { notify(TB_THUMBTRACK, pos); });
    QObject::connect(s, &QSlider::sliderReleased, s,
                     [notify, s]() { notify(TB_ENDTRACK, s->value()); });
    // Clicks on the groove and keys move the slider without a drag.
    QObject::connect(s, &QSlider::actionTriggered, s, [notify, s](int action) {
        // A drag triggers SliderMove as well, but the two handlers above report it.
        // sliderPosition() is read because value() is not updated yet when this signal fires.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction) {
            notify(TB_ENDTRACK, s->sliderPosition());
        }
    });
    return TRUE;
}

static QSlider* Slider(const CWnd* w) { return qobject_cast<QSlider*>(w->GetWidget()); }

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL) {
    if (QSlider* s = Slider(this)) {
        QSignalBlocker block(s);
        // Qt pulls the current value into the new range; with signals blocked this stays silent.
        s->setRange(minPos, maxPos);
    }
}

int CSliderCtrl::GetRangeMin() const {
    QSlider* s = Slider(this);
    return s ? s->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const {
    QSlider* s = Slider(this);
    return s ? s->maximum() : 0;
}

void CSliderCtrl::SetPos(int pos) {
    if (QSlider* s = Slider(this)) {
        QSignalBlocker block(s);
        // Qt clamps to the range, so set the range first: 150 on a new slider becomes 100, and a
        // later SetRange(0, 200) does not bring it back.
        s->setValue(pos);
    }
}

int CSliderCtrl::GetPos() const {
    QSlider* s = Slider(this);
    return s ? s->value() : 0;
}

// ---- CListCtrl -------------------------------------------------------------------------

static QTreeWidget* Tree(const CWnd* w) { return qobject_cast<QTreeWidget*>(w->GetWidget()); }

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    auto* t = new QTreeWidget;
    t->setRootIsDecorated(false);
    t->setItemsExpandable(false);
    // Lets the view take one row's height for all rows instead of measuring each, which holds only
    // while rows are equally tall.
    t->setUniformRowHeights(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A new QTreeWidget already has one column; starting from 0 keeps the header in step with the
    // empty m_formats.
    t->setColumnCount(0);
    t->header()->setStretchLastSection(false);
    m_bSelfPaint = false;
    if (!AttachNewWidget(t, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    HWND h = m_hWnd;
    auto notify = [h](UINT code) {
        if (CWnd* c = CWnd::FromHandle(h)) {
            NotifyParentCommand(c, code);
        }
    };
    QObject::connect(t, &QTreeWidget::itemClicked, t,
                     [notify](QTreeWidgetItem*, int) { notify(LVN_ITEMCLICK); });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                     [notify](QTreeWidgetItem*, int) { notify(LVN_ITEMDBLCLICK); });
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t,
                     [notify]() { notify(LVN_ITEMCHANGED); });
    return TRUE;
}

// All bits are stored and returned by the next call, but only LVS_EX_GRIDLINES changes the view.
// Whole-row selection is set in Create whatever LVS_EX_FULLROWSELECT says.
DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
    DWORD old = m_dwExStyle;
    m_dwExStyle = exStyle;
    if (QTreeWidget* t = Tree(this)) {
        t->setAlternatingRowColors(false);
        t->setStyleSheet((exStyle & LVS_EX_GRIDLINES)
                             ? "QTreeView::item { border-right: 1px solid #d0d0d0; "
                               "border-bottom: 1px solid #d0d0d0; }"
                             : "");
    }
    return old;
}

int CListCtrl::InsertColumn(int col, const char* headingAnsi, int format, int width) {
    QTreeWidget* t = Tree(this);
    if (!t) {
        return -1;
    }
    int n = t->columnCount();
    if (col < 0 || col > n) {
        col = n;
    }
    QTreeWidgetItem* header = t->headerItem();
    QStringList labels;
    // setColumnCount grows the header at its end, so the labels are collected, the new one is put
    // in place and all are written back: {A, C} with B at 1 becomes {A, B, C}.
    for (int i = 0; i < n; ++i) {
        labels << header->text(i);
    }
    labels.insert(col, AnsiToQString(headingAnsi));
    t->setColumnCount(n + 1);
    t->setHeaderLabels(labels);
    header->setTextAlignment(col, format == LVCFMT_CENTER  ? Qt::AlignCenter
                                  : format == LVCFMT_RIGHT ? Qt::AlignRight | Qt::AlignVCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter);
    // One entry per column, in column order. InsertItem reads it to align new rows, while rows
    // already present are not touched, so add the columns before the rows.
    m_formats.insert(m_formats.begin() + col, format);
    if (width >= 0) {
        t->setColumnWidth(col, width);
    }
    return col;
}

int CListCtrl::GetColumnCount() const {
    QTreeWidget* t = Tree(this);
    return t ? t->columnCount() : 0;
}

int CListCtrl::InsertItem(int index, const char* textAnsi) {
    QTreeWidget* t = Tree(this);
    if (!t) {
        return -1;
    }
    int n = t->topLevelItemCount();
    if (index < 0 || index > n) {
        index = n;
    }
    auto* item = new QTreeWidgetItem;
    item->setText(0, AnsiToQString(textAnsi));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    // Qt keeps the alignment per cell, so each new row copies it from the column formats.
    for (int c = 0; c < static_cast<int>(m_formats.size()); ++c) {
        int f = m_formats[c];
        item->setTextAlignment(c, f == LVCFMT_CENTER  ? Qt::AlignCenter
                                  : f == LVCFMT_RIGHT ? Qt::AlignRight | Qt::AlignVCenter
                                                      : Qt::AlignLeft | Qt::AlignVCenter);
    }
    QSignalBlocker block(t);
    // The tree owns the item from here on.
    t->insertTopLevelItem(index, item);
    return index;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* textAnsi) {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* it = t ? t->topLevelItem(item) : nullptr;
    // Column 0 is accepted even before any column exists, as InsertItem puts its text there too.
    if (!it || subItem < 0 || subItem >= std::max(t->columnCount(), 1)) {
        return FALSE;
    }
    it->setText(subItem, AnsiToQString(textAnsi));
    return TRUE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* it = t ? t->topLevelItem(item) : nullptr;
    return it ? QStringToAnsi(it->text(subItem)) : std::string();
}

BOOL CListCtrl::DeleteItem(int item) {
    QTreeWidget* t = Tree(this);
    if (!t || item < 0 || item >= t->topLevelItemCount()) {
        return FALSE;
    }
    QSignalBlocker block(t);
    // takeTopLevelItem hands ownership back, so the row has to be deleted here. The rows below
    // move up by one; delete several from last to first.
    delete t->takeTopLevelItem(item);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    QTreeWidget* t = Tree(this);
    if (!t) {
        return FALSE;
    }
    QSignalBlocker block(t);
    t->clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    QTreeWidget* t = Tree(this);
    return t ? t->topLevelItemCount() : 0;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* it = t ? t->topLevelItem(item) : nullptr;
    if (!it) {
        return FALSE;
    }
    it->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* it = t ? t->topLevelItem(item) : nullptr;
    // 0 for a missing row, which is also the data of a new one; the combo box returns CB_ERR
    // instead.
    return it ? static_cast<DWORD_PTR>(it->data(0, Qt::UserRole).toULongLong()) : 0;
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
    QTreeWidget* t = Tree(this);
    if (!t) {
        return -1;
    }
    // start itself is skipped, so the last result can be passed back in: with only row 3 of 5
    // selected, -1 gives 3 and 3 gives -1. Flags other than LVNI_SELECTED have no effect.
    for (int i = start + 1; i < t->topLevelItemCount(); ++i) {
        if (!(flags & LVNI_SELECTED) || t->topLevelItem(i)->isSelected()) {
            return i;
        }
    }
    return -1;
}

int CListCtrl::GetSelectionMark() const { return GetNextItem(-1, LVNI_SELECTED); }

BOOL CListCtrl::SetItemState(int item, BOOL selected) {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* it = t ? t->topLevelItem(item) : nullptr;
    if (!it) {
        return FALSE;
    }
    QSignalBlocker block(t);
    it->setSelected(selected != FALSE);
    if (selected) {
        // Making the row current as well lets the arrow keys go on from it.
        t->setCurrentItem(it);
    }
    return TRUE;
}

BOOL CListCtrl::SetItemImage(int item, const QImage& icon) {
    QTreeWidget* t = Tree(this);
    QTreeWidgetItem* it = t ? t->topLevelItem(item) : nullptr;
    if (!it) {
        return FALSE;
    }
    it->setIcon(0, icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
    return TRUE;
}

int CListCtrl::HitTest(POINT p) const {
    QTreeWidget* t = Tree(this);
    if (!t) {
        return -1;
    }
    QTreeWidgetItem* it = t->itemAt(QPoint(p.x, p.y));
    // Rows are all top-level items, so this index is the row number.
    return it ? t->indexOfTopLevelItem(it) : -1;
}

#pragma once
// Controls with items: combo boxes (QComboBox), sliders (QSlider) and the report-style
// list control (QTreeWidget without a tree). Indices start at 0; CB_ERR (-1) means no item.
// Texts are ANSI. UI thread only.

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "platform/window/CWnd.h"

// CBS_DROPDOWNLIST: choose only; CBS_DROPDOWN: editable. A new selection notifies the
// parent with MAKEWPARAM(id, CBN_SELCHANGE); typing in an editable one CBN_EDITCHANGE.
class CComboBox : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(const char* textAnsi);
    int InsertString(int index, const char* textAnsi);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // -1 clears the selection; returns CB_ERR for an index out of range.
    int SetCurSel(int index);
    int SetItemData(int index, DWORD_PTR data);
    // CB_ERR cast to DWORD_PTR for an index out of range.
    DWORD_PTR GetItemData(int index) const;
    // CB_ERR when out of range; the text in `out`.
    int GetLBText(int index, std::string& out) const;
    int FindStringExact(int startAfter, const char* textAnsi) const;
    // The item with this data, or CB_ERR.
    int FindItemData(DWORD_PTR data) const;

protected:
    void SetTextImpl(const QString& text) override;
    QString GetTextImpl() const override;
};

// Sends WM_HSCROLL (horizontal) or WM_VSCROLL to the parent with TB_THUMBTRACK while
// dragging and TB_ENDTRACK when released; the position in HIWORD(wParam).
class CSliderCtrl : public CWnd {
public:
    // TBS_VERT for a vertical slider.
    static constexpr DWORD TBS_VERT = 0x0002;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
};

constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr UINT LVNI_SELECTED = 0x0002;
// List notifications: WM_NOTIFY is not used; a click / double click / selection change
// reaches the parent as WM_COMMAND with these codes.
constexpr UINT LVN_ITEMCLICK = 0x7001;
constexpr UINT LVN_ITEMDBLCLICK = 0x7002;
constexpr UINT LVN_ITEMCHANGED = 0x7003;

class CListCtrl : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    DWORD SetExtendedStyle(DWORD exStyle);
    int InsertColumn(int col, const char* headingAnsi, int format = LVCFMT_LEFT,
                     int width = -1);
    int GetColumnCount() const;
    // Inserts a row at `index` (clamped to the end); returns its index.
    int InsertItem(int index, const char* textAnsi);
    BOOL SetItemText(int item, int subItem, const char* textAnsi);
    std::string GetItemText(int item, int subItem) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    // The next item after `start` (-1: from the top) with the flags (LVNI_SELECTED), or -1.
    int GetNextItem(int start, UINT flags) const;
    int GetSelectionMark() const;
    BOOL SetItemState(int item, BOOL selected);
    // The row under a point of the list's client area, or -1.
    int HitTest(POINT p) const;
    // An icon per row from a bitmap (may be empty).
    BOOL SetItemImage(int item, const QImage& icon);

private:
    DWORD m_dwExStyle = 0;
    std::vector<int> m_formats;
};

#pragma once
// CWnd: a window of the program. A CWnd *owns* a QWidget; it is not one. The C++ object
// belongs to whoever created it (a member, a unique_ptr of its owner), exactly as in the
// class library the program was written for:
// - DestroyWindow ends the window (its children first), never the C++ object;
// - a Qt parent that goes away takes the widget with it: the CWnd then sees a dead handle
//   (m_hWnd == 0, IsWindow false) and is deleted later by its owner as usual;
// - holders of other windows keep their HWND (or a CWndRef) and look them up with
//   CWnd::FromHandle, so no raw pointer dangles;
// - a window that must go away from inside one of its own handlers calls DeleteLater: the
//   object is deleted once no handler of it runs any more.
//
// Every window has a handle in the process-wide registry (platform/WindowRegistry.h):
// PostMessage to it from any thread arrives on the UI thread, in order, through
// PreTranslateMessage and WindowProc; nothing arrives after DestroyWindow. Mouse, key,
// size, paint and timer events reach the same WindowProc as their Win32 messages, whose
// default dispatch calls the On... handlers below.
//
// Everything here is UI thread only, unless marked "any thread".

#include <memory>
#include <string>

#include "platform/WindowRegistry.h"
#include "platform/window/GdiObjects.h"
#include "platform/window/WinDefs.h"

class QWidget;
class QString;
class CDC;
class CWndBridge;

class CWnd {
public:
    CWnd();
    // Destroys the window if it still exists (without calling virtual handlers, since the
    // derived part is gone by then: derived classes call DestroyWindow in their own
    // destructors when they need OnDestroy).
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // A plain window: a child of `parent` with WS_CHILD, else a top-level window (frameless
    // unless WS_CAPTION is given). `rect` is in the parent's client coordinates (screen
    // coordinates for a top-level window). False when it already exists.
    virtual BOOL Create(const char* windowNameAnsi, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id = 0);
    // Ends the window: children first, then OnDestroy, the handle, the widget (deleted
    // later when Qt is inside one of its events), PostNcDestroy. False when there is none.
    virtual BOOL DestroyWindow();
    // Gives up the caller's ownership: the object is deleted once the UI thread is in no
    // handler of it (immediately when it is in none). Destroys the window first.
    void DeleteLater();

    // Any thread. 0 when the window does not exist (never created, destroyed, or its
    // widget went away with a Qt parent).
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The live window of a handle, or null.
    static CWnd* FromHandle(HWND hWnd);
    // The widget; null when the window does not exist. For the layer's own classes and for
    // code that embeds Qt content (video surfaces).
    QWidget* GetWidget() const;

    // Any thread.
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The one entry of every message. The default dispatches the messages below to their
    // handlers and hands the rest to DefWindowProc; override it for numbered messages
    // (WM_USER + n) and call the base for others.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // What happens when no handler takes a message: WM_CLOSE destroys the window,
    // WM_NCLBUTTONDOWN with HTCAPTION moves a top-level window with the mouse, input
    // messages go on to the Qt control, everything else returns 0.
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Input, timer and posted messages first pass this of the target and then of each
    // parent up to the top-level window; TRUE eats the message.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Handlers; the defaults do nothing unless said.
    virtual int OnCreate() { return 0; }
    virtual void OnPaint() {}
    // Default: fills the client area with the background colour. TRUE = erased.
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnMouseLeave();
    virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    // Control notifications (LOWORD id, HIWORD code, lParam the control's handle) and menu
    // commands (lParam 0). TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Slider moves of a child slider: code TB_THUMBTRACK / TB_ENDTRACK, its position.
    virtual void OnHScroll(UINT code, UINT pos, CWnd* control);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* control);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnContextMenu(CWnd* wnd, CPoint screenPoint);
    virtual void OnClose();
    virtual void OnDestroy() {}
    // After the handle is gone; the object may delete itself here (DeleteLater).
    virtual void PostNcDestroy() {}
    // Owner-drawn controls (BS_OWNERDRAW) paint through this.
    virtual void DrawItem(DRAWITEMSTRUCT* dis);

    // Geometry: client rectangles start at (0, 0); window rectangles are in screen
    // coordinates.
    void GetClientRect(RECT* r) const;
    void GetWindowRect(RECT* r) const;
    void ScreenToClient(POINT* p) const;
    void ScreenToClient(RECT* r) const;
    void ClientToScreen(POINT* p) const;
    void ClientToScreen(RECT* r) const;
    // x, y in the parent's client coordinates (screen for a top-level window).
    BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE);
    BOOL MoveWindow(const RECT& r, BOOL repaint = TRUE);
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();
    BOOL SetForegroundWindow();

    // Texts are ANSI (the system code page).
    void SetWindowText(const char* textAnsi);
    std::string GetWindowTextString() const;
    int GetWindowText(char* buffer, int maxCount) const;
    int GetWindowTextLength() const;

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    UINT GetDlgCtrlID() const { return m_nID; }
    void SetDlgCtrlID(UINT id) { m_nID = id; }
    // The direct child with this control id, or null.
    CWnd* GetDlgItem(UINT id) const;
    void SetDlgItemText(UINT id, const char* textAnsi);
    std::string GetDlgItemText(UINT id) const;
    // Check box and radio state of a child (BST_*).
    void CheckDlgButton(UINT id, int state);
    int IsDlgButtonChecked(UINT id) const;

    DWORD GetStyle() const { return m_dwStyle; }
    // WS_VISIBLE and WS_DISABLED act at once; other bits are kept for callers to read.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);

    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* r, BOOL erase = TRUE);
    // Paints now (erase and paint handlers) when something is invalid.
    void UpdateWindow();
    // The window shows only the pixels of the region (client coordinates); null removes
    // the region. The region is copied.
    int SetWindowRgn(const CRgn* rgn, BOOL redraw = TRUE);
    // Opacity 0..255 of a top-level window (needs a compositor to show on X11).
    void SetWindowAlpha(BYTE alpha);

    CWnd* SetCapture();
    static void ReleaseCapture();
    static CWnd* GetCapture();

    // Timers by id: a second SetTimer with the same id replaces the first. Returns id.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    void SetFont(CFont* font, BOOL redraw = TRUE);
    // The font set with SetFont, or null.
    CFont* GetFont() const { return m_pFont; }
    // Fill of the default erase (and of controls that show a background).
    void SetBackgroundColor(COLORREF c);
    COLORREF GetBackgroundColor() const { return m_bkColor; }

    HWND m_hWnd = 0;

protected:
    // For the layer's own classes: makes `widget` this window's widget (taking ownership),
    // registers the handle, places it under `parent`. Controls pass their Qt control.
    BOOL AttachNewWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style,
                         const RECT& rect);
    // Moves the widget and handle of `other` into this object (MFC subclassing of a
    // template control by a member object); `other` is left without a window.
    BOOL TakeOverWindow(CWnd* other);

    // What the window's text means for this kind of window (a control shows it; a plain
    // window keeps it and uses it as its title).
    virtual void SetTextImpl(const QString& text);
    virtual QString GetTextImpl() const;
    // Calls DefWindowProc with the message now being handled (base handlers use it).
    LRESULT Default();
    // True for windows whose paint events run OnEraseBkgnd / OnPaint (plain windows and
    // owner-drawn controls); stock Qt controls paint themselves.
    bool m_bSelfPaint = true;
    bool m_bOwnerDraw = false;

    // Depth of handlers of this object now running; DeleteLater waits for 0.
    int m_nHandlerDepth = 0;

private:
    friend class CWndBridge;
    friend class CPaintDC;
    friend class CClientDC;
    friend class CDialog;
    friend struct HandlerScope;
    void ReleaseWindow(bool callHandlers);
    void OnWidgetGone();

    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    // Serial number of this object among all CWnd objects (guards against address reuse).
    uint64_t m_serial = 0;
    std::unique_ptr<QString> m_text;
    COLORREF m_bkColor = 0xF0F0F0;
    // Borrowed; set with SetFont, must outlive its use.
    CFont* m_pFont = nullptr;
    bool m_bDeleteLater = false;
    // Widget, handle target, timers and paint state; null when there is no window. A
    // QObject that is deleted later (it may be inside one of its own event calls).
    CWndBridge* m_bridge = nullptr;
};

// A weak reference to a window: null once the window is gone.
class CWndRef {
public:
    CWndRef() = default;
    explicit CWndRef(const CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : 0) {}
    CWnd* Get() const { return CWnd::FromHandle(m_hWnd); }
    HWND GetHwnd() const { return m_hWnd; }

private:
    HWND m_hWnd = 0;
};

/*
 * Puts a browser engine's view into a child window: creation asks the registered factory for a
 * browser and attaches its widget, and URLs are passed on only while both window and browser
 * exist.
 */
#include "ui/dialogs/CWebBrowser2.h"

#include <QWidget>

#include "ui/dialogs/IWebBrowser.h"

CWebBrowser2::CWebBrowser2() = default;

CWebBrowser2::~CWebBrowser2() {
    // The view goes with the window, before the browser that made it.
    DestroyWindow();
}

BOOL CWebBrowser2::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (GetSafeHwnd() != 0) {
        return FALSE;
    }
    std::unique_ptr<IWebBrowser> browser = CreateWebBrowser();
    QWidget* view = browser ? browser->CreateView() : nullptr;
    if (view == nullptr) {
        return FALSE;
    }
    // The view paints itself.
    m_bSelfPaint = false;
    if (!AttachNewWidget(view, parent, id, style | WS_CHILD, rect)) {
        return FALSE;
    }
    // Taken over only after the attach succeeded; on an earlier return the local pointer destroys
    // the new browser.
    m_pBrowser = std::move(browser);
    return TRUE;
}

void CWebBrowser2::Navigate(const char* url, const char*, const char*, const char*, const char*) {
    if (GetSafeHwnd() == 0 || !m_pBrowser || url == nullptr) {
        return;
    }
    m_pBrowser->Navigate(url);
}

#pragma once
// The browser control of a device map window: a child window whose widget is the view of
// the registered browser (IWebBrowser.h). Create fails when no browser is registered or
// its view cannot be made.
//
// UI thread only.

#include <memory>

#include "platform/window/CWnd.h"

class IWebBrowser;

class CWebBrowser2 : public CWnd {
public:
    CWebBrowser2();
    ~CWebBrowser2() override;

    // The control with `style` at `rect` in `parent`'s client area, control id `id`.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Loads `url` (ANSI, an encoded URL). Flags, target frame, post data and headers are
    // passed empty by every caller and are not used. Nothing without the window.
    void Navigate(const char* url, const char* flags = nullptr, const char* targetFrame = nullptr,
                  const char* postData = nullptr, const char* headers = nullptr);

private:
    std::unique_ptr<IWebBrowser> m_pBrowser;
};

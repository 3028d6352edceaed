#pragma once
// The web browser that a device map window shows, behind a small interface so that the
// dialogs need no browser engine: the program registers its engine's factory at start-up
// (ui/webview, linked by the program only), tests register a recording browser, and where
// none is registered no browser can be made and no map window opens.
//
// UI thread only (the factory may be set before the QApplication exists).

#include <memory>
#include <string>

class QWidget;

class IWebBrowser {
public:
    virtual ~IWebBrowser() = default;
    // Makes the browser's view, once. The caller's window takes the widget as its own; the
    // browser never uses the view after it is gone, and deletes a view still there when it is
    // destroyed itself (a window's widget is deleted later, which may be never once the event
    // loop has ended). So the browser is destroyed outside the view's own events. Null when
    // the view cannot be made.
    virtual QWidget* CreateView() = 0;
    // Loads the URL (an absolute URL, already encoded). Nothing without a live view.
    virtual void Navigate(const std::string& url) = 0;
};

typedef std::unique_ptr<IWebBrowser> (*WebBrowserFactory)();

// Null removes the factory.
void SetWebBrowserFactory(WebBrowserFactory factory);
// A new browser from the registered factory; null without one.
std::unique_ptr<IWebBrowser> CreateWebBrowser();

/*
 * Keeps one factory pointer for the program and calls it for each new browser.
 */
#include "ui/dialogs/IWebBrowser.h"

namespace {

WebBrowserFactory g_factory = nullptr;

}  // namespace

void SetWebBrowserFactory(WebBrowserFactory factory) { g_factory = factory; }

std::unique_ptr<IWebBrowser> CreateWebBrowser() {
    return g_factory ? g_factory() : nullptr;
}

#include "ui/webview/WebEngineBrowser.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <cstdlib>
#include <memory>

#include "ui/dialogs/IWebBrowser.h"

namespace {

class WebEngineBrowser : public IWebBrowser {
public:
    // The page goes with the view, before the engine's profile, which ends with the
    // application.
    ~WebEngineBrowser() override { delete m_view.data(); }
    QWidget* CreateView() override {
        m_view = new QWebEngineView;
        return m_view;
    }
    void Navigate(const std::string& url) override {
        if (m_view) {
            // The URL is encoded already; strict parsing keeps it as it stands.
            m_view->setUrl(QUrl(QString::fromLatin1(url.data(), static_cast<int>(url.size())),
                                QUrl::StrictMode));
        }
    }

private:
    // Null once the view is gone with its window.
    QPointer<QWebEngineView> m_view;
};

std::unique_ptr<IWebBrowser> MakeWebEngineBrowser() { return std::make_unique<WebEngineBrowser>(); }

}  // namespace

void InstallWebEngineBrowser() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    SetWebBrowserFactory(&MakeWebEngineBrowser);
}

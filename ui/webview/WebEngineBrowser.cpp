#include "ui/webview/WebEngineBrowser.h"

#include <unistd.h>

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <cstdlib>
#include <memory>

#include "ui/dialogs/IWebBrowser.h"

namespace {

// Esc belongs to the map window wherever the focus is, as a dialog takes it from its
// controls: pressed inside the page (the engine's own child widgets), it goes to the view,
// whose window closes on it.
class EscapeToView : public QObject {
public:
    explicit EscapeToView(QWidget* view) : QObject(view), m_view(view) { view->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                child->installEventFilter(this);
            }
        } else if (event->type() == QEvent::KeyPress && watched != m_view) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                QKeyEvent forwarded(QEvent::KeyPress, Qt::Key_Escape, key->modifiers());
                QCoreApplication::sendEvent(m_view, &forwarded);
                return true;
            }
        }
        return false;
    }

private:
    QWidget* m_view;
};

class WebEngineBrowser : public IWebBrowser {
public:
    // The page goes with the view, before the engine's profile, which ends with the
    // application.
    ~WebEngineBrowser() override { delete m_view.data(); }
    QWidget* CreateView() override {
        m_view = new QWebEngineView;
        new EscapeToView(m_view);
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

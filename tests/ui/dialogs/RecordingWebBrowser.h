#pragma once
// A browser for the device map window's tests: its view is a plain widget and every
// navigation is recorded, in order, in one log that the tests read and clear. Registered
// for the life of a scope.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/IWebBrowser.h"

struct WebBrowserLog {
    std::vector<std::string> urls;
    int views = 0;
};

inline WebBrowserLog& RecordedBrowsing() {
    static WebBrowserLog log;
    return log;
}

class RecordingWebBrowser : public IWebBrowser {
public:
    ~RecordingWebBrowser() override { delete m_view.data(); }
    QWidget* CreateView() override {
        m_view = new QWidget;
        ++RecordedBrowsing().views;
        return m_view;
    }
    void Navigate(const std::string& url) override {
        if (m_view) {
            RecordedBrowsing().urls.push_back(url);
        }
    }

private:
    QPointer<QWidget> m_view;
};

class RecordingWebBrowserScope {
public:
    RecordingWebBrowserScope() {
        RecordedBrowsing() = WebBrowserLog();
        SetWebBrowserFactory([]() -> std::unique_ptr<IWebBrowser> {
            return std::make_unique<RecordingWebBrowser>();
        });
    }
    ~RecordingWebBrowserScope() { SetWebBrowserFactory(nullptr); }
    RecordingWebBrowserScope(const RecordingWebBrowserScope&) = delete;
    RecordingWebBrowserScope& operator=(const RecordingWebBrowserScope&) = delete;
};

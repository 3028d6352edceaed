#include "support/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ThreadOwner.h"
#include "platform/window/FontAlias.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "nuvro-test";
        static char* argv[] = {name, nullptr};
        // The tests run on this thread, as the program runs on the thread of its event loop.
        PlatformUIThread().Set();
        m_app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        InstallFontAliases();
        // A first start takes the interface language from the locale; the windows under test
        // are the Chinese (PRC) ones whatever the machine's locale is. Set after the
        // application has applied the locale, so only the language choice reads it.
        setenv("LC_MESSAGES", "zh_CN.UTF-8", 1);
        // A test that sets no data folder of its own gets the scratch one, not the user's:
        // loading the language stores its index there.
        const char* home = std::getenv("NUVRO_HOME");
        const char* scratch = std::getenv("NUVRO_TEST_TMP");
        if ((!home || !*home) && scratch && *scratch) {
            setenv("NUVRO_HOME", (std::string(scratch) + "/home").c_str(), 1);
        }
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void PumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

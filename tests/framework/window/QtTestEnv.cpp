/*
 * Creates the process's one QApplication on first demand and stores test images where the program
 * will look for its assets. EnsureQtApp marks the UI thread, builds the application, then points
 * both roots at directories named for this process. The gtest environment drops the application
 * once the last test is done.
 */
#include "framework/window/QtTestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "platform/PathResolver.h"
#include "platform/ThreadOwner.h"
#include "platform/window/FontAlias.h"

namespace {
std::unique_ptr<QApplication> g_app;

// The application goes before the process's static objects do: Qt cannot end later.
class QtAppEnvironment : public ::testing::Environment {
public:
    // gtest calls this after the last test, inside RUN_ALL_TESTS; reset does nothing when no test
    // created the application.
    void TearDown() override { g_app.reset(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

std::string MakeRoot(const char* leaf) {
    const char* base = getenv("NUVRO_TEST_TMP");
    // The process id in the name keeps test binaries that run side by side out of each other's
    // files.
    std::string root = std::string(base != nullptr ? base : "/tmp") + "/framework_window/" + leaf +
                       "-" + std::to_string(getpid());
    QDir().mkpath(QString::fromStdString(root));
    return root;
}
std::string AssetPath(const char* relativeName) {
    std::string rel = relativeName;
    for (char& c : rel) {
        if (c == '\\') {
            c = '/';
        }
    }
    return TestAssetRoot() + "/" + rel;
}
}  // namespace

void EnsureQtApp() {
    if (!g_app) {
        // QApplication keeps references to argc and argv, so both must outlive it and cannot be
        // plain locals.
        static int argc = 1;
        static char name[] = "framework_window_test";
        static char* argv[] = {name, nullptr};
        PlatformUIThread().Set();
        g_app = std::make_unique<QApplication>(argc, argv);
        InstallFontAliases();
        SetAssetRootOverride(TestAssetRoot());
        SetDataRootOverride(MakeRoot("data"));
    }
}

const std::string& TestAssetRoot() {
    static const std::string root = MakeRoot("assets");
    return root;
}

bool WriteAssetBmp(const char* relativeName, const QImage& image) {
    std::string path = AssetPath(relativeName);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    return image.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "BMP");
}

void RemoveAsset(const char* relativeName) { QFile::remove(QString::fromStdString(AssetPath(relativeName))); }

void PumpEvents(int ms) {
    QElapsedTimer t;
    t.start();
    // The time is checked after the pass, so even 0 ms handles pending events once.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

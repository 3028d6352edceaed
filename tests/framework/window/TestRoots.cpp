/*
 * Gives a test process its own asset and data directories and writes test images into the first.
 * UseTestRoots redirects the program's lookups; the image helpers build their paths from the same
 * root, so what a test writes is what the program finds.
 */
#include "framework/window/TestRoots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <cstdlib>

#include "platform/PathResolver.h"

namespace {

std::string MakeRoot(const char* leaf) {
    const char* base = getenv("NUVRO_TEST_TMP");
    std::string root = std::string(base != nullptr ? base : "/tmp") + "/framework_window/" + leaf +
                       "-" + std::to_string(getpid());
    QDir().mkpath(QString::fromStdString(root));
    return root;
}
std::string AssetPath(const char* relativeName) {
    std::string rel = relativeName;
    // Program names use backslashes: "skin\\x.bmp" becomes skin/x.bmp below the root.
    for (char& c : rel) {
        if (c == '\\') {
            c = '/';
        }
    }
    return TestAssetRoot() + "/" + rel;
}
}  // namespace

void UseTestRoots() {
    // The initialiser of a static local runs once, so repeated calls from every fixture cost
    // nothing and leave the roots alone.
    static const bool set = [] {
        SetAssetRootOverride(TestAssetRoot());
        SetDataRootOverride(MakeRoot("data"));
        return true;
    }();
    (void)set;
}

const std::string& TestAssetRoot() {
    static const std::string root = MakeRoot("assets");
    return root;
}

bool WriteAssetBmp(const char* relativeName, const QImage& image) {
    std::string path = AssetPath(relativeName);
    // Saving an image creates no directories, so the parent path must exist first.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    return image.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "BMP");
}

void RemoveAsset(const char* relativeName) { QFile::remove(QString::fromStdString(AssetPath(relativeName))); }

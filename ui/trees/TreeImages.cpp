/*
 * Cuts one bitmap strip into the shared tree icons, making white transparent, and keeps them in a
 * global list until it is freed.
 */
#include "ui/trees/TreeImages.h"

#include <QImage>

#include "framework/window/CTreeCtrl.h"
#include "platform/window/GdiObjects.h"

CImageList* g_TreeImageList = nullptr;

namespace {
constexpr int kIconSize = 16;
constexpr QRgb kMaskColour = 0xFFFFFFFF;  // white
}  // namespace

bool BuildTreeImageList() {
    if (g_TreeImageList != nullptr) {
        // A failed build leaves an empty list behind, so later calls return false without loading
        // again until FreeTreeImageList resets the pointer.
        return g_TreeImageList->GetImageCount() == TI_COUNT;
    }
    g_TreeImageList = new CImageList();
    CBitmap bitmap;
    if (!bitmap.LoadFromAsset("skin\\res\\bitmap151.bmp")) {
        return false;
    }
    const QImage& strip = bitmap.GetImage();
    // The strip must be at least 23 * 16 = 368 pixels wide.
    if (strip.width() < TI_COUNT * kIconSize || strip.height() < kIconSize) {
        return false;
    }
    for (int i = 0; i < TI_COUNT; ++i) {
        QImage icon = strip.copy(i * kIconSize, 0, kIconSize, kIconSize)
                          .convertToFormat(QImage::Format_ARGB32);
        // Added masked: every white pixel is transparent.
        for (int y = 0; y < icon.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
            for (int x = 0; x < icon.width(); ++x) {
                // Setting the alpha bits first compares colour alone, so 0x00FFFFFF also counts as
                // white.
                if ((line[x] | 0xFF000000) == kMaskColour) {
                    line[x] = 0;
                }
            }
        }
        g_TreeImageList->Add(icon);
    }
    return true;
}

void FreeTreeImageList() {
    delete g_TreeImageList;
    g_TreeImageList = nullptr;
}

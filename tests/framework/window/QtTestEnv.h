#pragma once
// One Qt application for a window test binary, with test-owned asset and data roots: the
// skins a test needs are written into the asset root by the test itself.

#include <QApplication>
#include <QImage>
#include <string>

// The application and the roots; created on first use.
void EnsureQtApp();
// The asset root of this test binary (skins are written below it).
const std::string& TestAssetRoot();
// Writes a BMP below the asset root under a program-relative name ("skin\\x.bmp").
bool WriteAssetBmp(const char* relativeName, const QImage& image);
// Removes one asset again.
void RemoveAsset(const char* relativeName);
// Lets posted messages, timers and paints run for about ms.
void PumpEvents(int ms);

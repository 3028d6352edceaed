#pragma once
// Test-owned asset and data roots for the window tests of the framework: the skins a test
// needs are written into the asset root by the test itself. The Qt application and the event
// pumps are those of every window test (support/QtTestEnvironment.h, nuvro_qt_test_env).

#include <QImage>
#include <string>

#include "support/QtTestEnvironment.h"

// Points the program's asset and data roots at this test binary's own; once is enough.
void UseTestRoots();
// The asset root of this test binary (skins are written below it).
const std::string& TestAssetRoot();
// Writes a BMP below the asset root under a program-relative name ("skin\\x.bmp").
bool WriteAssetBmp(const char* relativeName, const QImage& image);
// Removes one asset again.
void RemoveAsset(const char* relativeName);

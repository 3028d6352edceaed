/*
 * Installs both render-side hooks that the video code calls back into.
 */
#include "libs/mevik/render/MevikRender.h"

#include "libs/mevik/render/CaptureDevicePages.h"
#include "libs/mevik/render/VideoSurfaceProvider.h"

void InitMevikRender() {
    InstallVideoSurfaceProvider();
    InstallCaptureDialogHost();
}

#pragma once
// The device pages of a capture (picture adjustments, video input) are Qt dialogs of the
// render library; video code reaches them through this interface, which the render library
// installs at start-up. Without a host the pages do nothing.

#include <memory>
#include <string>

#include "platform/Win32Types.h"

class ICaptureDialogHost {
public:
    virtual ~ICaptureDialogHost() = default;
    // UI thread. devicePath: the V4L2 node; owner: the capture's window (may be 0).
    virtual void ShowAdjustPage(const std::string& devicePath, HWND owner) = 0;
    virtual void ShowInputPage(const std::string& devicePath, HWND owner) = 0;
};

// Any thread. Null removes the host.
void SetCaptureDialogHost(std::shared_ptr<ICaptureDialogHost> host);
std::shared_ptr<ICaptureDialogHost> GetCaptureDialogHost();

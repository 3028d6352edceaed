#pragma once
// Internal to the window layer: how a control tells its parent what happened.

#include "platform/window/CWnd.h"
#include "platform/window/CWndBridge.h"

// Sends WM_COMMAND (MAKEWPARAM(id, code), the control's handle) to the control's parent,
// synchronously as Win32 controls do. UI thread.
inline void NotifyParentCommand(CWnd* control, UINT code) {
    CWnd* parent = control ? control->GetParent() : nullptr;
    if (!parent) {
        return;
    }
    DispatchWindowMessage(parent->GetSafeHwnd(), WM_COMMAND,
                          MAKEWPARAM(static_cast<int>(control->GetDlgCtrlID()),
                                     static_cast<int>(code)),
                          static_cast<LPARAM>(control->GetSafeHwnd()), false);
}

#pragma once
// A push or check button that keeps the enable and check state it should have; dialogs set
// the flags as their state changes and apply both at once.

#include "platform/window/Controls.h"

class CZRButton2 : public CButton {
public:
    // UI thread only.
    void SetEnableState(BYTE enable) { m_bEnable = enable; }
    void SetCheckState(BYTE check) { m_bCheck = check; }
    BYTE GetEnableState() const { return m_bEnable; }
    BYTE GetCheckState() const { return m_bCheck; }
    // Enables or disables the button by the enable flag and sets its check by the check flag.
    void ApplyState();

protected:
    BYTE m_bEnable = 1;
    BYTE m_bCheck = 0;
};

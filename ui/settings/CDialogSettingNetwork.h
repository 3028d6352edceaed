#pragma once
// The network page of the settings window: the addresses of this machine's adapters and the
// management-server login. For now a bare page of its template on the settings page base: it
// takes the keyboard walk and closes the window on cancel.
//
// UI thread only.

#include "ui/settings/CDialogSettingPage.h"

constexpr UINT IDD_SETTING_NETWORK = 17095;

class CDialogSettingNetwork : public CDialogSettingPage {
public:
    explicit CDialogSettingNetwork(CWnd* parent);
};

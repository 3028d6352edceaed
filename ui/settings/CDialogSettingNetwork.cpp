#include "ui/settings/CDialogSettingNetwork.h"

#include "platform/window/DialogTemplate.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

void SettingNetworkTemplate(DialogTemplate& t) { SettingPageFrame(t); }
const DialogTemplateRegistrar kSettingNetworkTemplate(IDD_SETTING_NETWORK, SettingNetworkTemplate);

}  // namespace

CDialogSettingNetwork::CDialogSettingNetwork(CWnd* parent) : CDialogSettingPage(IDD_SETTING_NETWORK, parent) {}

#include "ui/settings/CDialogSettingVideo.h"

#include "platform/window/DialogTemplate.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

void SettingVideoTemplate(DialogTemplate& t) { SettingPageFrame(t); }
const DialogTemplateRegistrar kSettingVideoTemplate(IDD_SETTING_VIDEO, SettingVideoTemplate);

}  // namespace

CDialogSettingVideo::CDialogSettingVideo(CWnd* parent) : CDialogSettingPage(IDD_SETTING_VIDEO, parent) {}

void CDialogSettingVideo::SetRemoteSettings(const tag_REMOTE_VIDEO_SETTING*, const tag_REMOTE_DEVICE_LIST*) {}

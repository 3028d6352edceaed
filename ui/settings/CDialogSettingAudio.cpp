#include "ui/settings/CDialogSettingAudio.h"

#include "platform/window/DialogTemplate.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

void SettingAudioTemplate(DialogTemplate& t) { SettingPageFrame(t); }
const DialogTemplateRegistrar kSettingAudioTemplate(IDD_SETTING_AUDIO, SettingAudioTemplate);

}  // namespace

CDialogSettingAudio::CDialogSettingAudio(CWnd* parent) : CDialogSettingPage(IDD_SETTING_AUDIO, parent) {}

void CDialogSettingAudio::SetRemoteSettings(const tag_REMOTE_AUDIO_SETTING*, const tag_REMOTE_DEVICE_LIST*,
                                            const tag_REMOTE_DEVICE_LIST*) {}

#include "ui/settings/SettingToolChannel.h"

struct CSettingToolChannel::State {};

CSettingToolChannel::CSettingToolChannel() = default;
CSettingToolChannel::~CSettingToolChannel() = default;
bool CSettingToolChannel::Start(CWnd*, const std::string&) { return false; }
void CSettingToolChannel::Stop() {}
bool CSettingToolChannel::IsRunning() const { return false; }
uint32_t CSettingToolChannel::NativeWindowId(CWnd*) { return 0; }

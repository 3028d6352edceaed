#include "cms/CCMSMeetingMgr.h"

CCMSMeetingMgr::CCMSMeetingMgr() = default;
CCMSMeetingMgr::~CCMSMeetingMgr() = default;

// Overrides

bool CCMSMeetingMgr::Init() { return CCMSDataCallMgr::Init(); }

bool CCMSMeetingMgr::StartSession() { return CCMSDataCallMgr::StartSession(); }

void CCMSMeetingMgr::StopSession() { CCMSDataCallMgr::StopSession(); }

void CCMSMeetingMgr::Uninit() { CCMSDataCallMgr::Uninit(); }

int32_t CCMSMeetingMgr::SetState(int32_t state) { return CCMSDataCallMgr::SetState(state); }

bool CCMSMeetingMgr::GetMeetingVtduInfo(tag_VTDU_INFO* /*out*/) { return false; }

DWORD CCMSMeetingMgr::GetMeetingId() { return 0; }

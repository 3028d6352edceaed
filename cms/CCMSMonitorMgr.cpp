#include "cms/CCMSMonitorMgr.h"

CCMSMonitorMgr::CCMSMonitorMgr() = default;
CCMSMonitorMgr::~CCMSMonitorMgr() = default;

void CCMSMonitorMgr::OnDeviceTalkReply(const BYTE* /*data*/, int32_t /*len*/) {}

void CCMSMonitorMgr::OnDeviceControl(const BYTE* /*data*/, int32_t /*len*/) {}

// Overrides

bool CCMSMonitorMgr::Init() { return CCMSMessageMgr::Init(); }

bool CCMSMonitorMgr::StartSession() { return CCMSMessageMgr::StartSession(); }

void CCMSMonitorMgr::StopSession() { CCMSMessageMgr::StopSession(); }

void CCMSMonitorMgr::Uninit() { CCMSMessageMgr::Uninit(); }

int32_t CCMSMonitorMgr::SetState(int32_t state) { return CCMSMessageMgr::SetState(state); }


#include "cms/CCMSUserCallMgr.h"

CCMSUserCallMgr::CCMSUserCallMgr() = default;
CCMSUserCallMgr::~CCMSUserCallMgr() = default;

void CCMSUserCallMgr::OnRelay(DWORD /*peer*/, DWORD /*relayType*/, const BYTE* /*data*/,
                              int32_t /*len*/) {}

// Overrides

bool CCMSUserCallMgr::Init() { return CCMSMonitorMgr::Init(); }

bool CCMSUserCallMgr::StartSession() { return CCMSMonitorMgr::StartSession(); }

void CCMSUserCallMgr::StopSession() { CCMSMonitorMgr::StopSession(); }

void CCMSUserCallMgr::Uninit() { CCMSMonitorMgr::Uninit(); }

int32_t CCMSUserCallMgr::SetState(int32_t state) { return CCMSMonitorMgr::SetState(state); }

int32_t CCMSUserCallMgr::GetCallType() { return m_iCallType; }

DWORD CCMSUserCallMgr::GetCallPeer() { return m_dwCallPeer; }

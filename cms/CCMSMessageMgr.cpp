#include "cms/CCMSMessageMgr.h"

CCMSMessageMgr::CCMSMessageMgr() = default;
CCMSMessageMgr::~CCMSMessageMgr() = default;

void CCMSMessageMgr::OnChatMessage(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}

// Overrides

bool CCMSMessageMgr::Init() { return CCMSessionTCP::Init(); }

bool CCMSMessageMgr::StartSession() { return CCMSessionTCP::StartSession(); }

void CCMSMessageMgr::StopSession() { CCMSessionTCP::StopSession(); }

void CCMSMessageMgr::Uninit() { CCMSessionTCP::Uninit(); }

int32_t CCMSMessageMgr::SetState(int32_t state) { return CCMSessionTCP::SetState(state); }


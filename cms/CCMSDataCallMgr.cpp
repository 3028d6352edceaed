/*
 * Passes each session call straight to the user-call layer and hands back any result unchanged, so
 * this level of the chain holds no state.
 */
#include "cms/CCMSDataCallMgr.h"

CCMSDataCallMgr::CCMSDataCallMgr() = default;
CCMSDataCallMgr::~CCMSDataCallMgr() = default;

// Overrides

bool CCMSDataCallMgr::Init() { return CCMSUserCallMgr::Init(); }

bool CCMSDataCallMgr::StartSession() { return CCMSUserCallMgr::StartSession(); }

void CCMSDataCallMgr::StopSession() { CCMSUserCallMgr::StopSession(); }

void CCMSDataCallMgr::Uninit() { CCMSUserCallMgr::Uninit(); }

int32_t CCMSDataCallMgr::SetState(int32_t state) { return CCMSUserCallMgr::SetState(state); }


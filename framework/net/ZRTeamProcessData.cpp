#include "framework/net/ZRTeamProcessData.h"

#include "framework/net/ZRTeamManager.h"

ZRTeamProcessData::~ZRTeamProcessData() { Stop(); }

bool ZRTeamProcessData::Start(ZRTeamManager* manager) {
    m_bStop.store(0);
    m_pManager.store(manager);
    if (!ZRThread::Start()) {
        m_bStop.store(1);
        return false;
    }
    return true;
}

void ZRTeamProcessData::Stop() {
    m_bStop.store(1);
    m_pWake->Set();
    ZRThread::Stop();
}

void ZRTeamProcessData::Run() {
    while (m_bStop.load() == 0) {
        ZRTeamManager* manager = m_pManager.load();
        if (manager == nullptr || !manager->ProcessData()) {
            m_pWake->Wait(10);
        }
    }
}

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
    int idle = 0;
    while (m_bStop.load() == 0) {
        m_nPasses.fetch_add(1);
        ZRTeamManager* manager = m_pManager.load();
        if (manager != nullptr && manager->ProcessData()) {
            idle = 0;
            continue;
        }
        // The looks after data let the receive buffers count their idle takes; with none
        // of them pending, only new data (the receive threads set the event) brings work.
        if (idle < kLooksAfterData) {
            ++idle;
            if (m_pWake->Wait(kLookMs)) {
                idle = 0;
            }
        } else {
            m_pWake->Wait(INFINITE_WAIT);
            idle = 0;
        }
    }
}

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

bool ZRTeamProcessData::Pass() {
    m_nPasses.fetch_add(1);
    ZRTeamManager* manager = m_pManager.load();
    return manager != nullptr && manager->ProcessData();
}

void ZRTeamProcessData::Run() {
    // Whether buffers that held data may still be waiting for their idle passes.
    bool looksDue = false;
    while (m_bStop.load() == 0) {
        if (Pass()) {
            looksDue = true;
            continue;
        }
        if (!looksDue) {
            // Nothing pending anywhere: only new data (the receive threads set the event)
            // brings work.
            m_pWake->Wait(INFINITE_WAIT);
            continue;
        }
        if (m_pWake->Wait(kSilenceMs)) {
            continue;  // more data; the looks wait for the next silence
        }
        // Silence: the passes that let every drained buffer count its idle takes and go.
        looksDue = false;
        for (int i = 0; i < kLooksAfterData && m_bStop.load() == 0; ++i) {
            if (Pass()) {
                looksDue = true;
                break;
            }
        }
    }
}

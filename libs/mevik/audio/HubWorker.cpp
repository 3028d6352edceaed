#include "libs/mevik/audio/HubWorker.h"

#include "platform/PlatformThread.h"

CHubWorker::~CHubWorker() {
    m_stop.store(true);
    if (m_bHaveThread && !IsWorkerThread()) PlatformThread::Join(m_thread);
}

bool CHubWorker::IsWorkerThread() const {
    return m_bHaveThread && PlatformThread::IsCurrent(m_thread);
}

void* CHubWorker::Entry(void* arg) {
    CHubWorker* self = static_cast<CHubWorker*>(arg);
    self->m_body(self->m_stop);
    return nullptr;
}

bool CHubWorker::Start(Body body) {
    if (m_bRunning) return true;
    if (m_bHaveThread) {
        if (IsWorkerThread()) {
            // Stopped from inside its own body and restarted there: keep going.
            m_stop.store(false);
            m_bRunning = true;
            return true;
        }
        PlatformThread::Join(m_thread);
        m_bHaveThread = false;
    }
    m_body = std::move(body);
    m_stop.store(false);
    if (!PlatformThread::Create(&m_thread, &CHubWorker::Entry, this)) return false;
    m_bHaveThread = true;
    m_bRunning = true;
    return true;
}

void CHubWorker::Stop() {
    if (!m_bRunning) return;
    m_bRunning = false;
    m_stop.store(true);
    if (IsWorkerThread()) return;
    PlatformThread::Join(m_thread);
    m_bHaveThread = false;
}

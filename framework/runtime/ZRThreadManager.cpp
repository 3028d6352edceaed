/*
 * Runs an event's body on the inherited thread; Start joins the earlier body before it replaces
 * the param and event that Run reads on the new thread.
 */
#include "framework/runtime/ZRThreadManager.h"

bool ZRThreadManager::Start(DWORD param, ZRThreadManagerEvent* event) {
    m_bStop.store(1);
    ZRThread::Stop();
    m_dwParam.store(param);
    m_bStop.store(0);
    m_pEvent.store(event);
    return ZRThread::Start();
}

void ZRThreadManager::Stop() {
    m_bStop.store(1);
    ZRThread::Stop();
    m_pEvent.store(nullptr);
}

void ZRThreadManager::Run() {
    ZRThreadManagerEvent* event = m_pEvent.load();
    if (event != nullptr) {
        event->OnThreadRun(m_dwParam.load());
    }
}

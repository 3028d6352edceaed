#include "libs/mevik/audio/HubWorker.h"

#include "platform/PlatformThread.h"

CHubWorker::~CHubWorker() {
    if (m_run) m_run->stop.store(true);
    if (!IsOnWorker()) WaitEnded();
}

namespace {
// The run whose body the calling thread executes, if any.
thread_local const void* t_currentRun = nullptr;
}  // namespace

bool CHubWorker::IsOnWorker() const {
    return m_run && t_currentRun == m_run.get();
}

void* CHubWorker::Entry(void* arg) {
    // Takes over the reference Start made for it.
    std::shared_ptr<Run> run(*static_cast<std::shared_ptr<Run>*>(arg));
    delete static_cast<std::shared_ptr<Run>*>(arg);
    t_currentRun = run.get();
    run->body(run->stop);
    t_currentRun = nullptr;
    std::lock_guard<std::mutex> lock(run->lock);
    run->bDone = true;
    run->ended.notify_all();
    return nullptr;
}

void CHubWorker::WaitEnded() {
    if (!m_run) return;
    if (m_bJoinable) {
        PlatformThread::Join(m_thread);
        m_bJoinable = false;
    } else {
        std::unique_lock<std::mutex> lock(m_run->lock);
        m_run->ended.wait(lock, [this] { return m_run->bDone; });
    }
    m_run.reset();
}

bool CHubWorker::Start(Body body) {
    if (m_bRunning) return true;
    if (m_run) {
        if (IsOnWorker()) {
            // Stopped from inside its own body and restarted there: keep going.
            m_run->stop.store(false);
            m_bRunning = true;
            return true;
        }
        WaitEnded();
    }
    auto run = std::make_shared<Run>();
    run->body = std::move(body);
    auto* handover = new std::shared_ptr<Run>(run);
    if (!PlatformThread::Create(&m_thread, &CHubWorker::Entry, handover)) {
        delete handover;
        return false;
    }
    m_run = std::move(run);
    m_bJoinable = true;
    m_bRunning = true;
    return true;
}

void CHubWorker::Stop() {
    if (!m_bRunning) return;
    m_bRunning = false;
    m_run->stop.store(true);
    if (IsOnWorker()) {
        // It cannot join itself; whoever starts next waits for its end instead.
        if (m_bJoinable) {
            PlatformThread::Detach(m_thread);
            m_bJoinable = false;
        }
        return;
    }
    WaitEnded();
}

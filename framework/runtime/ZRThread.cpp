#include "framework/runtime/ZRThread.h"

#include <cassert>
#include <mutex>

#include "platform/PlatformEvent.h"
#include "platform/PlatformThread.h"

struct ZRThread::Control {
    // Manual reset, signalled while no started body runs.
    PlatformEvent exitEvent{true, true};
    // Guards handle, held, owner, started, cancelled.
    std::mutex mutex;
    pthread_t handle{};
    bool held = false;
    ZRThread* owner = nullptr;
    // The body has begun (Run was entered) / the object died before the body began.
    bool started = false;
    bool cancelled = false;
    std::atomic<bool> running{false};
};

namespace {
// What a new thread receives: its object and a reference that keeps the control alive.
struct ThreadStart {
    std::shared_ptr<void> keep;
    void* control;
};
}  // namespace

ZRThread::ZRThread() : m_control(std::make_shared<Control>()) {
    m_control->owner = this;
    m_control->exitEvent.Set();
}

ZRThread::~ZRThread() {
    std::lock_guard<std::mutex> lock(m_control->mutex);
    m_control->cancelled = true;
    if (m_control->held) {
        // Owner error: the thread object dies while its thread is held. Let the thread
        // finish on its own; a body that has not begun will not run.
        assert(!(m_control->started && m_control->running.load()) &&
               "ZRThread destroyed while its thread runs");
        PlatformThread::Detach(m_control->handle);
        m_control->held = false;
    }
}

void* ZRThread::ThreadEntry(void* arg) {
    ThreadStart* start = static_cast<ThreadStart*>(arg);
    std::shared_ptr<void> keep = std::move(start->keep);
    Control* c = static_cast<Control*>(start->control);
    delete start;

    ZRThread* self = nullptr;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (!c->cancelled) {
            c->started = true;
            self = c->owner;
        }
    }
    if (self != nullptr) {
        self->m_dwThreadId.store(PlatformThread::CurrentThreadId());
        self->Run();
    }
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->running.store(false);
        c->exitEvent.Set();
    }
    return nullptr;
}

bool ZRThread::Start() {
    // Cleared before the thread exists (also when creation fails), so a body that stops
    // itself at once is not undone by this call.
    m_bStopped.store(0);
    Control* c = m_control.get();
    std::unique_lock<std::mutex> lock(c->mutex);
    if (!c->held) {
        // The event goes unsignalled before the thread can run, so a body that returns at
        // once still leaves it set.
        c->exitEvent.Reset();
        c->running.store(true);
        c->started = false;
        auto* start = new ThreadStart{m_control, c};
        pthread_t handle;
        if (PlatformThread::Create(&handle, &ZRThread::ThreadEntry, start)) {
            c->handle = handle;
            c->held = true;
        } else {
            delete start;
            c->running.store(false);
            c->exitEvent.Set();
        }
    }
    // A thread already held keeps its event as it is: unsignalled while its body runs (it is
    // set when the body returns), set when the body already returned, so a later Stop never
    // waits for an event that nobody will set.
    const bool held = c->held;
    lock.unlock();
    return held;
}

void ZRThread::Stop() {
    if (m_bStopped.exchange(1) != 0) {
        return;
    }
    Control* c = m_control.get();
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->held && PlatformThread::IsCurrent(c->handle)) {
            // Stopped from inside its own body: it cannot join itself. The thread releases
            // its handle and ends on its own when Run returns.
            PlatformThread::Detach(c->handle);
            c->held = false;
            return;
        }
    }
    c->exitEvent.Wait(kExitWaitMs);
    pthread_t handle;
    bool join = false;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->held) {
            handle = c->handle;
            c->held = false;
            join = true;
        }
    }
    if (join) {
        PlatformThread::Join(handle);
    }
}

bool ZRThread::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_control->mutex);
    return m_control->held && m_control->running.load();
}

#include "framework/runtime/ZRThread.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <vector>

#include "platform/PlatformEvent.h"
#include "platform/PlatformThread.h"

struct ZRThread::Control {
    // Manual reset, signalled while no body of the object runs (live is 0).
    PlatformEvent exitEvent{true, true};
    // Guards everything below.
    std::mutex mutex;
    pthread_t handle{};
    bool held = false;
    ZRThread* owner = nullptr;
    // The body has begun (Run was entered) / the object died before the body began.
    bool started = false;
    bool cancelled = false;
    // Threads created whose Run has not returned yet, the held one and the released ones.
    int live = 0;
    // Threads that stopped themselves (their handle released, not joined) and have not
    // ended yet. Each removes itself when its Run has returned, so every entry names a
    // thread that still exists.
    std::vector<pthread_t> released;

    bool IsReleasedBody() const {
        return std::any_of(released.begin(), released.end(),
                           [](pthread_t t) { return PlatformThread::IsCurrent(t); });
    }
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
        assert(!(m_control->started && m_control->live > 0) &&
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
        auto mine = std::find_if(c->released.begin(), c->released.end(),
                                 [](pthread_t t) { return PlatformThread::IsCurrent(t); });
        if (mine != c->released.end()) {
            c->released.erase(mine);
        }
        if (--c->live == 0) {
            c->exitEvent.Set();
        }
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
        ++c->live;
        c->started = false;
        auto* start = new ThreadStart{m_control, c};
        pthread_t handle;
        if (PlatformThread::Create(&handle, &ZRThread::ThreadEntry, start)) {
            c->handle = handle;
            c->held = true;
        } else {
            delete start;
            if (--c->live == 0) {
                c->exitEvent.Set();
            }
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
    const bool wasStopped = m_bStopped.exchange(1) != 0;
    Control* c = m_control.get();
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        const bool heldBody = c->held && PlatformThread::IsCurrent(c->handle);
        if (heldBody || c->IsReleasedBody()) {
            // Called by a body of this object: it cannot wait for itself. The first stop
            // from inside releases the handle; the thread ends on its own when Run returns,
            // and the owner's Stop waits for that.
            if (heldBody && !wasStopped) {
                PlatformThread::Detach(c->handle);
                c->released.push_back(c->handle);
                c->held = false;
            }
            return;
        }
        if (wasStopped && c->released.empty()) {
            return;
        }
    }
    c->exitEvent.Wait(kExitWaitMs);
    pthread_t handle;
    bool join = false;
    bool released = false;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->held) {
            handle = c->handle;
            c->held = false;
            join = true;
        }
        released = !c->released.empty();
    }
    if (join) {
        PlatformThread::Join(handle);
    }
    if (released) {
        // A body that stopped itself cannot be joined: its end is the exit event.
        c->exitEvent.Wait(INFINITE_WAIT);
    }
}

bool ZRThread::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_control->mutex);
    return m_control->live > 0;
}

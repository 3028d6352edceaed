/*
 * Queues messages from any thread until PumpMessages or WaitAndPump runs the handler on them in
 * order of arrival. A send from the thread that built the window skips the queue and calls the
 * handler at once; a send from another thread blocks until a pump has handled it or the window
 * closes. One mutex guards the queue, the closed flag and the reply slots, and one condition
 * variable wakes pumps and senders alike. The handler runs with that mutex released, so it can
 * post, send or call Destroy.
 */
#include "platform/MessageOnlyWindow.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/WindowRegistry.h"

namespace {
// Shared by the waiting sender and the queued message. A sender released by Close may return while
// the handler still runs, and the pump can then still write its result here.
struct SyncSlot {
    bool done = false;
    LRESULT result = 0;
};
struct QueuedMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<SyncSlot> sync;  // set for SendMessage from another thread
};
}  // namespace

class MessageOnlyWindow::Target : public IMessageTarget {
public:
    explicit Target(Handler handler) : m_handler(std::move(handler)), m_owner(pthread_self()) {}

    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bClosed) {
                return false;
            }
            m_queue.push_back({msg, wParam, lParam, nullptr});
        }
        // Senders and a waiting pump share this condition, so waking just one thread could pick a
        // sender and leave the pump asleep.
        m_cond.notify_all();
        return true;
    }

    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The owner would wait for a pump that it has to run itself, so its sends call the handler
        // directly, ahead of messages already queued.
        if (pthread_equal(m_owner, pthread_self())) {
            return IsClosed() ? 0 : m_handler(msg, wParam, lParam);
        }
        auto slot = std::make_shared<SyncSlot>();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_bClosed) {
            return 0;
        }
        m_queue.push_back({msg, wParam, lParam, slot});
        m_cond.notify_all();
        m_cond.wait(lock, [&] { return slot->done || m_bClosed; });
        // A result finished before the close is still returned; a message dropped by the close
        // gives 0.
        return slot->done ? slot->result : 0;
    }

    void Close() {
        // Declared outside the locked block so that the dropped messages are destroyed after the
        // mutex is released.
        std::deque<QueuedMessage> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bClosed = true;
            dropped.swap(m_queue);
        }
        m_cond.notify_all();
    }

    bool IsClosed() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bClosed;
    }

    int Pump() {
        int handled = 0;
        // Messages are taken one by one, so those the handler posts are handled in this same call,
        // and a close from within the handler stops the loop.
        for (;;) {
            QueuedMessage m;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_bClosed || m_queue.empty()) {
                    return handled;
                }
                m = m_queue.front();
                m_queue.pop_front();
            }
            const LRESULT r = m_handler(m.msg, m.wParam, m.lParam);
            ++handled;
            if (m.sync) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m.sync->result = r;
                    m.sync->done = true;
                }
                m_cond.notify_all();
            }
        }
    }

    void WaitForMessage(DWORD ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition guards against spurious wakeups and returns at once when a message is
        // already queued or the window is closed.
        m_cond.wait_for(lock, std::chrono::milliseconds(ms),
                        [this] { return m_bClosed || !m_queue.empty(); });
    }

    size_t Count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }

private:
    const Handler m_handler;
    const pthread_t m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<QueuedMessage> m_queue;
    bool m_bClosed = false;
};

MessageOnlyWindow::MessageOnlyWindow(Handler handler)
    : m_target(std::make_shared<Target>(std::move(handler))),
      m_hWnd(RegisterMessageTarget(m_target)) {}

MessageOnlyWindow::~MessageOnlyWindow() { Destroy(); }

HWND MessageOnlyWindow::GetSafeHwnd() const { return m_target->IsClosed() ? 0 : m_hWnd; }

void MessageOnlyWindow::Destroy() {
    // Clearing the handle makes a second call, such as the destructor's after an explicit Destroy,
    // skip the unregistering; closing the target again has no further effect.
    if (m_hWnd != 0) {
        UnregisterMessageTarget(m_hWnd);
        m_hWnd = 0;
    }
    m_target->Close();
}

int MessageOnlyWindow::PumpMessages() { return m_target->Pump(); }

// Waits at most ms for a first message, then handles all that are queued; 0 means that none came
// or the window is closed.
int MessageOnlyWindow::WaitAndPump(DWORD ms) {
    if (m_target->Count() == 0) {
        m_target->WaitForMessage(ms);
    }
    return m_target->Pump();
}

size_t MessageOnlyWindow::GetQueuedCount() const { return m_target->Count(); }

#pragma once
// An eventfd that ends a select thread's poll() at once. Shared by the thread and the
// channels it serves, so that a channel waking it late never writes to a descriptor that
// was closed (or given to another file) meanwhile.

class ZRPollWake {
public:
    ZRPollWake();
    ~ZRPollWake();
    ZRPollWake(const ZRPollWake&) = delete;
    ZRPollWake& operator=(const ZRPollWake&) = delete;

    // Any thread. The descriptor to poll for reading; -1 when none could be made.
    int Fd() const { return m_hFd; }
    // Any thread. Makes the descriptor readable.
    void Wake();
    // The polling thread, after its poll saw the descriptor readable.
    void Drain();

private:
    const int m_hFd;
};

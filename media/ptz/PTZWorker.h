#pragma once
// The PTZ workers: one queue and one thread per serial port, so that commands from the PTZ
// bar (UI thread), from subscribers (relay processing thread) and from the MCU (meeting
// channel thread) reach the line whole and in arrival order, and no caller waits for the
// port or for a protocol's pauses.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "framework/runtime/ZRThread.h"
#include "media/ptz/PTZFrame.h"

// Where the workers put their bytes: the serial ports, or a recorder in tests.
class IPTZLineWriter {
public:
    virtual ~IPTZLineWriter() = default;
    // Called on the port's worker thread only, one write at a time per port.
    virtual void WriteFrame(DWORD portIndex, const SerialLineSettings& line, const BYTE* data,
                            size_t length) = 0;
};

class CPTZWorkerPool {
public:
    // The highest port index a setting can name.
    static constexpr DWORD kMaxPortIndex = 255;

    // `writer` is borrowed and must outlive the pool.
    explicit CPTZWorkerPool(IPTZLineWriter* writer);
    // Stops every worker; commands still queued are dropped.
    ~CPTZWorkerPool();
    CPTZWorkerPool(const CPTZWorkerPool&) = delete;
    CPTZWorkerPool& operator=(const CPTZWorkerPool&) = delete;

    // Any thread. Queues the plan for its port and returns at once; starts the port's worker
    // on its first command. False (nothing queued) for an empty plan, a port index above
    // kMaxPortIndex or a stopped pool.
    bool Submit(DWORD portIndex, const PTZPlan& plan);
    // Any thread. Waits up to ms for every queue to be written out; true when all are idle.
    bool WaitIdle(DWORD ms);
    // Any thread but a worker. Stops and joins every worker, promptly also in a pause.
    void Stop();

private:
    class Worker;
    Worker* WorkerFor(DWORD portIndex);

    IPTZLineWriter* m_pWriter;  // borrowed

    std::mutex m_mutex;
    bool m_bStopped = false;
    std::unique_ptr<Worker> m_workers[kMaxPortIndex + 1];
};

/*
 * Encodes a PTZ command on the caller's thread and submits the plan to one process-wide worker
 * pool, whose writer puts frames on the serial device. The pool is created by whichever call first
 * reaches Default(), including a wait or a shutdown.
 */
#include "media/ptz/PTZSendCommand.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/ptz/PTZFrame.h"
#include "media/ptz/PTZSerialSetting.h"
#include "media/ptz/PTZWorker.h"

namespace {

const char* FailureText(SerialWriteResult r) {
    switch (r) {
        case SerialWriteResult::OpenFailed: return "cannot open";
        case SerialWriteResult::SetupFailed: return "cannot set the line of";
        default: return "cannot write to";
    }
}

// Writes each frame to the device the pattern setting names for its port. A port that
// fails is skipped for that frame and logged once, until a frame gets through again.
class CSerialLineWriter : public IPTZLineWriter {
public:
    void WriteFrame(DWORD portIndex, const SerialLineSettings& line, const BYTE* data,
                    size_t length) override {
        const std::string path = SerialPortPath(ReadSerialPortPattern(), portIndex);
        int err = 0;
        const SerialWriteResult r = SerialWriteFrame(path, line, data, length, &err);
        // portIndex must not exceed kMaxPortIndex, since it indexes the array directly.
        std::atomic<bool>& failing = m_failing[portIndex];
        if (r == SerialWriteResult::Written) {
            failing.store(false);
            return;
        }
        // exchange returns the previous flag, so only the first failure in a row logs; a
        // successful write clears the flag again.
        if (!failing.exchange(true)) {
            std::fprintf(stderr, "PTZ: %s %s (COM%u): %s\n", FailureText(r), path.c_str(),
                         portIndex + 1, std::strerror(err));
        }
    }

private:
    std::array<std::atomic<bool>, CPTZWorkerPool::kMaxPortIndex + 1> m_failing{};
};

// The writer is declared first so that it is built before the pool that holds its address and
// destroyed after it.
struct DefaultPool {
    CSerialLineWriter writer;
    CPTZWorkerPool pool{&writer};
};

DefaultPool& Default() {
    static DefaultPool p;
    return p;
}

}  // namespace

void PTZSendCommand(DWORD protocol, DWORD portIndex, DWORD baud, DWORD address, BYTE speed,
                    DWORD command, DWORD param) {
    const PTZPlan plan = PTZEncodeCommand(protocol, baud, address, speed, command, param);
    // Returning here also avoids creating the pool for a command that has no frame.
    if (plan.count == 0) return;
    Default().pool.Submit(portIndex, plan);
}

bool PTZWaitIdle(DWORD ms) { return Default().pool.WaitIdle(ms); }

void PTZShutdown() { Default().pool.Stop(); }

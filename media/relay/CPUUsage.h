#pragma once
// Processor load of the whole machine between two readings. The status line, the
// system-information page and the relay server mode each hold a meter of their own, so
// their readings do not disturb one another.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Win32Types.h"

// One sample of the machine's times, in 100-ns units summed over all processors: idle
// time, kernel time (which includes the idle time) and user time.
struct tag_SYSTEM_TIMES {
    uint64_t idle;
    uint64_t kernel;
    uint64_t user;
};

// Reads a sample; false when none can be taken.
using SystemTimesSource = std::function<bool(tag_SYSTEM_TIMES*)>;

// Turns the text of /proc/stat into a sample: idle = idle + iowait; kernel = system + irq +
// softirq + steal + idle; user = user + nice (guest time is already inside user). Ticks of
// 1/clockTicksPerSecond s become 100-ns units. False when the "cpu" line is missing or
// short.
bool ParseProcStat(const std::string& text, long clockTicksPerSecond, tag_SYSTEM_TIMES* out);
// The sample of this machine, from /proc/stat.
bool ReadProcStatTimes(tag_SYSTEM_TIMES* out);

class CPUUsage {
public:
    // Takes the first sample from /proc/stat.
    CPUUsage();
    // Takes its samples from `source` (tests pass fixture readings).
    explicit CPUUsage(SystemTimesSource source);
    virtual ~CPUUsage();

    // Load in percent (0..100) since the previous successful call, or since construction.
    // When no time has passed (or no sample can be taken) it returns 0 and keeps the
    // previous sample as the reference. One thread at a time (the owner's).
    DWORD GetUsage();

private:
    SystemTimesSource m_source;
    tag_SYSTEM_TIMES m_previous;
    tag_SYSTEM_TIMES m_current;
};

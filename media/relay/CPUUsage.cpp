/*
 * Computes processor load as the busy share of the time between two samples of cumulative
 * counters. The constructor takes the first sample, and each successful GetUsage compares a new
 * one with the last and keeps it as the next baseline. The source is replaceable, and
 * ReadProcStatTimes is the default.
 */
#include "media/relay/CPUUsage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

bool ParseProcStat(const std::string& text, long clockTicksPerSecond, tag_SYSTEM_TIMES* out) {
    if (!out || clockTicksPerSecond <= 0) return false;
    // The aggregate line comes first: "cpu  user nice system idle iowait irq softirq steal ..."
    if (text.compare(0, 4, "cpu ") != 0) return false;
    uint64_t v[8] = {};
    int n = sscanf(text.c_str() + 4,
                   "%" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64
                   " %" SCNu64 " %" SCNu64,
                   &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    if (n < 4) return false;  // the oldest kernels give four fields; later ones are 0
    const uint64_t user = v[0], nice = v[1], system = v[2], idle = v[3], iowait = v[4],
                   irq = v[5], softirq = v[6], steal = v[7];
    // Converts ticks to ten-million-per-second units: at 100 ticks per second one tick becomes
    // 100000.
    const uint64_t scale = 10000000u / static_cast<uint64_t>(clockTicksPerSecond);
    out->idle = (idle + iowait) * scale;
    // Kernel time includes idle time, so GetUsage gets the total as kernel plus user and must
    // subtract idle to find the busy part.
    out->kernel = (system + irq + softirq + steal + idle + iowait) * scale;
    out->user = (user + nice) * scale;
    return true;
}

bool ReadProcStatTimes(tag_SYSTEM_TIMES* out) {
    int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];  // the aggregate line is the first one
    ssize_t n;
    do {
        // One byte is held back for the terminator that sscanf needs.
        n = read(fd, buf, sizeof buf - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    return ParseProcStat(buf, sysconf(_SC_CLK_TCK), out);
}

CPUUsage::CPUUsage() : CPUUsage(SystemTimesSource(ReadProcStatTimes)) {}

CPUUsage::CPUUsage(SystemTimesSource source) : m_source(std::move(source)) {
    memset(&m_previous, 0, sizeof m_previous);
    memset(&m_current, 0, sizeof m_current);
    if (m_source) m_source(&m_previous);
}

CPUUsage::~CPUUsage() = default;

DWORD CPUUsage::GetUsage() {
    if (!m_source || !m_source(&m_current)) return 0;
    int64_t total = static_cast<int64_t>((m_current.kernel + m_current.user) -
                                         (m_previous.kernel + m_previous.user));
    // Returns before the baseline is replaced, so the next call measures from the older sample.
    if (total <= 0) return 0;
    int64_t idle = static_cast<int64_t>(m_current.idle - m_previous.idle);
    int64_t busy = total - idle;
    m_previous = m_current;
    // A counter that went backwards (a fixture, a hot-plugged processor) stays in range.
    if (busy < 0) busy = 0;
    if (busy > total) busy = total;
    // If the total grew by 400 and idle by 300, busy is 100 and the result is 25; fractions are
    // cut off.
    return static_cast<DWORD>(busy * 100 / total);
}

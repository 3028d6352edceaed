#pragma once
// The host status a relay reports to its centre server: a static record (what the machine
// is) and a dynamic one (how loaded it is), sent as answers to the centre's status requests.
//
// Threads: the session's thread.

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/relay/CPUUsage.h"

constexpr uint32_t CCS_CMD_STATUS = 80303;
constexpr uint32_t CCS_STATUS_STATIC = 101;
constexpr uint32_t CCS_STATUS_DYNAMIC = 102;
constexpr size_t CCS_STATIC_RECORD_SIZE = 92;
constexpr size_t CCS_DYNAMIC_RECORD_SIZE = 24;
constexpr size_t CCS_LOGIN_ANSWER_SIZE = 24;

// Where the static record's values come from (tests point them at fixtures).
struct tag_HOST_INFO_FILES {
    std::string osRelease = "/etc/os-release";
    std::string cpuInfo = "/proc/cpuinfo";
    std::string memInfo = "/proc/meminfo";
};

// PRETTY_NAME of an os-release text (quotes stripped), "" when missing.
std::string ParseHostOsName(const std::string& text);
// The first "model name" of a cpuinfo text, "" when missing.
std::string ParseHostCpuName(const std::string& text);
// MemTotal and MemAvailable of a meminfo text in KiB; false when MemTotal is missing.
bool ParseHostMemInfo(const std::string& text, uint64_t* totalKiB, uint64_t* availableKiB);

class CServerStatus {
public:
    explicit CServerStatus(tag_HOST_INFO_FILES files = tag_HOST_INFO_FILES(),
                           SystemTimesSource cpuSource = nullptr);
    virtual ~CServerStatus();

    // Queues [header {magic, command, param, length + 4}][u32 lead][data].
    virtual void SendStatusMessage(uint32_t command, uint32_t param, uint32_t lead,
                                   const uint8_t* data, uint32_t length) = 0;
    // A request of the centre (command 80303): a 4-byte 101 is answered with {101, static},
    // 102 with {102, dynamic}, both with the request's param and the server id as lead;
    // anything else is ignored.
    virtual void OnStatusRequest(uint32_t param, const uint8_t* payload, uint32_t length);
    // 92 bytes: u32 server id; char[40] product; char[40] processor; u32 memory MB; 4 zero.
    virtual void GetStaticInfo(uint8_t* out);
    // 24 bytes: the login answer with the server id at 0, the CPU load at 8 and the memory
    // load at 9 (both percent).
    virtual void GetDynamicInfo(uint8_t* out);

protected:
    uint32_t m_dwServerId = 0;
    uint8_t m_LoginAnswer[CCS_LOGIN_ANSWER_SIZE] = {};

private:
    tag_HOST_INFO_FILES m_Files;
    CPUUsage m_Cpu;
};

/*
 * Answers the centre's status requests from text files of the host, read anew for each record, and
 * packs the values into fixed-size little-endian blocks. OnStatusRequest picks the record by the
 * request's word, a Get method fills it behind that same word, and SendStatusMessage, left to the
 * derived class, sends it. The parsers work on text rather than paths, and a missing value becomes
 * an empty string or a zero field, not a failed answer. The server id and the login answer are
 * protected state that this code reads but does not set.
 */
#include "media/relay/server/CServerStatus.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/ByteOrder.h"

namespace {

// A file that does not open gives "", which the parsers treat like a text without the key.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
        return "";
    }
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The value after "key" and the separator on the first line that starts with key.
std::string ValueOf(const std::string& text, const std::string& key, char separator) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        // Between key and separator only blanks may stand: "model name\t: X" matches the key
        // "model name", while "MemTotalX: 5" is passed over for "MemTotal".
        const size_t sep = line.find(separator, key.size());
        if (sep == std::string::npos || Trim(line.substr(key.size(), sep - key.size())) != "") {
            continue;
        }
        return Trim(line.substr(sep + 1));
    }
    return "";
}

// Stops at the first character that is no digit, so "16384 kB" gives 16384 and an empty value
// gives 0.
uint64_t KiBOf(const std::string& value) {
    uint64_t v = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

}  // namespace

std::string ParseHostOsName(const std::string& text) {
    std::string v = ValueOf(text, "PRETTY_NAME", '=');
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

std::string ParseHostCpuName(const std::string& text) { return ValueOf(text, "model name", ':'); }

bool ParseHostMemInfo(const std::string& text, uint64_t* totalKiB, uint64_t* availableKiB) {
    const std::string total = ValueOf(text, "MemTotal", ':');
    if (total.empty()) {
        return false;
    }
    *totalKiB = KiBOf(total);
    // Older Linux kernels have no MemAvailable line; MemFree then stands in for it.
    const std::string available = ValueOf(text, "MemAvailable", ':');
    *availableKiB = available.empty() ? KiBOf(ValueOf(text, "MemFree", ':')) : KiBOf(available);
    // A total of 0 counts as a failure, so GetDynamicInfo can divide by it after a true result.
    return *totalKiB != 0;
}

CServerStatus::CServerStatus(tag_HOST_INFO_FILES files, SystemTimesSource cpuSource)
    : m_Files(std::move(files)),
      m_Cpu(cpuSource ? std::move(cpuSource) : SystemTimesSource(ReadProcStatTimes)) {}

CServerStatus::~CServerStatus() = default;

void CServerStatus::OnStatusRequest(uint32_t param, const uint8_t* payload, uint32_t length) {
    if (length != 4 || payload == nullptr) {
        return;
    }
    const uint32_t what = GetU32LE(payload);
    if (what == CCS_STATUS_STATIC) {
        uint8_t block[4 + CCS_STATIC_RECORD_SIZE] = {};
        PutU32LE(block, CCS_STATUS_STATIC);
        GetStaticInfo(block + 4);
        SendStatusMessage(CCS_CMD_STATUS, param, m_dwServerId, block, sizeof(block));
    } else if (what == CCS_STATUS_DYNAMIC) {
        uint8_t block[4 + CCS_DYNAMIC_RECORD_SIZE] = {};
        PutU32LE(block, CCS_STATUS_DYNAMIC);
        GetDynamicInfo(block + 4);
        SendStatusMessage(CCS_CMD_STATUS, param, m_dwServerId, block, sizeof(block));
    }
}

void CServerStatus::GetStaticInfo(uint8_t* out) {
    memset(out, 0, CCS_STATIC_RECORD_SIZE);
    PutU32LE(out, m_dwServerId);
    const std::string product = ParseHostOsName(ReadText(m_Files.osRelease));
    const std::string processor = ParseHostCpuName(ReadText(m_Files.cpuInfo));
    // Each text keeps a terminator in its 40 bytes.
    memcpy(out + 4, product.data(), product.size() < 39 ? product.size() : 39);
    memcpy(out + 44, processor.data(), processor.size() < 39 ? processor.size() : 39);
    uint64_t total = 0, available = 0;
    if (ParseHostMemInfo(ReadText(m_Files.memInfo), &total, &available)) {
        PutU32LE(out + 84, static_cast<uint32_t>(total / 1024));
    }
}

void CServerStatus::GetDynamicInfo(uint8_t* out) {
    // The copy comes first: the id, CPU and memory fields are then written over it, and the
    // remaining bytes go back as the login answer held them.
    memcpy(out, m_LoginAnswer, CCS_DYNAMIC_RECORD_SIZE);
    PutU32LE(out, m_dwServerId);
    const DWORD cpu = m_Cpu.GetUsage();
    out[8] = static_cast<uint8_t>(cpu > 100 ? 100 : cpu);
    uint64_t total = 0, available = 0;
    uint8_t load = 0;
    // Both values are unsigned, so more available than total would wrap the subtraction. With 8000
    // KiB total and 2000 available the load is 6000 * 100 / 8000 = 75; without usable values it
    // stays 0.
    if (ParseHostMemInfo(ReadText(m_Files.memInfo), &total, &available) && available <= total) {
        load = static_cast<uint8_t>((total - available) * 100 / total);
    }
    out[9] = load;
}

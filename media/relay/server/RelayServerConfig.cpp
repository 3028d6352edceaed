/*
 * Reads the two settings files and builds the paths to them. LoadVTDUConfigFile takes its values
 * by position from a plain token list, LoadRelayProgramSettings by key from an ini section, and
 * both replace missing values with defaults. The path functions expect the folder that
 * RelayInstallFolder returns, which has no trailing slash unless it is the root itself.
 */
#include "media/relay/server/RelayServerConfig.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

namespace {

// A port token: a decimal number in 1..65535, anything else 0.
uint16_t ParsePort(const std::string& token) {
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range check;
    // "000080" is refused for its length.
    if (token.empty() || token.size() > 5) {
        return 0;
    }
    uint32_t v = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return 0;
        }
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v >= 1 && v <= 65535 ? static_cast<uint16_t>(v) : 0;
}

// Clearing the field first supplies the terminator: a char[10] takes at most 9 characters and its
// last byte stays 0.
template <size_t N>
void CopyCut(char (&field)[N], const std::string& token) {
    memset(field, 0, N);
    memcpy(field, token.data(), token.size() < N - 1 ? token.size() : N - 1);
}

}  // namespace

bool LoadVTDUConfigFile(const std::string& path, tag_VTDU_CONFIG* out) {
    *out = tag_VTDU_CONFIG();
    std::ifstream in(path);
    if (in) {
        std::vector<std::string> tokens;
        std::string token;
        while (tokens.size() < 6 && in >> token) {
            tokens.push_back(token);
        }
        // Each field is set only when its token exists, so a short file keeps the defaults of the
        // later ones. The order of the tokens is the format: one left out in the middle shifts all
        // that follow.
        if (tokens.size() > 0) out->usAnnouncedPort = ParsePort(tokens[0]);
        if (tokens.size() > 1) CopyCut(out->szCcsHost, tokens[1]);
        if (tokens.size() > 2) out->usCcsPort = ParsePort(tokens[2]);
        if (tokens.size() > 3) CopyCut(out->szAccount, tokens[3]);
        if (tokens.size() > 4) CopyCut(out->szPassword, tokens[4]);
        if (tokens.size() > 5) out->usListenPort = ParsePort(tokens[5]);
        if (out->usListenPort == 0) {
            out->usListenPort = kVtduDefaultListenPort;
        }
    }
    // The default password is empty, so a missing file, or one with fewer than five tokens, ends
    // in false although the other fields are filled.
    return out->usAnnouncedPort != 0 && out->szCcsHost[0] != '\0' && out->usCcsPort != 0 &&
           out->szPassword[0] != '\0' && out->szAccount[0] != '\0';
}

tag_RELAY_PROGRAM_SETTINGS LoadRelayProgramSettings(const std::string& path) {
    tag_RELAY_PROGRAM_SETTINGS s;
    const int workers = IniReadInt(path, "Relay", "Workers", 1);
    // The range is applied while the value is still signed: -3 becomes 1 and 5000 becomes 1024,
    // where a direct cast would turn -3 into a huge count.
    s.dwWorkers = workers < 1 ? 1 : (workers > 1024 ? 1024 : static_cast<uint32_t>(workers));
    s.bCcs = IniReadInt(path, "Relay", "Ccs", 1) != 0 ? 1 : 0;
    s.watchdogHost = IniReadString(path, "Relay", "WatchdogHost", "127.0.0.1");
    const int port = IniReadInt(path, "Relay", "WatchdogPort", 9999);
    // Checked before the narrowing: 70000 falls back to 9999 instead of being cut to 4464.
    s.usWatchdogPort = port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 9999;
    s.bTakeoverCheck = IniReadInt(path, "Relay", "TakeoverCheck", 1) != 0 ? 1 : 0;
    s.nSendQueueKiB = IniReadInt(path, "Relay", "SendQueueKiB", s.nSendQueueKiB);
    return s;
}

std::string RelayInstallFolder(const std::string& homeOverride) {
    std::string folder = homeOverride;
    if (folder.empty()) {
        const char* env = getenv("NUVRO_RELAY_HOME");
        // A variable that is set but empty counts like an unset one and leads to the data root
        // below.
        folder = env != nullptr ? env : "";
    }
    if (folder.empty()) {
        folder = GetDataRoot() + "/Ostrel";
    }
    // "/opt/relay//" becomes "/opt/relay"; the length check leaves "/" itself alone.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string VtduConfigPath(const std::string& installFolder) {
    return installFolder + "/conf/vtdu_config.ini";
}

std::string RelayProgramSettingsPath(const std::string& installFolder) {
    return installFolder + "/conf/nuvro-relay.ini";
}

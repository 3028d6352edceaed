#pragma once
// The settings of the relay-server mode: the server installation's identity file
// "conf/vtdu_config.ini" (six whitespace-separated tokens, read only, never written) and the
// program's own "conf/nuvro-relay.ini" (section [Relay]), both under the installation
// folder.
//
// Every function may be called from any thread.

#include <cstdint>
#include <string>

#include "framework/net/ZRTeamManager.h"

// What the identity file holds. Texts are cut to what the relay uses and NUL-terminated.
struct tag_VTDU_CONFIG {
    uint16_t usAnnouncedPort = 9905;  // token 1: the relay port announced to the centre
    char szCcsHost[30] = "127.0.0.1";  // token 2: the centre server's dotted IPv4
    uint16_t usCcsPort = 9900;         // token 3
    char szAccount[20] = "local_vtdu";  // token 4: at most 19 characters
    // token 5: at most 9 characters; empty without the file (then no centre session).
    char szPassword[10] = "";
    uint16_t usListenPort = 9906;  // token 6 (0 in the file means 9906)
};

constexpr uint16_t kVtduDefaultListenPort = 9906;

// The installation's identity: defaults for a missing file and for missing tokens (the
// password stays empty), each token cut to its field; a port token that is not a number in
// 1..65535 counts as 0. Whether a centre session can be made of it: false when the
// announced port, the centre's address or port, the account or the password is missing.
bool LoadVTDUConfigFile(const std::string& path, tag_VTDU_CONFIG* out);

// The program's own settings, section [Relay] of conf/nuvro-relay.ini.
struct tag_RELAY_PROGRAM_SETTINGS {
    uint32_t dwWorkers = 1;    // Workers: pool workers the relay starts with (it grows)
    uint8_t bCcs = 1;          // Ccs: 1 logs in to the centre server when the identity allows
    std::string watchdogHost = "127.0.0.1";  // WatchdogHost: dotted IPv4 of the supervisor
    uint16_t usWatchdogPort = 9999;          // WatchdogPort
    // TakeoverCheck: 1 keeps a flowing stream id with the host that holds it (see
    // VideoMCUManager::SetTakeoverCheck); 0 behind address translation.
    uint8_t bTakeoverCheck = 1;
    // SendQueueKiB: the bound of each link's send queue (0: none; see
    // ZRTeamManager::SetSendQueueLimit).
    int nSendQueueKiB = kDefaultSendQueueKiB;
};
tag_RELAY_PROGRAM_SETTINGS LoadRelayProgramSettings(const std::string& path);

// The installation folder: the given override (--home), else $NUVRO_RELAY_HOME, else
// "Ostrel" under the data root. No trailing slash.
std::string RelayInstallFolder(const std::string& homeOverride);
std::string VtduConfigPath(const std::string& installFolder);
std::string RelayProgramSettingsPath(const std::string& installFolder);

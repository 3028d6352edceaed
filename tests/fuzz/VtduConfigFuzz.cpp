// libFuzzer target over the relay server's configuration: the identity file (six tokens) and
// the program's own settings file, both of any content. Every text comes back terminated
// inside its field and every port within its type.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzSeeds.h"
#include "media/relay/server/RelayServerConfig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    WriteFuzzSeeds(argc, argv,
                   {"9905 10.0.0.1 9900 local_vtdu secret 9906\n",
                    "9905\t10.0.0.1\r\n9900 an_account_longer_than_nineteen pw_longer_than_nine 0",
                    "70000 host -1", "[Relay]\nWorkers=4\nCcs=0\nWatchdogHost=10.1.1.1\n"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (FuzzScratchDir() / "vtdu_config.ini").string();
    FuzzWriteFile(path, data, size);
    tag_VTDU_CONFIG config;
    (void)LoadVTDUConfigFile(path, &config);
    if (!memchr(config.szCcsHost, 0, sizeof config.szCcsHost) ||
        !memchr(config.szAccount, 0, sizeof config.szAccount) ||
        !memchr(config.szPassword, 0, sizeof config.szPassword) || config.usListenPort == 0) {
        abort();
    }
    const tag_RELAY_PROGRAM_SETTINGS settings = LoadRelayProgramSettings(path);
    (void)settings;
    return 0;
}

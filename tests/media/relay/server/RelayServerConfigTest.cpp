// The installation's identity file and the program's settings: what each kind of file gives
// and whether a centre-server session can be made of it.

#include "media/relay/server/RelayServerConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/relay/server/RelayServerTestUtil.h"

using namespace relayservertest;

// Feeds files of varying quality to the loaders and compares the resulting fields with expected
// values. The identity file is read as whitespace-separated tokens by position, while the program
// settings are read by key from a section. In both, absent values leave defaults behind. The last
// test checks how the folder that holds these files is chosen.
TEST(RelayServerConfig, IdentityFileAsATable) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        uint16_t announced;
        const char* host;
        uint16_t ccsPort;
        const char* account;
        const char* password;
        uint16_t listen;
        // The expected return value: false in the rows where the password is empty or where the
        // announced port or the centre-server port comes out as 0.
        bool ccs;
    };
    // A bad announced or centre-server port becomes 0 and rules out a session, whereas a bad
    // listen port falls back to 9906 and does not. Overlong text is cut, not rejected: 29
    // characters of the host, 19 of the account and 9 of the password remain.
    const Case cases[] = {
        {"missing file", nullptr, 9905, "127.0.0.1", 9900, "local_vtdu", "", 9906, false},
        {"full file", "9911 10.0.0.5 9800 vtdu_7 pw 23000\n", 9911, "10.0.0.5", 9800, "vtdu_7",
         "pw", 23000, true},
        {"tokens on several lines with tabs", "9911\n10.0.0.5\t9800\r\nvtdu_7 pw\n23000", 9911,
         "10.0.0.5", 9800, "vtdu_7", "pw", 23000, true},
        {"listen port 0", "9911 10.0.0.5 9800 vtdu_7 pw 0", 9911, "10.0.0.5", 9800, "vtdu_7", "pw",
         9906, true},
        {"short file: no password", "9911 10.0.0.5 9800 vtdu_7", 9911, "10.0.0.5", 9800, "vtdu_7",
         "", 9906, false},
        {"short file: port only", "9911", 9911, "127.0.0.1", 9900, "local_vtdu", "", 9906, false},
        {"empty file", "", 9905, "127.0.0.1", 9900, "local_vtdu", "", 9906, false},
        {"overlong fields are cut",
         "9911 123.123.123.123.123.123.123.123 9800 account_of_twenty_five_ch password12 23000",
         9911, "123.123.123.123.123.123.123.1", 9800, "account_of_twenty_f", "password1", 23000,
         true},
        {"non-numeric announced port", "99x1 10.0.0.5 9800 vtdu_7 pw 23000", 0, "10.0.0.5", 9800,
         "vtdu_7", "pw", 23000, false},
        {"port out of range", "9911 10.0.0.5 65536 vtdu_7 pw 23000", 9911, "10.0.0.5", 0,
         "vtdu_7", "pw", 23000, false},
        {"non-numeric listen port", "9911 10.0.0.5 9800 vtdu_7 pw -5", 9911, "10.0.0.5", 9800,
         "vtdu_7", "pw", 9906, true},
        {"tokens after the sixth are not read", "9911 10.0.0.5 9800 vtdu_7 pw 23000 24000", 9911,
         "10.0.0.5", 9800, "vtdu_7", "pw", 23000, true},
    };
    const std::string home = MakeInstallFolder("config");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = VtduConfigPath(home);
        // The rows share one path, so the previous row's file has to go or the missing-file row
        // would read it.
        unlink(path.c_str());
        if (c.text != nullptr) {
            WriteFile(path, c.text);
        }
        // A new object for each row keeps values of the previous row from passing as defaults.
        tag_VTDU_CONFIG cfg;
        EXPECT_EQ(LoadVTDUConfigFile(path, &cfg), c.ccs);
        EXPECT_EQ(cfg.usAnnouncedPort, c.announced);
        EXPECT_STREQ(cfg.szCcsHost, c.host);
        EXPECT_EQ(cfg.usCcsPort, c.ccsPort);
        EXPECT_STREQ(cfg.szAccount, c.account);
        EXPECT_STREQ(cfg.szPassword, c.password);
        EXPECT_EQ(cfg.usListenPort, c.listen);
    }
}

TEST(RelayServerConfig, ProgramSettingsAndTheirDefaults) {
    const std::string home = MakeInstallFolder("settings");
    const std::string path = RelayProgramSettingsPath(home);
    // The test has written no settings yet, so these are the defaults.
    tag_RELAY_PROGRAM_SETTINGS s = LoadRelayProgramSettings(path);
    EXPECT_EQ(s.dwWorkers, 1u);
    EXPECT_EQ(s.bCcs, 1);
    EXPECT_EQ(s.watchdogHost, "127.0.0.1");
    EXPECT_EQ(s.usWatchdogPort, 9999);
    EXPECT_EQ(s.bTakeoverCheck, 1);
    // 16u << 20 is 16777216 bytes, or 16 MiB.
    EXPECT_EQ(SendQueueLimitFromKiB(s.nSendQueueKiB), 16u << 20);
    WriteFile(path, "[Relay]\nWorkers=4\nCcs=0\nWatchdogHost=127.0.0.9\nWatchdogPort=7001\n"
                    "TakeoverCheck=0\nSendQueueKiB=512\n");
    s = LoadRelayProgramSettings(path);
    EXPECT_EQ(s.dwWorkers, 4u);
    EXPECT_EQ(s.bCcs, 0);
    EXPECT_EQ(s.watchdogHost, "127.0.0.9");
    EXPECT_EQ(s.usWatchdogPort, 7001);
    EXPECT_EQ(s.bTakeoverCheck, 0);
    EXPECT_EQ(SendQueueLimitFromKiB(s.nSendQueueKiB), 512u * 1024);
    // Each value is outside its range: no workers, a port above 65535 and a negative queue size.
    // They give the defaults, not the nearest valid value, so 70000 becomes 9999.
    WriteFile(path, "[Relay]\nWorkers=0\nWatchdogPort=70000\nSendQueueKiB=-5\n");
    s = LoadRelayProgramSettings(path);
    EXPECT_EQ(s.dwWorkers, 1u);
    EXPECT_EQ(s.usWatchdogPort, 9999);
    EXPECT_EQ(SendQueueLimitFromKiB(s.nSendQueueKiB), 16u << 20);  // the default
}

TEST(RelayServerConfig, InstallFolderOverrideThenEnvironmentThenDataRoot) {
    setenv("NUVRO_HOME", "/tmp/nuvro-data", 1);
    // A value inherited from the caller's environment would win over the data root and spoil the
    // first check.
    unsetenv("NUVRO_RELAY_HOME");
    EXPECT_EQ(RelayInstallFolder(""), "/tmp/nuvro-data/Ostrel");
    // The trailing slash is dropped, which keeps paths built on the folder free of a double slash.
    setenv("NUVRO_RELAY_HOME", "/srv/relay/", 1);
    EXPECT_EQ(RelayInstallFolder(""), "/srv/relay");
    // The variable is still set here, so this shows that the argument wins over it.
    EXPECT_EQ(RelayInstallFolder("/opt/x"), "/opt/x");
    EXPECT_EQ(VtduConfigPath("/opt/x"), "/opt/x/conf/vtdu_config.ini");
    EXPECT_EQ(RelayProgramSettingsPath("/opt/x"), "/opt/x/conf/nuvro-relay.ini");
    // The environment belongs to the whole process, and later tests would otherwise inherit this
    // folder.
    unsetenv("NUVRO_RELAY_HOME");
}

// The update check's rules: the version message read within its payload, the port it
// carries, the updater's host rule and its start with exactly one argument.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/update/UpdateCheck.h"
#include "app/update/RecordingUpdater.h"

namespace {

// Feeds byte payloads to ReadVersionInfo, host strings to IsPlainUpdateHost, and good and bad
// starts to StartUpdater. The first two are direct calls compared with expected answers. The start
// tests need a place on disk, so their fixture makes a temporary directory, writes a recording
// script at the path UpdaterPathIn gives for it, and then looks for the script's record. Since the
// script runs as a process of its own, a started updater is awaited by polling, and a refused one
// is shown by a record that stays absent.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> b;
    for (int v : values) {
        b.push_back(static_cast<uint8_t>(v));
    }
    return b;
}

struct VersionCase {
    const char* what;
    std::vector<uint8_t> payload;
    VERSION_CHECK check;
    int port;  // after a start value of 4321
};

class VersionMessages : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionMessages, CheckAndPort) {
    const VersionCase& c = GetParam();
    // The payload lives in a buffer of its exact size, so a read past it is a sanitizer report.
    auto exact = std::make_unique<uint8_t[]>(c.payload.size());
    std::copy(c.payload.begin(), c.payload.end(), exact.get());
    // 4321 is neither the 9909 nor the 7000 the table expects from a message, so finding it
    // afterwards shows the port was left alone.
    int port = 4321;
    EXPECT_EQ(ReadVersionInfo(exact.get(), static_cast<int32_t>(c.payload.size()), &port), c.check);
    EXPECT_EQ(port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionMessages,
    ::testing::Values(
        VersionCase{"own_version", Bytes({'9', '.', '1', '.', '1', '.', '0', 0}), VERSION_CHECK::kCurrent, 4321},
        VersionCase{"own_version_with_a_port", Bytes({'9', '.', '1', '.', '1', '.', '0', 0, 0x58, 0x1B}),
                    VERSION_CHECK::kCurrent, 7000},
        VersionCase{"newer_with_port_0", Bytes({'9', '.', '2', 0, 0, 0}), VERSION_CHECK::kNewer, 9909},
        VersionCase{"newer_with_port_7000", Bytes({'9', '.', '2', 0, 0x58, 0x1B}), VERSION_CHECK::kNewer, 7000},
        VersionCase{"newer_without_a_port", Bytes({'9', '.', '2', 0}), VERSION_CHECK::kNewer, 4321},
        VersionCase{"one_byte_too_many", Bytes({'9', '.', '2', 0, 0x58, 0x1B, 0}), VERSION_CHECK::kNewer, 4321},
        VersionCase{"one_byte_short_of_a_port", Bytes({'9', '.', '2', 0, 0x58}), VERSION_CHECK::kNewer, 4321},
        VersionCase{"own_version_prefix_is_another", Bytes({'9', '.', '1', '.', '1', 0}), VERSION_CHECK::kNewer, 4321},
        VersionCase{"own_version_longer_is_another", Bytes({'9', '.', '1', '.', '1', '.', '0', '1', 0}),
                    VERSION_CHECK::kNewer, 4321},
        VersionCase{"two_bytes_without_a_terminator", Bytes({'9', '.'}), VERSION_CHECK::kIgnored, 4321},
        VersionCase{"text_filling_the_payload", Bytes({'9', '.', '2', '.', '0', 0x58, 0x1B}), VERSION_CHECK::kIgnored,
                    4321}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(VersionMessages, EmptyOrMissingPayloadIsIgnored) {
    int port = 4321;
    EXPECT_EQ(ReadVersionInfo(nullptr, 4, &port), VERSION_CHECK::kIgnored);
    // A readable zero byte behind a length of 0: taking it as the terminator would give an empty
    // version instead of kIgnored.
    const uint8_t zero = 0;
    EXPECT_EQ(ReadVersionInfo(&zero, 0, &port), VERSION_CHECK::kIgnored);
    EXPECT_EQ(port, 4321);
}

TEST(UpdateHost, OnlyPlainNamesAndIPv4Literals) {
    struct Row {
        const char* host;
        bool plain;
    };
    // The semicolon rows matter because the updater's argument separates host, port and program
    // name with semicolons, so a host holding one would shift the fields.
    const Row rows[] = {
        {"127.0.0.1", true},
        {"cms.example.org", true},
        {"server-2", true},
        {"a;b", false},
        {"a b", false},
        {"host\t", false},
        {"host\nx", false},
        {"", false},
        {"-lead", false},
        {"trail-", false},
        {"a..b", false},
        {"a.", false},
        {"host;9909;evil.exe", false},
        {"::1", false},
        {"x/y", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsPlainUpdateHost(r.host), r.plain) << "'" << r.host << "'";
    }
    EXPECT_FALSE(IsPlainUpdateHost(nullptr));
    EXPECT_FALSE(IsPlainUpdateHost(std::string(254, 'a').c_str())) << "longer than a host name";
    // 66 characters in total, well below the 254 refused above, so this row exercises the limit on
    // a single label.
    EXPECT_FALSE(IsPlainUpdateHost((std::string(64, 'a') + ".b").c_str())) << "a label over 63";
}

class UpdaterStart : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/nuvro-update-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_record = m_dir + "/argv.txt";
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    void WriteUpdater() { updatetest::WriteRecordingUpdater(UpdaterPathIn(m_dir), m_record); }
    // Waits up to 15 seconds, looking every 10 ms. The script renames its finished file into
    // place, so once the record exists its text is complete. On a timeout the returned marker
    // differs from an empty record, which tells a script that never reported from one started
    // without arguments.
    std::string WaitRecord() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until) {
            if (std::filesystem::exists(m_record)) {
                return updatetest::ReadRecord(m_record);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<no record>";
    }
    std::string m_dir;
    std::string m_record;
};

TEST_F(UpdaterStart, GetsExactlyOneArgument) {
    WriteUpdater();
    ASSERT_TRUE(StartUpdater(UpdaterPathIn(m_dir), "127.0.0.1", 7000));
    // The script ends each argument with a newline, so a single line here also proves that host,
    // port and program name came as one argument.
    EXPECT_EQ(WaitRecord(), "127.0.0.1;7000;nuvroc.exe;\n");
}

TEST_F(UpdaterStart, RefusedWithoutStarting) {
    struct Row {
        const char* what;
        bool present;
        const char* host;
        std::string path;
    };
    const Row rows[] = {
        {"missing updater", false, "127.0.0.1", UpdaterPathIn(m_dir)},
        {"host with a field separator", true, "a;b", UpdaterPathIn(m_dir)},
        {"host with a blank", true, "a b", UpdaterPathIn(m_dir)},
        {"relative path", true, "127.0.0.1", UPDATER_FILE_NAME},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Rows share the directory, so the script of an earlier row is removed first; otherwise a
        // row with present = false would depend on its position in the table.
        std::error_code ignored;
        std::filesystem::remove(UpdaterPathIn(m_dir), ignored);
        if (r.present) {
            WriteUpdater();
        }
        EXPECT_FALSE(StartUpdater(r.path, r.host, 9909));
    }
    // A wrongly started script would write its record a little later, so looking at once could
    // miss it. One look covers the whole table because the rows share the record path.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(m_record)) << "nothing ran";
}

}  // namespace

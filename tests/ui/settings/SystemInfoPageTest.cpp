// The system information page: version and company line (the default one without the key,
// the stored one cut to its 254 characters), and the two loads, which each tick of the
// page's timer reads anew from its sources.
#include "app/frame/core/MainTitle.h"
#include "platform/CodePage.h"
#include "ui/settings/SettingFixture.h"
#include "ui/settings/CDialogSettingSystemInfo.h"

namespace {

using settingtest::DataFolderTest;
using settingtest::RecordingOwner;

// /proc/stat-like samples: each reading adds 100 units of busy time and `idleStep` of idle.
struct FakeTimes {
    uint64_t idle = 0, busy = 0;
    uint64_t idleStep = 100;
    bool Read(tag_SYSTEM_TIMES* out) {
        idle += idleStep;
        busy += 100;
        out->idle = idle;
        out->kernel = idle;  // the kernel time includes the idle time
        out->user = busy;
        return true;
    }
};

class SystemInfoPage : public DataFolderTest {
protected:
    void TearDown() override {
        if (m_page) {
            m_page->DestroyWindow();
            m_page.reset();
        }
        DataFolderTest::TearDown();
    }
    void Open() {
        tag_SYSTEM_INFO_SOURCES sources;
        sources.cpuTimes = [this](tag_SYSTEM_TIMES* out) { return m_times.Read(out); };
        sources.memoryLoad = [this] { return m_memory; };
        m_page = std::make_unique<CDialogSettingSystemInfo>(&m_owner, sources);
        ASSERT_TRUE(m_page->CreatePage());
    }
    std::string Text(UINT id) { return m_page->GetDlgItemText(id); }

    RecordingOwner m_owner;
    FakeTimes m_times;
    int m_memory = 0;
    std::unique_ptr<CDialogSettingSystemInfo> m_page;
};

TEST_F(SystemInfoPage, ShowsTheVersionAndTheDefaultCompanyLine) {
    Open();
    EXPECT_EQ(Text(IDC_SYSINFO_VERSION), "9.1.1.0");
    EXPECT_EQ(Text(IDC_SYSINFO_COMPANY), AnsiLiteral(SYSINFO_DEFAULT_COMPANY_UTF8));
    EXPECT_FALSE(Text(IDC_SYSINFO_WARNING).empty());
}

TEST_F(SystemInfoPage, ShowsTheStoredCompanyLineCutTo254Characters) {
    WriteFile("nuvro.ini", "[system]\r\ncompany_copyright=Example Works\r\n");
    Open();
    EXPECT_EQ(Text(IDC_SYSINFO_COMPANY), "Example Works");
    m_page->DestroyWindow();
    WriteFile("nuvro.ini", "[system]\r\ncompany_copyright=" + std::string(300, 'c') + "\r\n");
    Open();
    EXPECT_EQ(Text(IDC_SYSINFO_COMPANY), std::string(254, 'c'));
}

TEST_F(SystemInfoPage, EachTickReadsBothLoadsAnew) {
    Open();
    // A fixture of /proc/meminfo: 25 % in use.
    uint64_t total = 0, available = 0;
    ASSERT_TRUE(ParseMemInfo("MemTotal:  8000000 kB\nMemFree: 1 kB\nMemAvailable:  6000000 kB\n", &total,
                             &available));
    m_memory = MemoryLoadPercent(total, available);
    m_times.idleStep = 300;  // busy 100 of 400: 25 %
    m_page->OnTimer(SYSINFO_TIMER);
    EXPECT_EQ(Text(IDC_SYSINFO_MEMORY), "25%");
    EXPECT_EQ(Text(IDC_SYSINFO_CPU), "25%");
    m_memory = 80;
    m_times.idleStep = 0;  // all busy
    m_page->OnTimer(SYSINFO_TIMER);
    EXPECT_EQ(Text(IDC_SYSINFO_MEMORY), "80%");
    EXPECT_EQ(Text(IDC_SYSINFO_CPU), "100%");
}

TEST_F(SystemInfoPage, TheTimerRefreshesTheLoadsOnItsOwn) {
    m_memory = 42;
    Open();
    ASSERT_TRUE(PumpUntil([this] { return Text(IDC_SYSINFO_MEMORY) == "42%"; }, 5000));
}

}  // namespace

#pragma once
// The system information page of the settings window: the program's version, the company
// line of "data\nuvro.ini" [system] company_copyright, a fixed legal warning in red, and
// the machine's CPU and memory load, refreshed every second (timer 1) while the page window
// exists, also while another tab is shown. It edits nothing and takes no keyboard pane.
//
// UI thread only.

#include <functional>

#include "framework/window/CHotkeyDialog.h"
#include "media/relay/CPUUsage.h"

constexpr UINT IDD_SETTING_SYSTEM_INFO = 17096;
constexpr UINT IDC_SYSINFO_COMPANY = 1069;
constexpr UINT IDC_SYSINFO_CPU = 1070;
constexpr UINT IDC_SYSINFO_MEMORY = 1074;
constexpr UINT IDC_SYSINFO_VERSION = 1075;
constexpr UINT IDC_SYSINFO_WARNING = 1154;
constexpr UINT_PTR SYSINFO_TIMER = 1;
constexpr UINT SYSINFO_TIMER_MS = 1000;

// The program-wide light yellow (RGB 255, 255, 217) under the page and its texts.
constexpr COLORREF SYSINFO_LIGHT_YELLOW = 0xD9FFFF;

// Where the page takes its readings; tests pass fixture readings.
struct tag_SYSTEM_INFO_SOURCES {
    SystemTimesSource cpuTimes;          // null: /proc/stat
    std::function<int()> memoryLoad;     // null: /proc/meminfo (ReadMemoryLoad)
};

// The company line shown when the settings file has none.
extern const char* const SYSINFO_DEFAULT_COMPANY_UTF8;

class CDialogSettingSystemInfo : public CHotkeyDialog {
public:
    // The CPU meter takes its first sample here, so the first reading covers the time since
    // the settings window opened.
    explicit CDialogSettingSystemInfo(CWnd* parent, tag_SYSTEM_INFO_SOURCES sources = {});

    // Creates the page window as a child of the host given at construction.
    bool CreatePage();

    BOOL OnInitDialog() override;
    // Any timer of the page refreshes both loads.
    void OnTimer(UINT_PTR id) override;

private:
    CWnd* m_pHost = nullptr;  // borrowed: the host window owns this page
    std::function<int()> m_memoryLoad;
    CPUUsage m_CPUUsage;
};

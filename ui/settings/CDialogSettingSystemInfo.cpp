#include "ui/settings/CDialogSettingSystemInfo.h"

#include <cstdio>
#include <utility>

#include "app/frame/core/MainTitle.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/mevik/core/MevikIni.h"
#include "platform/CodePage.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "ui/settings/SettingPageTemplate.h"

const char* const SYSINFO_DEFAULT_COMPANY_UTF8 = "NUVRO 视频会议与视频调度终端";

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
// The program's version, the one the update check compares with the server's.
constexpr const char* kVersion = "9.1.1.0";
// [system] company_copyright holds at most 254 characters.
constexpr DWORD kCompanyCapacity = 255;

void SystemInfoTemplate(DialogTemplate& t) {
    SettingPageFrame(t);
    constexpr int x = 40, labelW = 100, valueX = x + labelW, valueW = 380, h = 24, step = 36;
    int y = 30;
    t.Control(1195, CONTROL_STATIC, "CPU 使用:", RECT{x, y, x + labelW, y + h});
    t.Control(IDC_SYSINFO_CPU, CONTROL_STATIC, "", RECT{valueX, y, valueX + valueW, y + h});
    y += step;
    t.Control(1196, CONTROL_STATIC, "内存使用:", RECT{x, y, x + labelW, y + h});
    t.Control(IDC_SYSINFO_MEMORY, CONTROL_STATIC, "", RECT{valueX, y, valueX + valueW, y + h});
    y += step;
    t.Control(1198, CONTROL_STATIC, "软件版本:", RECT{x, y, x + labelW, y + h});
    t.Control(IDC_SYSINFO_VERSION, CONTROL_STATIC, "", RECT{valueX, y, valueX + valueW, y + h});
    y += step;
    t.Control(1197, CONTROL_STATIC, "版权信息:", RECT{x, y, x + labelW, y + h});
    t.Control(IDC_SYSINFO_COMPANY, CONTROL_STATIC, "", RECT{valueX, y, valueX + valueW, y + h});
    y += step + 20;
    t.Control(IDC_SYSINFO_WARNING, CONTROL_STATIC,
              "警告: 本软件受著作权法和国际条约保护。未经授权擅自复制或传播本软件的全部或部分内容,"
              "将承担相应的民事和刑事责任。",
              RECT{x, y, x + labelW + valueW, y + 3 * h});
}
const DialogTemplateRegistrar kSystemInfoTemplate(IDD_SETTING_SYSTEM_INFO, SystemInfoTemplate);

// An empty std::function would throw when called, so it is replaced here and OnTimer can call the
// result without a check.
std::function<int()> MemorySource(std::function<int()> given) {
    return given ? std::move(given) : std::function<int()>(ReadMemoryLoad);
}

CPUUsage MakeMeter(SystemTimesSource given) {
    // An empty source selects the meter's default constructor.
    return given ? CPUUsage(std::move(given)) : CPUUsage();
}

}  // namespace

CDialogSettingSystemInfo::CDialogSettingSystemInfo(CWnd* parent, tag_SYSTEM_INFO_SOURCES sources)
    : CHotkeyDialog(IDD_SETTING_SYSTEM_INFO, parent),
      m_pHost(parent),
      m_memoryLoad(MemorySource(std::move(sources.memoryLoad))),
      m_CPUUsage(MakeMeter(std::move(sources.cpuTimes))) {
    m_bkColor = SYSINFO_LIGHT_YELLOW;
}

bool CDialogSettingSystemInfo::CreatePage() {
    if (!Create(IDD_SETTING_SYSTEM_INFO, m_pHost)) {
        return false;
    }
    // The page shows only when its host selects it.
    ShowWindow(SW_HIDE);
    return true;
}

BOOL CDialogSettingSystemInfo::OnInitDialog() {
    CHotkeyDialog::OnInitDialog();
    SetDlgItemText(IDC_SYSINFO_VERSION, kVersion);
    char company[kCompanyCapacity];
    // The default is kept as UTF-8 in the source, so AnsiLiteral converts it before it can stand
    // in for a missing key.
    ReadIniString("system", "company_copyright", AnsiLiteral(SYSINFO_DEFAULT_COMPANY_UTF8), company,
                  sizeof(company), kIni);
    SetDlgItemText(IDC_SYSINFO_COMPANY, company);
    if (auto* warning = dynamic_cast<CStatic*>(GetDlgItem(IDC_SYSINFO_WARNING))) {
        // COLORREF keeps red in the lowest byte, so this value is pure red.
        warning->SetTextColor(0x0000FF);
    }
    SetTimer(SYSINFO_TIMER, SYSINFO_TIMER_MS);
    return TRUE;
}

void CDialogSettingSystemInfo::OnTimer(UINT_PTR id) {
    ZR_ASSERT_UI_THREAD();
    CHotkeyDialog::OnTimer(id);
    // Room for the longest int: 11 characters for -2147483648, the percent sign and the terminator
    // make 13.
    char text[16];
    snprintf(text, sizeof(text), "%d%%", m_memoryLoad());
    SetDlgItemText(IDC_SYSINFO_MEMORY, text);
    // The cast drops any fraction, so 37.8 would show as 37%.
    snprintf(text, sizeof(text), "%d%%", static_cast<int>(m_CPUUsage.GetUsage()));
    SetDlgItemText(IDC_SYSINFO_CPU, text);
}

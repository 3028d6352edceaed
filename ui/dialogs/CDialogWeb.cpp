/*
 * Hosts the browser control that shows a device's map and paints a loading text until there is
 * something to navigate to. MakePage builds the page and its window, OnInitDialog makes the
 * browser and the texts, and a later NavigateObject loads the map. m_bLoaded links these steps:
 * LayoutBrowser reads it to put the browser in view or out of it.
 */
#include "ui/dialogs/CDialogWeb.h"

#include <cstdio>

#include "cms/CCMSessionTCP.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/CDialogWebUrl.h"

namespace {

// A framed, resizable window over the main window; the browser control is made by
// OnInitDialog, since it needs the registered browser.
void DeviceWebTemplate(DialogTemplate& t) {
    t.width = 800;
    t.height = 600;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;
}
const DialogTemplateRegistrar kDeviceWebTemplate(IDD_DEVICE_WEB, DeviceWebTemplate);

constexpr COLORREF kLoadingTextColour = 0xFFFFFF;

// The format must hold exactly one %s. It is converted to ANSI to match the name, and the result
// is cut at 511 bytes.
std::string FormatWithName(const char* formatUtf8, const char* nameAnsi) {
    char text[512];
    snprintf(text, sizeof(text), AnsiLiteral(formatUtf8), nameAnsi);
    return text;
}

}  // namespace

CDialogWeb::CDialogWeb(CWnd* parent, CCMSessionTCP* session)
    : CDialog(IDD_DEVICE_WEB, parent), m_pSession(session) {}

CDialogWeb::~CDialogWeb() { DestroyWindow(); }

std::unique_ptr<IWebPage> CDialogWeb::MakePage(CWnd* parent, CCMSessionTCP* session,
                                               CDialogWebMgr* owner, DWORD deviceId, DWORD key,
                                               DWORD mode) {
    auto page = std::make_unique<CDialogWeb>(parent, session);
    // Set before Create, so the page already knows its manager when its window starts handling
    // messages.
    page->SetOwner(owner);
    if (!page->Create(deviceId, key, mode)) {
        page->DestroyWindow();
        return nullptr;
    }
    return page;
}

BOOL CDialogWeb::Create(DWORD deviceId, DWORD key, DWORD mode) {
    ZR_ASSERT_UI_THREAD();
    // Stored before the window is made, because OnInitDialog runs during creation and reads the
    // device id and mode.
    m_dwDeviceId = deviceId;
    m_dwKey = key;
    m_dwMode = mode;
    m_bLoaded = false;
    return CDialog::Create(IDD_DEVICE_WEB, m_pParentWnd);
}

BOOL CDialogWeb::OnInitDialog() {
    CDialog::OnInitDialog();
    RECT client;
    GetClientRect(&client);
    if (!m_browser.Create(0, client, this, IDC_WEB_BROWSER)) {
        // No browser: the page cannot show a map, so it does not open.
        DestroyWindow();
        return FALSE;
    }
    // A device the session does not know gets an empty name, and the page still opens.
    const tag_CMS_DEVICE_INFO* device = m_pSession ? m_pSession->FindDevice(m_dwDeviceId) : nullptr;
    const char* name = device ? device->szName : "";
    SetWindowText(FormatWithName(m_dwMode == WEB_MODE_HISTORY ? "设备(%s)的历史轨迹" : "设备(%s)的实时位置",
                                 name)
                      .c_str());
    m_strLoading = FormatWithName("正在载入设备(%s)的地图...", name);
    m_browser.Navigate("about:blank");
    LayoutBrowser();
    return TRUE;
}

// The server settings are read at each call, so an edited address counts from the next navigation.
// m_bLoaded means that a map was requested, not that it has arrived.
void CDialogWeb::NavigateObject(const char* objectId) {
    ZR_ASSERT_UI_THREAD();
    if (objectId == nullptr || objectId[0] == 0 || GetSafeHwnd() == 0) {
        return;
    }
    const std::string url = BuildDeviceMapUrl(ReadWebMapServer(), m_dwMode, objectId);
    if (url.empty()) {
        return;
    }
    m_browser.Navigate(url.c_str());
    m_bLoaded = true;
    LayoutBrowser();
}

void CDialogWeb::OnCancel() {
    CDialog::OnCancel();
    // CloseWeb calls DestroyPage on this page again, by then without a window, and afterwards
    // queues the delete. If the manager has already taken the page off its list, CloseWeb finds
    // nothing and does nothing.
    DestroyWindow();
    // The manager drops the page; its delete waits until this handler has returned.
    if (m_pOwner != nullptr) {
        m_pOwner->CloseWeb(m_dwDeviceId, m_dwKey);
    }
}

void CDialogWeb::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutBrowser();
}

void CDialogWeb::LayoutBrowser() {
    // Size messages can arrive while the window is being created, before there is a browser.
    if (m_browser.GetSafeHwnd() == 0) {
        return;
    }
    RECT client;
    GetClientRect(&client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    // For a client area of 800 by 600 the waiting browser sits at (-800, -600), so its bottom
    // right corner just meets the client origin. It has its full size already, and loading merely
    // moves it to (0, 0).
    m_browser.SetWindowPos(0, m_bLoaded ? 0 : -w, m_bLoaded ? 0 : -h, w, h,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

BOOL CDialogWeb::OnEraseBkgnd(CDC* pDC) {
    RECT client;
    GetClientRect(&client);
    pDC->FillSolidRect(client, WEB_LOADING_BACKGROUND);
    pDC->SetTextColor(kLoadingTextColour);
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(m_strLoading, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // TRUE tells Windows that the background is done, so no default erase covers the text.
    return TRUE;
}

#pragma once
// A device map window: a device's real-time position (mode 0) or history track (mode 1) on
// the map server's web page, in a top-level window over the main window. Until the
// management server has named the device's map object the window shows "正在载入设备(%s)的
// 地图..." in white on 0x0A0A0A and keeps the browser outside its visible area; once a map
// URL was navigated the browser covers the whole client area. Without a map server host
// ([WebMap] Host) nothing is navigated and the loading text stays.
//
// The page belongs to its manager (CDialogWebMgr). Its own cancel (Esc, the close box)
// destroys the window and has the manager drop it; the object is deleted once that handler
// has returned, never inside it.
//
// UI thread only.

#include <memory>
#include <string>

#include "platform/window/CDialog.h"
#include "ui/dialogs/CDialogWebMgr.h"
#include "ui/dialogs/CWebBrowser2.h"

class CCMSessionTCP;

constexpr UINT IDD_DEVICE_WEB = 17122;
constexpr UINT IDC_WEB_BROWSER = 3112;
constexpr COLORREF WEB_LOADING_BACKGROUND = 0x0A0A0A;

class CDialogWeb : public CDialog, public IWebPage {
public:
    // `parent` the main window; `session` (borrowed, outlives the page) names the devices.
    CDialogWeb(CWnd* parent, CCMSessionTCP* session);
    ~CDialogWeb() override;

    // The page factory of the main window: a created page owned by `owner`, or null.
    static std::unique_ptr<IWebPage> MakePage(CWnd* parent, CCMSessionTCP* session,
                                              CDialogWebMgr* owner, DWORD deviceId, DWORD key,
                                              DWORD mode);

    void SetOwner(CDialogWebMgr* owner) { m_pOwner = owner; }
    using CDialog::Create;
    // Creates the window from template 17122 for the device; false when the window or its
    // browser cannot be made (the window is gone then).
    BOOL Create(DWORD deviceId, DWORD key, DWORD mode);

    // IWebPage.
    DWORD GetDeviceId() const override { return m_dwDeviceId; }
    DWORD GetKey() const override { return m_dwKey; }
    // Builds the map URL of the page's mode for a non-empty text and navigates to it; with
    // no URL (no host set) nothing changes.
    void NavigateObject(const char* objectId) override;
    void DestroyPage() override { DestroyWindow(); }
    void DeletePage() override { DeleteLater(); }

    DWORD GetMode() const { return m_dwMode; }
    bool IsLoaded() const { return m_bLoaded; }
    CWebBrowser2& GetBrowser() { return m_browser; }
    // The loading text (ANSI), with the device's name or an empty one.
    const std::string& GetLoadingText() const { return m_strLoading; }

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

    // Gives the browser the client size, at (0, 0) once loaded, else just outside the
    // client area.
    void LayoutBrowser();

private:
    CWebBrowser2 m_browser;
    DWORD m_dwDeviceId = 0;
    DWORD m_dwKey = 0;
    // Borrowed: the manager that holds this page.
    CDialogWebMgr* m_pOwner = nullptr;
    DWORD m_dwMode = 0;
    bool m_bLoaded = false;

    CCMSessionTCP* m_pSession;
    std::string m_strLoading;
};

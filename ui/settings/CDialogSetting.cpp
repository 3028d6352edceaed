/*
 * Runs the settings window: a column of tabs on the left and one page at a time on the right.
 * OnInitDialog creates the pages up front, sizes the window from the video page and opens the tab
 * remembered in the ini file. That first opening and the up and down keys go through OnTabClick,
 * which swaps pages, saves the choice and repaints. DrawContent paints the column from
 * m_nSelectedTab and m_nPressedTab. Closing posts a request to the owner, and DestroyWindow takes
 * down the page windows before its own.
 */
#include "ui/settings/CDialogSetting.h"

#include <algorithm>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/core/MevikIni.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";

// The window is sized from the video page when it opens.
void SettingTemplate(DialogTemplate& t) {
    t.width = 680;
    t.height = 450;
    t.style = WS_POPUP;
}
const DialogTemplateRegistrar kSettingTemplate(IDD_SETTING, SettingTemplate);

struct Tab {
    const char* label;
    const char* icon;
};
// An entry's position is its tab number, shared with GetPage, the switch in OnTabClick and the
// index saved in the ini file, so reordering has to be done in all of them.
constexpr Tab kTabs[SETTING_TAB_COUNT] = {
    {"setting_window_general", "skin\\kwo\\main_bottom_setting.bmp"},
    {"setting_window_network", "skin\\kwo\\setting_network.bmp"},
    {"setting_window_video", "skin\\kwo\\setting_video.bmp"},
    {"setting_window_audio", "skin\\kwo\\setting_audio.bmp"},
    {"setting_window_system_info", "skin\\kwo\\setting_systeminfo.bmp"},
};

constexpr COLORREF kColumnFill = 0xF5F3F2;
constexpr COLORREF kColumnLines[4] = {0xF3F1F0, 0xF1EEED, 0xEBE9E8, 0xE6E3E2};
constexpr COLORREF kPageFill = 0xD9FFFF;
// A COLORREF holds red in its low byte, so this is red 121, green 203, blue 46: a green.
constexpr COLORREF kSelectedColour = 0x2ECB79;
constexpr COLORREF kTabLine = 0xCCCCCC;
constexpr COLORREF kFrameRed = 0x0000FF;
// Icon pixels of this magenta are treated as transparent when the icon is drawn.
constexpr COLORREF kColourKey = 0xFF00FF;
// A pressed or selected tab's icon (and a pressed tab's label) sits this much lower and
// further right.
constexpr int kPressShift = 3;
constexpr int kIconBand = 60;
constexpr int kLabelHeight = 20;

}  // namespace

CDialogSetting::CDialogSetting(CWnd* parent)
    : CQZDialog(IDD_SETTING, parent),
      m_Generic(this),
      m_Network(this),
      m_Video(this),
      m_Audio(this),
      m_SystemInfo(this) {
    m_nTopBand = 36;
    m_nBottomCorner = 8;
    m_nTabCount = SETTING_TAB_COUNT;
}

CDialogSetting::~CDialogSetting() = default;

// The pages are members, so the pointers must not be deleted. The loops over SETTING_TAB_COUNT use
// the result without a null test, so each tab number needs a case here.
CWnd* CDialogSetting::GetPage(int index) {
    switch (index) {
    case 0:
        return &m_Generic;
    case 1:
        return &m_Network;
    case 2:
        return &m_Video;
    case 3:
        return &m_Audio;
    case 4:
        return &m_SystemInfo;
    default:
        return nullptr;
    }
}

BOOL CDialogSetting::OnInitDialog() {
    CQZDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    // Set ahead of CreatePage, so the page already has it while its window is built.
    m_Generic.m_pMainWnd = m_pOwner;
    m_Generic.CreatePage();
    m_Network.CreatePage();
    m_Video.CreatePage();
    m_Audio.CreatePage();
    m_SystemInfo.CreatePage();
    LoadIcons();

    RECT video{0, 0, 0, 0};
    if (m_Video.GetSafeHwnd() != 0) {
        m_Video.GetWindowRect(&video);
    }
    // A 560 by 380 video page gives 680 by 450, because 380 + 50 is below the minimum height; a
    // page 420 high gives 470. Without a video window the rectangle stays zero and the height is
    // 450.
    const int width = (video.right - video.left) + 120;
    const int height = std::max(static_cast<int>(video.bottom - video.top) + 50, 450);
    SetWindowPos(0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);

    // Comes after the resize because OnTabClick computes the page area from the client size. The
    // value from the file passes through SettingTabChange just as a click does.
    OnTabClick(ReadIniInt("settting", "index", 0, kIni));

    SetItemCount(SETTING_TAB_COUNT);
    // This puts the keyboard item on the first tab, whichever tab was just opened; OnActivate
    // moves it to the selected one.
    SetItemIndex(0);
    if (CHotkeyManager* manager = Manager();
        manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_SETTING, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_SETTING, 0);
    }
    // By dialog convention, FALSE keeps the default focus from being set.
    return FALSE;
}

void CDialogSetting::LoadIcons() {
    if (m_bIconsLoaded) {
        return;
    }
    // Set before loading, so an icon that fails to load is not tried again; DrawContent then draws
    // the tab with its label alone.
    m_bIconsLoaded = true;
    for (int i = 0; i < SETTING_TAB_COUNT; ++i) {
        m_bmpIcons[i].LoadFromAsset(kTabs[i].icon);
    }
}

void CDialogSetting::OnTabClick(int index) {
    ZR_ASSERT_UI_THREAD();
    const tag_SETTING_TAB_CHANGE change = SettingTabChange(m_nSelectedTab, index);
    // Without a change nothing is hidden, written to the ini file or repainted.
    if (!change.changed) {
        return;
    }
    RECT client;
    GetClientRect(&client);
    const RECT page = SettingPageRect(client, LeftMargin(), m_nTopBand, RightMargin(), m_nBottomCorner);
    m_nSelectedTab = change.selected;
    // Each page that has a window is moved to the page area and hidden, the outgoing one included,
    // so the switch below leaves only the chosen page showing.
    for (int i = 0; i < SETTING_TAB_COUNT; ++i) {
        CWnd* p = GetPage(i);
        if (p->GetSafeHwnd() != 0) {
            p->SetWindowPos(0, page.left, page.top, page.right - page.left, page.bottom - page.top,
                            SWP_HIDEWINDOW | SWP_NOZORDER);
        }
    }
    switch (change.shown) {
    case 0:
    case 1:
    case 2:
    case 3:
        // The cast holds for tabs 0 to 3 only; the system information page is not handled as a
        // CDialogSettingPage and is shown with plain ShowWindow.
        if (auto* p = static_cast<CDialogSettingPage*>(GetPage(change.shown)); p->GetSafeHwnd() != 0) {
            p->ShowPage();
        }
        break;
    case 4:
        if (m_SystemInfo.GetSafeHwnd() != 0) {
            m_SystemInfo.ShowWindow(SW_SHOW);
        }
        break;
    default:
        break;
    }
    // The section name must stay spelled exactly as in OnInitDialog, or the saved tab is not found
    // at the next opening.
    WriteIniInt("settting", "index", change.written, kIni);
    SetItemIndex(change.selected);
    Redraw();
}

void CDialogSetting::DrawContent(CDC* pDC) {
    RECT client;
    GetClientRect(&client);
    const int left = LeftMargin();
    const int top = m_nTopBand;
    const int bottom = client.bottom - m_nBottomCorner;
    pDC->FillSolidRect(left, top, 100, bottom - top, kColumnFill);
    for (int k = 0; k < 4; ++k) {
        pDC->FillSolidRect(left + 100 + k, top, 1, bottom - top, kColumnLines[k]);
    }
    const int pageLeft = left + SETTING_PAGE_OFFSET;
    pDC->FillSolidRect(pageLeft, top, client.right - RightMargin() - pageLeft, bottom - top, kPageFill);

    CFont font;
    // CreatePointFont counts in tenths of a point, so 120 is 12 points. If it fails, the text is
    // drawn in the font already selected.
    const bool haveFont = font.CreatePointFont(120, AnsiLiteral("宋体")) != FALSE;
    CFont* oldFont = haveFont ? pDC->SelectObject(&font) : nullptr;
    pDC->SetBkMode(TRANSPARENT);
    const CHotkeyManager* manager = Manager();
    // The red frame appears only while this window is active and is also the hotkey manager's
    // current window in the settings slot.
    const bool keyboardHere = m_bActive != 0 && manager != nullptr &&
                              manager->GetCurrentSlot() == HOTKEY_SLOT_SETTING &&
                              manager->GetCurrentWindow() == this;
    for (int i = 0; i < SETTING_TAB_COUNT; ++i) {
        const RECT tab = SettingTabRect(i, left, top);
        // Refreshed on each paint, so m_rcTabs matches the tabs as last drawn.
        m_rcTabs[i] = tab;
        const bool selected = i == m_nSelectedTab;
        const bool pressed = i == m_nPressedTab;
        if (selected) {
            pDC->FillSolidRect(tab, kPageFill);
            // The bar goes on after the background fill, which would otherwise cover it.
            pDC->FillSolidRect(tab.left, tab.top, 3, SETTING_TAB_HEIGHT, kSelectedColour);
        }
        pDC->SetTextColor(selected ? kSelectedColour : 0);
        const CBitmap& icon = m_bmpIcons[i];
        const int iconW = icon.IsNull() ? 0 : icon.Width();
        const int iconH = icon.IsNull() ? 0 : icon.Height();
        const int iconX = tab.left + (SETTING_TAB_WIDTH - iconW) / 2;
        // A 40-pixel icon starts 10 below the tab's top and its label spans 50 to 70; with no icon
        // the label spans 30 to 50.
        const int iconY = tab.top + (kIconBand - iconH) / 2;
        if (!icon.IsNull()) {
            const int shift = pressed || selected ? kPressShift : 0;
            pDC->DrawTransBitmap(iconX + shift, iconY + shift, iconW, iconH, icon, 0, 0, iconW, iconH,
                                 kColourKey);
        }
        RECT label{tab.left, iconY + iconH, tab.right, iconY + iconH + kLabelHeight};
        if (pressed) {
            label.left += kPressShift;
            label.right += kPressShift;
            label.top += kPressShift;
            label.bottom += kPressShift;
        }
        pDC->DrawText(GetLanguageString("NUVRO", kTabs[i].label), &label,
                      DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
        pDC->FillSolidRect(tab.left, tab.bottom - 1, SETTING_TAB_WIDTH, 1, kTabLine);
        // Drawn last for the tab, so neither the fill nor the separator line covers the frame.
        if (keyboardHere && GetItemIndex() == i) {
            DrawRect(pDC, tab, kFrameRed, 2);
        }
    }
    // The old font goes back before the local one is destroyed, since a GDI font must not be
    // deleted while it is selected.
    if (oldFont != nullptr) {
        pDC->SelectObject(oldFont);
    }
}

void CDialogSetting::OnOK() {}

void CDialogSetting::OnCancel() { OnCloseButton(); }

void CDialogSetting::OnCloseButton() {
    // m_pMainWnd stands in when there is no owner; if the chosen window does not exist, the
    // request is dropped.
    CWnd* owner = m_pOwner != nullptr ? static_cast<CWnd*>(m_pOwner) : m_pMainWnd;
    if (owner != nullptr && owner->GetSafeHwnd() != 0) {
        owner->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_SETTING, 0);
    }
}

BOOL CDialogSetting::DestroyWindow() {
    CHotkeyManager* manager = Manager();
    if (manager != nullptr) {
        // Unregistering first takes the window out of the manager before any of its pages
        // disappear.
        manager->UnregisterWindow(this);
    }
    for (int i = 0; i < SETTING_TAB_COUNT; ++i) {
        // Only the windows are destroyed here; the page objects live on as members until the
        // dialog itself is deleted.
        if (CWnd* p = GetPage(i); p->GetSafeHwnd() != 0) {
            p->DestroyWindow();
        }
    }
    if (manager != nullptr) {
        // Text input is switched off after the pages are gone, whatever state they left it in.
        manager->SetTextInput(false);
    }
    return GetSafeHwnd() != 0 ? CQZDialog::DestroyWindow() : FALSE;
}

void CDialogSetting::OnActivate(int slot, UINT direction) {
    CHotkeyWindow::OnActivate(slot, direction);
    if (GetSafeHwnd() != 0) {
        SetFocus();
    }
    // Set after the base call, so the frame starts on the open tab whatever item the base chose.
    SetItemIndex(m_nSelectedTab);
    Redraw();
}

void CDialogSetting::OnHotkey(int /*slot*/, UINT key) {
    ZR_ASSERT_UI_THREAD();
    // The manager test also covers the unguarded use of m_pManager in the HK_RIGHT case.
    if (m_bActive == 0 || m_pManager == nullptr) {
        return;
    }
    EnsureFocusInside();
    switch (key) {
    case HK_ESCAPE:
        OnCloseButton();
        break;
    case HK_DOWN:
        OnTabClick(SettingNextTab(m_nSelectedTab));
        break;
    case HK_UP:
        OnTabClick(SettingPrevTab(m_nSelectedTab));
        break;
    case HK_RIGHT:
        // The last tab is left out because its page is not handled as a CDialogSettingPage, so the
        // cast below would not hold for it.
        if (m_nSelectedTab >= 0 && m_nSelectedTab < SETTING_TAB_COUNT - 1) {
            auto* page = static_cast<CDialogSettingPage*>(GetPage(m_nSelectedTab));
            if (page->IsRegistered()) {
                m_pManager->ActivateWindow(page);
            }
            // The video page is also given the focus directly, whether or not it is registered
            // with the manager.
            if (page == &m_Video && m_Video.GetSafeHwnd() != 0) {
                m_Video.SetFocus();
            }
        }
        break;
    default:
        break;
    }
}

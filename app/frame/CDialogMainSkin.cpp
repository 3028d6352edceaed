#include "app/frame/CDialogMainSkin.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cms/CMSTypes.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/GdiObjects.h"

namespace {

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

struct BarCommand {
    int id;
    const char* label;
    const char* icon;
};

const BarCommand kBarCommands[] = {
    {1, "main_bottom_btn_call", "skin\\kwo\\main_bottom_call.bmp"},
    {2, "main_bottom_btn_meeting_list", "skin\\kwo\\tab_btn_meeting.bmp"},
    {3, "main_bottom_btn_class", "skin\\kwo\\tab_btn_class.bmp"},
    {4, "main_bottom_btn_meeting_manager", "skin\\kwo\\tab_btn_meeting.bmp"},
    {5, "main_bottom_btn_video_manager", "skin\\kwo\\tab_btn_video.bmp"},
    {6, "main_bottom_btn_audio_manager", "skin\\kwo\\tab_btn_audio.bmp"},
    {7, "main_bottom_btn_vwl_setting", "skin\\kwo\\main_bottom_vwl_setting.bmp"},
    {12, "main_bottom_btn_setting", "skin\\kwo\\main_bottom_setting.bmp"},
    {13, "main_bottom_btn_exit", "skin\\kwo\\main_bottom_exit.bmp"},
    {14, "main_bottom_btn_broadcast", "skin\\kwo\\broadcast.bmp"},
    {15, "main_bottom_btn_screen", "skin\\kwo\\setting_screen.bmp"},
};

const BarCommand* FindCommand(int id) {
    for (const BarCommand& c : kBarCommands) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

CDialogMainSkin::CDialogMainSkin(UINT templateId, CWnd* parent) : CZRSkinDialog(templateId, parent) {
    m_strTitle.clear();
    m_strSkinFile = "skin\\kwo\\black\\main.bmp";
    m_nTopBand = MAIN_TITLE_HEIGHT;
    m_nBottomCorner = MAIN_BOTTOM_HEIGHT;
    m_nTopRightWidth = 50;
    m_nLeftEdgeWidth = MAIN_LEFT_BORDER;
    m_nRightEdgeWidth = MAIN_RIGHT_BORDER;
    m_clrTitle = 0xFFFFFF;
    m_textColor = 0xFFFFFF;
    m_clrBackground = 0;
    m_bkColor = 0;
    m_btnClose.SetButtonBitmapFile1("skin\\kwo\\black\\main_title1.bmp");
    m_btnClose.SetButtonBitmapFile2("skin\\kwo\\black\\main_title2.bmp");
    m_btnClose.SetButtonBitmapFile3("skin\\kwo\\black\\main_title3.bmp");
    m_btnClose.SetButtonBitmapFile4("skin\\kwo\\black\\main_title1.bmp");
    m_btnClose.SetTransColor(0xFF00FF);
    m_btnClose.SetNotifyID(WM_SKIN_CLOSE_BUTTON);
    static const int kWidths[3] = {25, 26, 41};
    m_btnClose.SetButtonWidths(kWidths, 3);
}

CDialogMainSkin::~CDialogMainSkin() = default;

BOOL CDialogMainSkin::OnInitDialog() {
    CZRSkinDialog::OnInitDialog();
    SetTimer(MAIN_TIMER_STATUS, 1000);
    return TRUE;
}

void CDialogMainSkin::UpdateBottomBar() {
    if (IsFrameInMeeting()) {
        m_nBarCommands[2] = 15;
        m_nBarCommands[3] = 4;
    } else {
        m_nBarCommands[2] = 5;
        m_nBarCommands[3] = 6;
    }
    Redraw();
}

LRESULT CDialogMainSkin::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SKIN_CLOSE_BUTTON && wParam == reinterpret_cast<WPARAM>(&m_btnClose)) {
        OnTitleButton(static_cast<int>(lParam));
        return 0;
    }
    return CZRSkinDialog::WindowProc(msg, wParam, lParam);
}

void CDialogMainSkin::OnLButtonDown(UINT flags, CPoint point) {
    if (point.y < 60) {
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    if (m_bShowBottomBar != 0) {
        for (int i = 0; i < m_nBarCount; ++i) {
            const RECT& r = m_rcBar[i];
            if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
                if (i != m_nPressedEntry) {
                    m_nPressedEntry = i;
                    Redraw();
                    SetCapture();
                }
                return;
            }
        }
    }
    CZRSkinDialog::OnLButtonDown(flags, point);
}

void CDialogMainSkin::OnLButtonUp(UINT flags, CPoint point) {
    CZRSkinDialog::OnLButtonUp(flags, point);
    if (m_bShowBottomBar != 0) {
        ReleaseCapture();
    }
    if (m_nPressedEntry >= 0) {
        const int entry = m_nPressedEntry;
        m_nPressedEntry = -1;
        Redraw();
        // The command runs on release wherever the pointer is.
        OnBarCommand(m_nBarCommands[entry]);
    }
}

void CDialogMainSkin::OnDraw(CDC* pDC) {
    if (!IsFrameReady()) {
        return;
    }
    CZRSkinDialog::OnDraw(pDC);
    if (IsFrameFullScreen()) {
        return;
    }
    RECT client;
    GetClientRect(&client);
    DrawTitleLine(pDC, client);
    if (m_bShowBottomBar != 0) {
        DrawBottomBar(pDC, client);
    }
}

void CDialogMainSkin::DrawTitleLine(CDC* pDC, const RECT& client) {
    pDC->SetBkMode(TRANSPARENT);
    CFont userFont;
    userFont.CreatePointFont(120, "system");
    CFont* old = pDC->SelectObject(&userFont);
    pDC->SetTextColor(0xFFFFFF);
    pDC->TextOut(MAIN_LEFT_BORDER, MAIN_TITLE_HEIGHT - 20, g_szUserName);

    char line[512];
    snprintf(line, sizeof(line), "%s<%d%s>", g_szSystemName, GetFrameFocusedScreen() + 1,
             Text("meeting_screen_index"));
    std::string title = line;
    const int state = GetFrameLinkState();
    if (state == 0) {
        title += std::string("<") + Text("offline") + ">";
    } else if (state == 1) {
        title += std::string("<") + Text("loging") + ">";
    }
    CFont titleFont;
    titleFont.CreatePointFont(250, AnsiLiteral("宋体"));
    pDC->SelectObject(&titleFont);
    pDC->SetTextColor(0x00FFFF);
    RECT rc{MAIN_LEFT_BORDER, 0, client.right, MAIN_TITLE_HEIGHT};
    pDC->DrawText(title, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    pDC->SelectObject(old);
}

void CDialogMainSkin::DrawBottomBar(CDC* pDC, const RECT& client) {
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (m_nBarCount <= 0 || width <= 0) {
        return;
    }
    const int cell = width / m_nBarCount;
    const int barTop = height - MAIN_BOTTOM_HEIGHT;
    CFont font;
    font.CreatePointFont(120, AnsiLiteral("宋体"));
    CFont* old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(0xFFFFFF);
    if (m_nPressedEntry >= 0) {
        CBitmap selected;
        if (selected.LoadFromAsset("skin\\kwo\\tab_btn_sel.bmp")) {
            const RECT& r = m_rcBar[m_nPressedEntry];
            pDC->DrawBitmap(r.left, r.top, r.right - r.left, r.bottom - r.top, selected, 0, 0,
                            selected.Width(), selected.Height());
        }
    }
    for (int i = 0; i < m_nBarCount; ++i) {
        const BarCommand* command = FindCommand(m_nBarCommands[i]);
        if (command == nullptr) {
            continue;
        }
        const int shift = (i == m_nPressedEntry) ? 3 : 0;
        CBitmap icon;
        if (icon.LoadFromAsset(command->icon)) {
            const int x = i * cell + (cell - icon.Width()) / 2;
            pDC->DrawTransBitmap(x + shift, barTop + 2 + shift, icon.Width(), icon.Height(), icon, 0, 0,
                                 icon.Width(), icon.Height(), 0xFF00FF);
            const int left = std::max(0, x - 15);
            m_rcBar[i] = RECT{left, barTop, left + icon.Width() + 30, height};
        }
        RECT label{i * cell + shift, barTop + 2 + shift, (i + 1) * cell + shift, height - 2 + shift};
        pDC->DrawText(Text(command->label), &label, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    }
    pDC->SelectObject(old);
}

#include "app/wall/CVideoLayoutControl.h"

#include <cstdio>

#include "libs/uxora/Language.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"

namespace {
const DialogTemplateRegistrar g_template(IDD_VIDEO_SCREEN_PLACEHOLDER, [](DialogTemplate& t) {
    t.id = IDD_VIDEO_SCREEN_PLACEHOLDER;
    t.style = WS_CHILD;
    t.width = 400;
    t.height = 300;
});
}  // namespace

CVideoLayoutControl::~CVideoLayoutControl() {
    DestroyWindow();
}

std::string CVideoLayoutControl::GetLabel() const {
    char text[300];
    snprintf(text, sizeof(text), "<%d%s>", m_nScreenIndex + 1,
             GetLanguageString("NUVRO", "meeting_screen_index"));
    return text;
}

BOOL CVideoLayoutControl::OnEraseBkgnd(CDC* /*pDC*/) {
    return TRUE;  // the paint fills everything
}

void CVideoLayoutControl::OnPaint() {
    CPaintDC dc(this);
    RECT cr;
    GetClientRect(&cr);
    dc.FillSolidRect(cr, RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.DrawText(GetLabel(), &cr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

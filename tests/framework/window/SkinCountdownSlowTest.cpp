/*
 * Runs a modal skin dialog in real time with its default countdown and records every value drawn
 * until it cancels itself.
 */
#include "framework/window/CZRSkinDialog.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <vector>

#include "framework/window/TestRoots.h"
#include "platform/window/DialogTemplate.h"

namespace {

constexpr UINT kTemplate = 61101;
void Template(DialogTemplate& t) {
    t.width = 160;
    t.height = 100;
}
const DialogTemplateRegistrar kReg(kTemplate, Template);

class Recording : public CZRSkinDialog {
public:
    Recording() : CZRSkinDialog(kTemplate, nullptr) {}
    void DrawCountdown() override {
        shown.push_back(m_nCountdown);
        CZRSkinDialog::DrawCountdown();
    }
    std::vector<int> shown;
};

TEST(SkinCountdownRealTime, ModalDialogLeftAloneCancelsAfterSixteenSeconds) {
    UseTestRoots();
    Recording dlg;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    std::vector<int> want;
    for (int v = 15; v >= 0; --v) {
        want.push_back(v);
    }
    EXPECT_EQ(dlg.shown, want);
    // The values 15 down to 0 make sixteen draws; the wide bounds tolerate ticks that come early
    // and a machine under load.
    EXPECT_GE(t.elapsed(), 14000);
    EXPECT_LT(t.elapsed(), 40000);
}

}  // namespace

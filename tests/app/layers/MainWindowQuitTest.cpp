// A quit posted while the exit box runs its nested loop ends that loop, and with it the
// program's loop (its own executable: the quit stays requested for the rest of the process).
#include "app/layers/MainWindowFixture.h"

namespace {
using namespace mainwindowtest;

TEST_F(MainWindowTest, QuitPostedInsideTheExitBoxEndsItsLoop) {
    OpenLoggedIn();
    m_dlg->realQuit = true;
    bool posted = false;
    WhenBoxOpens([this, &posted](CDialogMessage*) {
        posted = m_dlg->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_LOGOUT, 2);
    });
    m_dlg->OnCloseButton();  // returns only when the nested loop ended
    EXPECT_TRUE(posted);
    EXPECT_EQ(m_dlg->quits, 1);
    EXPECT_EQ(OpenBox(), nullptr);
    QCoreApplication::processEvents();
}

}  // namespace

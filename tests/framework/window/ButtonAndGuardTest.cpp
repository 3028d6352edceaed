/*
 * Covers a button that stores its enable and check state until told to apply them, and a scope
 * guard that switches the resource handle and puts the former one back. Both tests create dialogs
 * from a small template registered in code.
 */
#include "framework/window/CZRButton2.h"

#include <gtest/gtest.h>

#include "framework/window/TestRoots.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "platform/window/CDialog.h"
#include "platform/window/DialogTemplate.h"

namespace {

constexpr UINT kHostTemplate = 61401;
constexpr UINT kMissingTemplate = 61499;
void HostTemplate(DialogTemplate& t) {
    t.width = 200;
    t.height = 100;
    t.Control(301, CONTROL_CHECK, "Check", RECT{10, 10, 120, 30});
}
// Constructed during static initialisation, so the template is registered before a test asks for
// its id.
const DialogTemplateRegistrar kReg(kHostTemplate, HostTemplate);

TEST(ZRButton2, AppliesStoredEnableAndCheckTogether) {
    UseTestRoots();
    CDialog host;
    ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
    CZRButton2 button;
    ASSERT_TRUE(button.Create("Go", BS_AUTOCHECKBOX | WS_VISIBLE, RECT{10, 40, 120, 60}, &host, 302));
    // Setting the flags alone changes nothing on screen.
    button.SetEnableState(0);
    button.SetCheckState(1);
    EXPECT_TRUE(button.IsWindowEnabled());
    EXPECT_EQ(button.GetCheck(), BST_UNCHECKED);
    button.ApplyState();
    EXPECT_FALSE(button.IsWindowEnabled());
    EXPECT_EQ(button.GetCheck(), BST_CHECKED);
    button.SetEnableState(1);
    button.SetCheckState(0);
    button.ApplyState();
    EXPECT_TRUE(button.IsWindowEnabled());
    EXPECT_EQ(button.GetCheck(), BST_UNCHECKED);
    // The button is a child of the host and loses its window here, while the C++ object lives on
    // for the call below.
    host.DestroyWindow();
    // Without a window there is nothing to apply to.
    button.ApplyState();
}

TEST(ZRDllAutolockRes, RestoresTheHandleWhenCreationFails) {
    UseTestRoots();
    const ZRResourceModule kProgram = 0x5000, kLibrary = 0x7000;
    g_hResInstance = kProgram;
    ZRSetResourceHandle(kLibrary);
    {
        // From here to the end of the block the program's handle replaces the library's, which was
        // current before.
        CZRDllAutolockRes guard;
        EXPECT_EQ(ZRGetResourceHandle(), kProgram);
        CDialog dlg;
        EXPECT_FALSE(dlg.Create(kMissingTemplate, nullptr));
        {
            CZRDllAutolockRes inner;
            EXPECT_EQ(ZRGetResourceHandle(), kProgram);
            // Disturbs the handle inside the inner scope: its guard must bring back kProgram, the
            // value found on entry, not the 0x9000 current on exit.
            ZRSetResourceHandle(0x9000);
        }
        EXPECT_EQ(ZRGetResourceHandle(), kProgram);
    }
    EXPECT_EQ(ZRGetResourceHandle(), kLibrary);
    // Success restores as well.
    {
        CZRDllAutolockRes guard;
        CDialog dlg;
        EXPECT_TRUE(dlg.Create(kHostTemplate, nullptr));
        dlg.DestroyWindow();
    }
    EXPECT_EQ(ZRGetResourceHandle(), kLibrary);
}

}  // namespace

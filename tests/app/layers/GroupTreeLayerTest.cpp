// The call tab's group tree in the logged-in main window: its menu on empty space, and the
// add entry's prompt, whose name reaches the fake management server as a group creation.
#include "MainWindowFixture.h"

#include <QTimer>

#include "framework/window/core/HotkeyManager.h"
#include "platform/CodePage.h"
#include "platform/window/CMenu.h"
#include "ui/dialogs/CDialogInputPassword.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/TreeMenus.h"

namespace mainwindowtest {
namespace {

// Answers the group-name prompt once it is open (inside its nested loop): OK with `text`,
// or cancel for null.
void WhenPromptOpens(const char* textUtf8) {
    // Must be called before the command that opens the prompt, because that command returns only
    // once the prompt is answered. The timer fires inside the prompt's own loop and has no parent,
    // so it deletes itself when done.
    auto* timer = new QTimer;
    // Copied and captured by value, since the callback runs after this function has returned.
    const std::string text = textUtf8 != nullptr ? textUtf8 : "";
    const bool ok = textUtf8 != nullptr;
    QObject::connect(timer, &QTimer::timeout, [timer, text, ok] {
        auto* prompt = g_pHotkeyManager
                           ? dynamic_cast<CDialogInputPassword*>(g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_PASSWORD))
                           : nullptr;
        // The prompt can be registered before its loop runs, so a tick that comes too early just
        // waits for the next one.
        if (prompt == nullptr || !prompt->IsModal()) {
            return;
        }
        // Stopped before answering, so that no later tick can answer a second prompt.
        timer->stop();
        timer->deleteLater();
        if (ok) {
            // The edit takes text in the ANSI code page, while the creation command is expected to
            // carry UTF-8 again. The Chinese name therefore tests the conversion both ways.
            prompt->SetDlgItemText(IDC_INPUT_PASSWORD_EDIT, Utf8ToAnsiString(text).c_str());
            prompt->OnOK();
        } else {
            prompt->OnCancel();
        }
    });
    timer->start(10);
}

class GroupTreeTest : public MainWindowTest {
protected:
    CGroupTreeCtrl& Tree() { return m_dlg->GetNavigationPane()->m_GroupTree; }
    // Keeps the order of arrival and drops all other commands, so the login traffic does not
    // disturb the counts.
    std::vector<PeerFrame> GroupCommands() {
        std::vector<PeerFrame> out;
        for (const PeerFrame& f : m_server.GetFrames(0)) {
            if (f.cmd == 80101) out.push_back(f);
        }
        return out;
    }
};

TEST_F(GroupTreeTest, EmptySpaceEnablesOnlyTheAddEntry) {
    OpenLoggedIn();
    CMenu menu;
    CMenu* sub = nullptr;
    ASSERT_TRUE(Tree().PrepareMenu(nullptr, menu, &sub));
    ASSERT_NE(sub, nullptr);
    const struct {
        UINT id;
        bool enabled;
    } cases[] = {{ID_GROUP_CALL, false}, {ID_GROUP_EDIT, false}, {ID_GROUP_DELETE, false}, {ID_GROUP_ADD, true}};
    for (const auto& c : cases) {
        EXPECT_EQ((sub->GetMenuState(c.id, MF_BYCOMMAND) & MF_GRAYED) == 0, c.enabled) << c.id;
        // The same four entries are all enabled when a group is under the cursor.
        EXPECT_EQ(GroupMenuEntryEnabled(c.id, true), true) << c.id << " on a group";
    }
}

TEST_F(GroupTreeTest, AddEntrySendsTheNameAndCancelSendsNothing) {
    OpenLoggedIn();
    WhenPromptOpens(nullptr);
    Tree().OnMenuCommand(ID_GROUP_ADD, nullptr);
    PumpFor(100);
    EXPECT_TRUE(GroupCommands().empty()) << "a cancelled prompt sends nothing";

    WhenPromptOpens("研发组");
    Tree().OnMenuCommand(ID_GROUP_ADD, nullptr);
    ASSERT_TRUE(PumpUntil([this] { return !GroupCommands().empty(); }, kWaitMs));
    const std::string name = "研发组";
    // The bytes E9 03 are 1001, low byte first. The length counts the terminator: three characters
    // of three bytes make 9, plus 1 is 10. With the 8-byte header the payload is 18 bytes.
    std::vector<uint8_t> want = {0xE9, 0x03, 0, 0, static_cast<uint8_t>(name.size() + 1), 0, 0, 0};
    want.insert(want.end(), name.begin(), name.end());
    want.push_back(0);
    EXPECT_EQ(GroupCommands()[0].payload, want);

    // No answer is armed here, so a prompt opened by this entry would leave the test waiting in
    // its loop.
    Tree().OnMenuCommand(ID_GROUP_EDIT, nullptr);
    PumpFor(50);
    EXPECT_EQ(GroupCommands().size(), 1u) << "the other entries do nothing";
}

}  // namespace
}  // namespace mainwindowtest

// The message box: the buttons of each kind, the countdown's clamp, what a pop-up posts to
// its owner, the exit box's result word, the extra width; and the two full-screen windows.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/NuvroMessages.h"
#include "libs/uxora/Language.h"
#include "platform/window/DialogTemplate.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogFullScreenButton.h"
#include "ui/dialogs/CDialogFullscreenJoin.h"
#include "ui/dialogs/CDialogMessage.h"

namespace {

// The expected captions come from the loaded language table by key, so no test depends on the
// wording of one language.
const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

// A window that records what is posted to it.
class RecordingOwner : public CWnd {
public:
    // The window exists from construction on, so a box can take this object as its owner and post
    // to its handle straight away.
    RecordingOwner() { Create("owner", WS_POPUP, RECT{0, 0, 400, 300}, nullptr); }
    // Destroying the window in this destructor, while the object is still a RecordingOwner, keeps
    // the override below in charge of any message the destruction sends.
    ~RecordingOwner() override { DestroyWindow(); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        // Only these two messages are kept and answered with 0; the rest must reach CWnd so that
        // the window works normally. A posted message arrives here only when the event loop runs,
        // which is why the tests pump before they look at posts.
        if (msg == WM_CHILD_DIALOG_NOTIFY || msg == WM_VIDEO_WINDOW_COMMAND) {
            posts.push_back({msg, w, l});
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
    struct Post {
        UINT msg;
        WPARAM w;
        LPARAM l;
        bool operator==(const Post&) const = default;
    };
    std::vector<Post> posts;
};

// isHidden looks at the control's own hidden state, whereas isVisible would also depend on its
// parents. A control that does not exist counts as not shown.
bool Shown(CWnd* w) { return w != nullptr && !w->GetWidget()->isHidden(); }

struct KindCase {
    int kind;
    bool okShown;
    const char* okKey;  // null: not checked
    bool cancelShown;
    const char* cancelKey;
    bool quitShown;
    const char* quitKey;
};

// Kinds -1 and 7 expect exactly what kind 0 expects, and kind 6 what kind 3 expects. Kind 5 is the
// one row with a quit button, and it has no cancel button.
const KindCase kKinds[] = {
    {0, true, "message_window_ok", true, "message_window_cancel", false, nullptr},
    {1, false, nullptr, true, "message_window_cancel", false, nullptr},
    {2, false, nullptr, true, "main_user_cancel_call", false, nullptr},
    {3, true, "main_user_call_accept", true, "main_user_call_reject", false, nullptr},
    {4, false, nullptr, true, "message_break", false, nullptr},
    {5, true, "quit_window_logoff", false, nullptr, true, "vwl_window_control_quit"},
    {6, true, "main_user_call_accept", true, "main_user_call_reject", false, nullptr},
    {7, true, "message_window_ok", true, "message_window_cancel", false, nullptr},
    {-1, true, "message_window_ok", true, "message_window_cancel", false, nullptr},
};

class MessageBoxKinds : public ::testing::TestWithParam<KindCase> {};

// The kind is set before Create so that the box is built with it, and the buttons are inspected
// once the box is shown.
TEST_P(MessageBoxKinds, ButtonsAndTexts) {
    const KindCase& c = GetParam();
    RecordingOwner owner;
    CDialogMessage box(&owner);
    box.m_nKind = c.kind;
    ASSERT_TRUE(box.Create(IDD_MESSAGE_BOX, &owner));
    box.ShowWindow(SW_SHOW);
    CWnd* ok = box.GetDlgItem(IDC_MESSAGE_OK);
    CWnd* cancel = box.GetDlgItem(IDC_MESSAGE_CANCEL);
    CWnd* quit = box.GetDlgItem(IDC_MESSAGE_QUIT);
    EXPECT_EQ(Shown(ok), c.okShown);
    EXPECT_EQ(Shown(cancel), c.cancelShown);
    EXPECT_EQ(Shown(quit), c.quitShown);
    // A null key appears only where the row expects the button hidden, so its caption does not
    // matter.
    if (c.okKey) {
        EXPECT_EQ(ok->GetWindowTextString(), Text(c.okKey));
    }
    if (c.cancelKey) {
        EXPECT_EQ(cancel->GetWindowTextString(), Text(c.cancelKey));
    }
    if (c.quitKey) {
        EXPECT_EQ(quit->GetWindowTextString(), Text(c.quitKey));
        // The quit button stands where the cancel button stands.
        RECT rq, rc;
        // Only kind 5 gets this far. Its cancel button is hidden but still has a rectangle, and
        // both rectangles are in screen coordinates. The sizes are not compared, just the top left
        // corner.
        quit->GetWindowRect(&rq);
        cancel->GetWindowRect(&rc);
        EXPECT_EQ(rq.left, rc.left);
        EXPECT_EQ(rq.top, rc.top);
    }
    box.DestroyWindow();
}

// Test names may not contain a minus sign, so the kind is shifted by one: kind -1 is named kind0
// and kind 7 is named kind8.
INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return "kind" + std::to_string(info.param.kind + 1); });

struct CountdownCase {
    int requested;
    int runs;
};

class MessageBoxCountdown : public ::testing::TestWithParam<CountdownCase> {};

// The ticks are counted by hand. With a request of 61 the box runs 60: 59 ticks must post nothing,
// the 60th posts the answer, and one more must not post a second.
TEST_P(MessageBoxCountdown, IsClampedAndEndsAsACancelAfterThatManyTicks) {
    const CountdownCase& c = GetParam();
    RecordingOwner owner;
    CDialogMessage box(&owner);
    box.m_pMainWnd = &owner;
    box.m_wSerial = 7;
    box.m_nCountdown = c.requested;
    box.m_timing.countdownTickMs = 3600000;  // ticks are delivered by the test
    ASSERT_TRUE(box.Create(IDD_MESSAGE_BOX, &owner));
    // Create has already replaced the request with the clamped value, for example 2 with 3 and
    // 1000 with 60.
    EXPECT_EQ(box.m_nCountdown, c.runs);
    for (int i = 0; i < c.runs - 1; ++i) {
        box.OnTimer(SKIN_COUNTDOWN_TIMER);
    }
    PumpFor(20);
    EXPECT_TRUE(owner.posts.empty()) << "ended one tick early";
    for (int i = 0; i < 2; ++i) box.OnTimer(SKIN_COUNTDOWN_TIMER);
    ASSERT_TRUE(PumpUntil([&] { return !owner.posts.empty(); }));
    PumpFor(20);
    ASSERT_EQ(owner.posts.size(), 1u) << "a finished countdown answers once";
    // The answer carries serial 7 and result 0, the same result that the cancel button gives.
    EXPECT_EQ(owner.posts[0], (RecordingOwner::Post{WM_CHILD_DIALOG_NOTIFY, DLGCODE_MESSAGE, MakePopupAnswer(7, 0)}));
    box.DestroyWindow();
}

// The requests lie on and beside both limits: 2 and 3 at the lower one, 60 and 61 at the upper
// one. 10 passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Clamp, MessageBoxCountdown,
                         ::testing::Values(CountdownCase{0, 3}, CountdownCase{1, 3}, CountdownCase{2, 3},
                                           CountdownCase{3, 3}, CountdownCase{10, 10}, CountdownCase{60, 60},
                                           CountdownCase{61, 60}, CountdownCase{1000, 60}),
                         [](const auto& info) { return "s" + std::to_string(info.param.requested); });

// A control of 0 or more is handed to PressControl as it is; a negative one selects a direct call
// of the handler.
struct AnswerCase {
    const char* what;
    int control;  // -1 Esc, -2 the title close button
    LPARAM result;
};

class PopupAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PopupAnswers, PostedToTheOwnerWithTheSerial) {
    const AnswerCase& c = GetParam();
    RecordingOwner owner;
    CDialogMessage box(&owner);
    box.m_pMainWnd = &owner;
    box.m_wSerial = 0x1234;
    box.m_nCountdown = 10;
    ASSERT_TRUE(box.Create(IDD_MESSAGE_BOX, &owner));
    if (c.control == -1) box.OnCancel();
    else if (c.control == -2) box.OnCloseButton();
    else box.PressControl(c.control);
    // A second end (button and countdown) adds nothing.
    box.OnCancel();
    // The wait delivers the first answer and also gives a wrong second one time to arrive before
    // the count is checked.
    PumpFor(30);
    ASSERT_EQ(owner.posts.size(), 1u);
    EXPECT_EQ(owner.posts[0].w, static_cast<WPARAM>(DLGCODE_MESSAGE));
    // Serial and result travel packed in one LPARAM, so they are unpacked and checked separately.
    EXPECT_EQ(PopupAnswerSerial(owner.posts[0].l), 0x1234);
    EXPECT_EQ(PopupAnswerResult(owner.posts[0].l), c.result);
    box.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Ends, PopupAnswers,
                         ::testing::Values(AnswerCase{"ok", 0, 1}, AnswerCase{"cancel", 1, 0},
                                           AnswerCase{"esc", -1, 0}, AnswerCase{"close", -2, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

// The parent is given to the constructor and to Create, but m_pMainWnd stays unset. Being the
// parent is therefore not enough to receive the answer.
TEST(MessageBox, WithoutAnOwnerNothingIsPosted) {
    RecordingOwner parent;
    CDialogMessage box(&parent);
    ASSERT_TRUE(box.Create(IDD_MESSAGE_BOX, &parent));
    box.PressControl(0);
    PumpFor(30);
    EXPECT_TRUE(parent.posts.empty());
    box.DestroyWindow();
}

// The modal result alone cannot tell the endings apart: quit, Esc and the countdown all give
// IDCANCEL. Only the word separates quit, which is 2, from the other two, which are 0.
struct ExitCase {
    const char* what;
    int control;  // -1 Esc, -2 countdown
    INT_PTR modalResult;
    DWORD word;
};

class ExitBoxModal : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitBoxModal, ResultWord) {
    const ExitCase& c = GetParam();
    CDialogMessage box(nullptr);
    box.m_nKind = POPUP_EXIT;
    box.m_nCountdown = 3;
    // Three ticks of 10 ms let the countdown row end by itself. The other rows tick once an hour,
    // so only the callback below can end their box.
    box.m_timing.countdownTickMs = c.control == -2 ? 10 : 3600000;
    // DoModal blocks until the box ends, so the answer is scheduled beforehand and runs inside the
    // box's own event loop. For the countdown row the callback presses nothing.
    QTimer::singleShot(50, [&box, &c] {
        if (c.control == -1) box.OnCancel();
        else if (c.control >= 0) box.PressControl(c.control);
    });
    EXPECT_EQ(box.DoModal(), c.modalResult);
    EXPECT_EQ(box.m_dwContext[0], c.word);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitBoxModal,
                         ::testing::Values(ExitCase{"logoff", 0, IDOK, 1}, ExitCase{"quit", 2, IDCANCEL, 2},
                                           ExitCase{"esc", -1, IDCANCEL, 0}, ExitCase{"countdown", -2, IDCANCEL, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(MessageBox, ExtraWidthWidensOnlyWhenPositive) {
    RecordingOwner owner;
    int widths[2] = {};
    const int extra[2] = {0, 20};
    for (int i = 0; i < 2; ++i) {
        CDialogMessage box(&owner);
        box.m_nExtraWidth = extra[i];
        ASSERT_TRUE(box.Create(IDD_MESSAGE_BOX, &owner));
        RECT r;
        box.GetWindowRect(&r);
        widths[i] = r.right - r.left;
        box.DestroyWindow();
    }
    EXPECT_EQ(widths[0], DluToPixelsX(174));
    // The extra width is added in pixels, while the base width of 174 is in dialog units and is
    // converted first.
    EXPECT_EQ(widths[1], widths[0] + 20);
}

TEST(FullscreenJoin, EscTellsTheCellToEndTheJoinAndWithoutOneDoesNothing) {
    RecordingOwner cell;
    CDialogFullscreenJoin filler(nullptr);
    ASSERT_TRUE(filler.Create(IDD_FULLSCREEN_JOIN, nullptr));
    // m_hNotifyWnd is not set yet, so this cancel has nowhere to post. The same window is
    // cancelled again below, which shows that the first cancel left it usable.
    filler.OnCancel();
    PumpFor(20);
    EXPECT_TRUE(cell.posts.empty());
    filler.m_hNotifyWnd = cell.GetSafeHwnd();
    filler.OnCancel();
    ASSERT_TRUE(PumpUntil([&] { return !cell.posts.empty(); }));
    EXPECT_EQ(cell.posts[0], (RecordingOwner::Post{WM_VIDEO_WINDOW_COMMAND, 5, 0}));
    filler.DestroyWindow();
}

class RecordingFullScreen : public IFullScreenOwner {
public:
    // Each call adds its flag, so the list shows the number and the order of the calls as well as
    // their values.
    void LeaveFullScreen(bool sync) override { leaves.push_back(sync); }
    std::vector<bool> leaves;
};

TEST(FullScreenButton, ClickLeavesWithoutTheMeetingAndEscWithIt) {
    RecordingOwner parent;
    RecordingFullScreen owner;
    CDialogFullScreenButton button(&parent, &owner);
    ASSERT_TRUE(button.Create(IDD_FULLSCREEN_BUTTON, &parent));
    // SendMessage runs the handler before it returns, so the result can be checked without
    // pumping. The click must pass false and the cancel true.
    button.SendMessage(WM_LBUTTONUP, 0, 0);
    button.OnCancel();
    EXPECT_EQ(owner.leaves, (std::vector<bool>{false, true}));
    button.DestroyWindow();
}

}  // namespace

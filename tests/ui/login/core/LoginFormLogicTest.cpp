// The login form's logic without widgets: the attempt state and its two countdowns, the
// result handling, the status text of every code, the password form and the server text.

#include "ui/login/core/LoginFormLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/MD5.h"

namespace {

// Language texts as a missing language gives them: the key itself.
const char* KeyAsText(const char* key) { return key; }

std::string Status(const tag_LOGIN_FORM& f) { return LoginStatusText(f, KeyAsText); }

// Default timing. The expected texts and tick counts in these tests rest on its 10 second timeout
// and 6 second retry wait.
const tag_LOGIN_FORM_TIMING kTiming;

// A form with an attempt running, as the login button leaves it.
tag_LOGIN_FORM Running() {
    tag_LOGIN_FORM f;
    (void)LoginFormPress(f, kTiming, true);
    return f;
}

// Ticks the timer that runs (at most one does) n times; the last step.
tag_LOGIN_FORM_STEP TickRunning(tag_LOGIN_FORM& f, int n) {
    // With n = 0 the form stays untouched and this default step is returned.
    tag_LOGIN_FORM_STEP last;
    for (int i = 0; i < n; ++i) {
        // The timer is picked again for each tick, so one count can run across the change of
        // timers: 12 ticks from a fresh attempt use the 10 of the timeout and then 2 of the retry
        // wait.
        const UINT id = f.timeoutTimer ? LOGIN_TIMER_TIMEOUT : LOGIN_TIMER_RETRY;
        last = LoginFormTick(f, kTiming, id, true);
    }
    return last;
}

TEST(LoginFormPressTest, StartsAnAttemptWithTheTimeoutAndHandsTheFormOver) {
    tag_LOGIN_FORM f;
    // A result left from an earlier refusal; the press has to clear it, or the status would show
    // the old error instead of the countdown.
    f.lastResult = 4;
    const tag_LOGIN_FORM_STEP s = LoginFormPress(f, kTiming, true);
    EXPECT_TRUE(s.handOverLogin);
    EXPECT_TRUE(s.startSession);
    EXPECT_TRUE(s.startTimeoutTimer);
    EXPECT_FALSE(s.startRetryTimer);
    EXPECT_FALSE(s.stopSession);
    EXPECT_EQ(f.state, LOGIN_FORM_RUNNING);
    EXPECT_EQ(f.lastResult, 0);
    EXPECT_TRUE(f.timeoutTimer);
    EXPECT_FALSE(f.retryTimer);
    EXPECT_FALSE(LoginFormEditsEnabled(f));
    EXPECT_STREQ(LoginFormButtonKey(f), "message_window_cancel");
    EXPECT_EQ(Status(f), "login_status_loging(10)");
}

TEST(LoginFormPressTest, PressWhileRunningStopsTheSessionAndIdlesAtOnce) {
    // After 0 ticks the full timeout is left, after 3 ticks 7 seconds of it, and after 12 ticks
    // the form stands at 4 seconds of the retry wait. Cancelling has to end the same way from each
    // of them.
    for (int ticks : {0, 3, 12}) {  // loging, loging with seconds gone, waiting for the retry
        SCOPED_TRACE(ticks);
        tag_LOGIN_FORM f = Running();
        (void)TickRunning(f, ticks);
        const tag_LOGIN_FORM_STEP s = LoginFormPress(f, kTiming, true);
        EXPECT_TRUE(s.stopSession);
        EXPECT_FALSE(s.startSession);
        EXPECT_FALSE(s.handOverLogin);
        // Both kill flags are expected whichever timer was running, so the caller can carry out
        // the step without knowing which one it was.
        EXPECT_TRUE(s.killTimeoutTimer && s.killRetryTimer);
        EXPECT_FALSE(f.timeoutTimer || f.retryTimer);
        EXPECT_EQ(f.state, LOGIN_FORM_IDLE);
        EXPECT_TRUE(LoginFormEditsEnabled(f));
        EXPECT_STREQ(LoginFormButtonKey(f), "login_window_message_1");
        EXPECT_EQ(Status(f), "");
    }
}

TEST(LoginFormPressTest, WithoutAMainWindowNothingIsStarted) {
    tag_LOGIN_FORM f;
    // The last argument says whether there is a main window. Without one the login data is still
    // marked for handing over, but the form must stay idle, since no session would ever report
    // back to end a running attempt.
    const tag_LOGIN_FORM_STEP s = LoginFormPress(f, kTiming, false);
    EXPECT_TRUE(s.handOverLogin);
    EXPECT_FALSE(s.startSession);
    EXPECT_EQ(f.state, LOGIN_FORM_IDLE);
}

TEST(LoginFormTimerTest, TimeoutStartsTheRetryWaitWithoutStoppingTheAttempt) {
    tag_LOGIN_FORM f = Running();
    // Nine ticks count the text down from 9 to 1. The tenth is checked by itself below because it
    // changes timers.
    for (int i = 1; i < 10; ++i) {
        const tag_LOGIN_FORM_STEP s = LoginFormTick(f, kTiming, LOGIN_TIMER_TIMEOUT, true);
        EXPECT_FALSE(s.startRetryTimer) << i;
        EXPECT_EQ(Status(f), "login_status_loging(" + std::to_string(10 - i) + ")");
    }
    // The tenth tick swaps the timeout for the retry wait. The session is not stopped, so a late
    // answer can still arrive, and the state stays running, which keeps the edits locked and the
    // button on cancel.
    const tag_LOGIN_FORM_STEP s = LoginFormTick(f, kTiming, LOGIN_TIMER_TIMEOUT, true);
    EXPECT_TRUE(s.killTimeoutTimer);
    EXPECT_TRUE(s.startRetryTimer);
    EXPECT_FALSE(s.stopSession);
    EXPECT_FALSE(s.startSession);
    EXPECT_EQ(f.state, LOGIN_FORM_RUNNING);
    EXPECT_FALSE(f.timeoutTimer);
    EXPECT_TRUE(f.retryTimer);
    EXPECT_EQ(Status(f), "login_status_waiting(6)");
}

TEST(LoginFormTimerTest, RetryWaitEndsInANewAttemptWithTheDataAlreadyHandedOver) {
    tag_LOGIN_FORM f = Running();
    (void)TickRunning(f, 10);
    // Five ticks show 5 down to 1, and the sixth starts the new attempt.
    for (int i = 1; i < 6; ++i) {
        const tag_LOGIN_FORM_STEP s = LoginFormTick(f, kTiming, LOGIN_TIMER_RETRY, true);
        EXPECT_FALSE(s.startSession) << i;
        EXPECT_EQ(Status(f), "login_status_waiting(" + std::to_string(6 - i) + ")");
    }
    const tag_LOGIN_FORM_STEP s = LoginFormTick(f, kTiming, LOGIN_TIMER_RETRY, true);
    EXPECT_TRUE(s.startSession);
    // The retry reuses the login data given at the press. Handing the form over again here would
    // be a second transfer for the same attempt by the user.
    EXPECT_FALSE(s.handOverLogin);
    EXPECT_FALSE(s.stopSession);
    EXPECT_TRUE(s.startTimeoutTimer);
    EXPECT_TRUE(f.timeoutTimer);
    EXPECT_FALSE(f.retryTimer);
    EXPECT_EQ(f.retryLeft, 0);
    EXPECT_EQ(f.state, LOGIN_FORM_RUNNING);
    EXPECT_EQ(Status(f), "login_status_loging(10)");
}

TEST(LoginFormTimerTest, TickOfATimerThatDoesNotRunChangesNothing) {
    tag_LOGIN_FORM f = Running();
    // Only the timeout timer runs here, so this tick is a stray one, such as a timer message still
    // queued when its timer was killed. It must not touch the other countdown, which stays at 10.
    const tag_LOGIN_FORM_STEP s = LoginFormTick(f, kTiming, LOGIN_TIMER_RETRY, true);
    EXPECT_FALSE(s.startSession || s.startRetryTimer || s.startTimeoutTimer);
    EXPECT_EQ(f.timeoutLeft, 10);
    // An idle form runs neither timer, so the tick must neither count down nor start anything.
    tag_LOGIN_FORM idle;
    (void)LoginFormTick(idle, kTiming, LOGIN_TIMER_TIMEOUT, true);
    EXPECT_EQ(idle.timeoutLeft, 10);
    EXPECT_EQ(idle.state, LOGIN_FORM_IDLE);
}

TEST(LoginFormTimerTest, ShorterTimingIsHonoured) {
    tag_LOGIN_FORM_TIMING t;
    // With 2 and 1 seconds, the first timeout tick leaves 1, the second starts the retry wait, and
    // a single retry tick then starts the session.
    t.loginTimeoutSeconds = 2;
    t.retrySeconds = 1;
    tag_LOGIN_FORM f;
    (void)LoginFormPress(f, t, true);
    (void)LoginFormTick(f, t, LOGIN_TIMER_TIMEOUT, true);
    EXPECT_TRUE(LoginFormTick(f, t, LOGIN_TIMER_TIMEOUT, true).startRetryTimer);
    EXPECT_TRUE(LoginFormTick(f, t, LOGIN_TIMER_RETRY, true).startSession);
}

// One result code and what it must do to a freshly started attempt with its full 10 seconds left.
struct ResultCase {
    int code;
    // The status right after the result, including the seconds where a countdown is shown.
    const char* text;
    int state;            // after the result
    // Never true together with retries: a code that waits for a retry leaves the session alone.
    // Codes 0 and 17 do neither, as the attempt simply goes on.
    bool stopsSession;
    bool retries;         // the 6-second wait runs
};

// Every code the link reports, and the ones only the status strip knows.
const ResultCase kResults[] = {
    {0, "login_status_loging(10)", LOGIN_FORM_RUNNING, false, false},
    {1, "login_event_has_user", LOGIN_FORM_IDLE, true, false},
    {2, "login_event_no_user", LOGIN_FORM_IDLE, true, false},
    {3, "login_event_db_error", LOGIN_FORM_IDLE, true, false},
    {4, "login_event_password_invalid", LOGIN_FORM_IDLE, true, false},
    {5, "login_event_max_user", LOGIN_FORM_IDLE, true, false},
    {13, "login_event_no_popedom", LOGIN_FORM_IDLE, true, false},
    {14, "login_event_data_invalid", LOGIN_FORM_IDLE, true, false},
    {15, "login_event_product_diff", LOGIN_FORM_IDLE, true, false},
    {16, "", LOGIN_FORM_IDLE, true, false},
    {17, "login_status_loging(10)", LOGIN_FORM_RUNNING, false, false},
    {18, "login_event_server_offline(6)", LOGIN_FORM_IDLE, false, true},
    {19, "login_event_loging_on_other", LOGIN_FORM_IDLE, true, false},
    {20, "login_event_login_time_out(6)", LOGIN_FORM_IDLE, false, true},
    {21, "login_event_user_type_error", LOGIN_FORM_IDLE, true, false},
    {22, "login_event_account_pending", LOGIN_FORM_IDLE, true, false},
    {23, "login_event_account_disable", LOGIN_FORM_IDLE, true, false},
    {6, "Login is error=6", LOGIN_FORM_IDLE, true, false},
    {102, "Login is error=102", LOGIN_FORM_IDLE, true, false},
    {103, "Login is error=103", LOGIN_FORM_IDLE, true, false},
    {106, "Login is error=106", LOGIN_FORM_IDLE, true, false},
    {-1, "Login is error=-1", LOGIN_FORM_IDLE, true, false},
};

// The codes fall into three groups. 0 and 17 keep the attempt running, 18 and 20 make the form
// idle but start the retry wait, and the remaining ones make it idle and stop the session.
TEST(LoginFormResultTest, EachCodeGivesItsTextStateAndSessionStep) {
    for (const ResultCase& c : kResults) {
        SCOPED_TRACE(c.code);
        tag_LOGIN_FORM f = Running();
        const tag_LOGIN_FORM_STEP s = LoginFormResult(f, kTiming, c.code);
        EXPECT_EQ(f.lastResult, c.code);
        EXPECT_EQ(f.state, c.state);
        EXPECT_EQ(LoginFormEditsEnabled(f), c.state == LOGIN_FORM_IDLE);
        EXPECT_STREQ(LoginFormButtonKey(f), c.state == LOGIN_FORM_IDLE ? "login_window_message_1"
                                                                      : "message_window_cancel");
        EXPECT_EQ(s.stopSession, c.stopsSession);
        EXPECT_FALSE(s.startSession);
        // This holds for 0 and 17 as well: the form still counts as running and shows 10 seconds,
        // but the timeout no longer runs, so the text stands still.
        EXPECT_FALSE(f.timeoutTimer);
        EXPECT_EQ(f.retryTimer, c.retries);
        EXPECT_EQ(s.startRetryTimer, c.retries);
        EXPECT_EQ(Status(f), c.text);
        // Ten more ticks: only a retrying code starts anything, after its six.
        int startedAt = 0;
        for (int tick = 1; tick <= 10 && startedAt == 0; ++tick) {
            // Without a retry wait the ticks go to the timeout timer, which was just found
            // stopped, so they must have no effect.
            const UINT id = f.retryTimer ? LOGIN_TIMER_RETRY : LOGIN_TIMER_TIMEOUT;
            if (LoginFormTick(f, kTiming, id, true).startSession) {
                startedAt = tick;
            }
        }
        // Zero means that no tick started a session. The loop ends at the first start, so 6 is the
        // earliest tick that did.
        EXPECT_EQ(startedAt, c.retries ? 6 : 0);
    }
}

TEST(LoginFormResultTest, RetryCountdownShowsInTheResultText) {
    tag_LOGIN_FORM f = Running();
    (void)LoginFormResult(f, kTiming, 18);
    (void)LoginFormTick(f, kTiming, LOGIN_TIMER_RETRY, true);
    (void)LoginFormTick(f, kTiming, LOGIN_TIMER_RETRY, true);
    // Two ticks take the wait from 6 to 4, and the number follows the result text instead of the
    // waiting text. The form is idle meanwhile, so the user can edit while the countdown runs.
    EXPECT_EQ(Status(f), "login_event_server_offline(4)");
    EXPECT_EQ(f.state, LOGIN_FORM_IDLE);
}

TEST(LoginFormResultTest, ResultWhileWaitingRestartsTheWait) {
    tag_LOGIN_FORM f = Running();
    (void)LoginFormResult(f, kTiming, 20);
    (void)TickRunning(f, 4);
    (void)LoginFormResult(f, kTiming, 20);
    // Four ticks had left 2 seconds; the second result puts the wait back to the full 6. The
    // refusal that follows must cancel it altogether, or a wrong password would be sent again.
    EXPECT_EQ(f.retryLeft, 6);
    (void)LoginFormResult(f, kTiming, 4);
    EXPECT_FALSE(f.retryTimer);
    EXPECT_EQ(f.retryLeft, 0);
    EXPECT_EQ(Status(f), "login_event_password_invalid");
}

TEST(LoginStatusTextTest, UsesTheLanguageTextsAndTheirSeconds) {
    tag_LOGIN_FORM f = Running();
    // Translates a single key and returns the others unchanged, which shows that the seconds are
    // added after the language text and are not part of it.
    auto chinese = [](const char* key) -> const char* {
        return std::string(key) == "login_status_loging" ? "正在登录" : key;
    };
    EXPECT_EQ(LoginStatusText(f, chinese), "正在登录(10)");
}

// The first three values after the label are the inputs of LoginPasswordToSend, and sent is the
// result they must give.
struct PasswordCase {
    const char* what;
    std::string typed;
    bool hashing;
    bool edited;
    std::string sent;
};

// With hashing off the text is sent as typed. With hashing on it is hashed if it was edited or is
// too short to be a stored hash: the untouched 6 character and empty values are hashed, while the
// untouched 16 and 19 character ones pass unchanged.
TEST(LoginPasswordTest, HashesWhenEditedOrShortAndKeepsAStoredHash) {
    const std::string stored = "0123456789abcdef";
    const std::string md5Secret = MD5ShortHex("secret");
    // The hash of a hash: text typed by the user counts as a plain password even when it equals
    // the stored value, so it is hashed once more.
    const std::string md5Stored = MD5ShortHex(stored.c_str());
    const PasswordCase cases[] = {
        {"stored hash untouched", stored, true, false, stored},
        {"stored hash retyped", stored, true, true, md5Stored},
        {"short untouched value", "secret", true, false, md5Secret},
        {"short edited value", "secret", true, true, md5Secret},
        {"hashing off", "secret", false, true, "secret"},
        {"hashing off, long value", stored + "xyz", false, false, stored + "xyz"},
        {"longer untouched value", stored + "xyz", true, false, stored + "xyz"},
        {"empty untouched value", "", true, false, MD5ShortHex("")},
    };
    for (const PasswordCase& c : cases) {
        EXPECT_EQ(LoginPasswordToSend(c.typed, c.hashing, c.edited), c.sent) << c.what;
    }
    // A short hash has 16 characters, which is what lets a saved one be recognised by its length
    // and sent without a second hashing.
    EXPECT_EQ(md5Secret.size(), 16u);
}

struct ServerCase {
    const char* text;
    const char* host;
    // 0 stands for a refused port. The host is still filled in then, so a caller has to look at
    // the port to notice the refusal.
    WORD port;
};

// The default port 9901 applies only when there is no colon; a colon with nothing after it gives
// 0. Reading skips a leading blank and ends at the first character that is not a digit, so "7000x"
// and "7000:8000" both give 7000. An empty host is passed through and not refused.
TEST(LoginServerTextTest, SplitsAtTheFirstColonAndRefusesPortsOutsideTheRange) {
    const ServerCase cases[] = {
        {"127.0.0.1:7000", "127.0.0.1", 7000},
        {"127.0.0.1", "127.0.0.1", 9901},
        {"cms.example:1", "cms.example", 1},
        {"cms.example:65535", "cms.example", 65535},
        {"cms.example:65536", "cms.example", 0},
        {"cms.example:70000", "cms.example", 0},
        {"cms.example:4294974296", "cms.example", 0},  // 2^32 + 7000 would wrap to 7000
        {"cms.example:0", "cms.example", 0},
        {"cms.example:abc", "cms.example", 0},
        {"cms.example:", "cms.example", 0},
        {"cms.example:7000x", "cms.example", 7000},
        {"cms.example: 7000", "cms.example", 7000},
        {"a:7000:8000", "a", 7000},
        {"", "", 9901},
        {":7000", "", 7000},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.text);
        const tag_LOGIN_SERVER s = LoginSplitServer(c.text);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
    }
}

}  // namespace

#pragma once
// The login form's logic as plain functions over a plain state, so that the attempt state,
// the two countdowns and the texts are driven without widgets; the dialog renders the state
// and carries out the steps these functions return.
//
// Two timers of one-second ticks: timer 2 counts the login time-out down (10 s by default),
// timer 1 the wait before an automatic new attempt (6 s). At most one of them runs.
//
// Any thread, one state per caller.

#include <string>

#include "platform/Win32Types.h"

enum LOGIN_FORM_TIMER : UINT {
    LOGIN_TIMER_RETRY = 1,
    LOGIN_TIMER_TIMEOUT = 2,
};

enum LOGIN_FORM_STATE : int {
    LOGIN_FORM_IDLE = 0,
    LOGIN_FORM_RUNNING = 1,
};

// The form's time limits; tests pass shorter ticks or fewer seconds.
struct tag_LOGIN_FORM_TIMING {
    UINT tickMs = 1000;
    int loginTimeoutSeconds = 10;
    int retrySeconds = 6;
};

struct tag_LOGIN_FORM {
    int state = LOGIN_FORM_IDLE;
    int lastResult = 0;  // the code of the last result handed in, 0 when none
    int timeoutLeft = 10;
    int retryLeft = 6;
    bool timeoutTimer = false;  // timer 2 runs
    bool retryTimer = false;    // timer 1 runs
};

// What the dialog does after a step, in this order: kill the timers named, stop the
// session, save the form and hand the login data over (a fresh attempt from the form), start
// the timers named, start the session. The state's timer flags already hold the outcome.
struct tag_LOGIN_FORM_STEP {
    bool killTimeoutTimer = false;
    bool killRetryTimer = false;
    bool stopSession = false;
    bool handOverLogin = false;
    bool startTimeoutTimer = false;
    bool startRetryTimer = false;
    bool startSession = false;
};

// The login button (also keyboard item 3 and the automatic login). `hostKnown`: the form
// has a main window to run the session through.
tag_LOGIN_FORM_STEP LoginFormPress(tag_LOGIN_FORM& f, const tag_LOGIN_FORM_TIMING& t,
                                   bool hostKnown);
// One tick of timer `id`; a tick of a timer that does not run changes nothing.
tag_LOGIN_FORM_STEP LoginFormTick(tag_LOGIN_FORM& f, const tag_LOGIN_FORM_TIMING& t, UINT id,
                                  bool hostKnown);
// The result of the running attempt (a connection code or a refusal reason). 18 and 20
// start the retry countdown; any code but 0 and 17 ends the attempt on the form, and any of
// those but 18 and 20 also stops the session, which would otherwise go on retrying behind
// an idle form.
tag_LOGIN_FORM_STEP LoginFormResult(tag_LOGIN_FORM& f, const tag_LOGIN_FORM_TIMING& t, int code);

// Edits are enabled while idle.
inline bool LoginFormEditsEnabled(const tag_LOGIN_FORM& f) { return f.state == LOGIN_FORM_IDLE; }
// The language key of the login button's text.
const char* LoginFormButtonKey(const tag_LOGIN_FORM& f);

// The status text of the strip, "" for none. `lookup` gives the language text of a key
// (section "NUVRO"); a countdown is shown as "%s(%d)" with that text and its seconds, any
// code without a text of its own as "Login is error=%d".
typedef const char* (*LoginTextLookup)(const char* key);
std::string LoginStatusText(const tag_LOGIN_FORM& f, LoginTextLookup lookup);

// The password as it is to be sent and saved: with hashing on, a password that was edited
// since the form was loaded, or is shorter than 16 characters, becomes its short MD5 string;
// an untouched one of 16 or more characters is taken as already hashed. With hashing off,
// as typed.
std::string LoginPasswordToSend(const std::string& typed, bool hashing, bool edited);

// The server text split at its first colon: the host before it, the port after it (its
// leading decimal digits; 0 when there are none or they name no port from 1 to 65535, so
// that the attempt ends as for a missing port); without a colon the whole text is the host
// and the port 9901.
struct tag_LOGIN_SERVER {
    std::string host;
    WORD port = 0;
};
tag_LOGIN_SERVER LoginSplitServer(const std::string& text);

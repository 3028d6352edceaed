/*
 * Decides what the login form does next, without touching a window, a timer or the session. A
 * press, a tick or a result updates the form's state and returns a step of flags for the caller to
 * carry out, kills before starts, as one step may ask for both on the same timer. An expired
 * time-out starts the retry countdown, whose end starts a new attempt. The other functions turn
 * the state into texts and prepare the password and server for sending.
 */
#include "ui/login/core/LoginFormLogic.h"

#include <cstdio>

#include "framework/runtime/MD5.h"

namespace {

constexpr WORD kDefaultPort = 9901;
constexpr size_t kHashedLength = 16;

// Starts timer 2 for a new attempt with the full time-out.
void BeginTimeout(tag_LOGIN_FORM& f, const tag_LOGIN_FORM_TIMING& t, tag_LOGIN_FORM_STEP& s) {
    f.timeoutLeft = t.loginTimeoutSeconds;
    f.timeoutTimer = true;
    s.startTimeoutTimer = true;
}

// Clears the form's flags along with asking for the kills, so that LoginFormTick ignores a tick
// that was already queued.
void KillBoth(tag_LOGIN_FORM& f, tag_LOGIN_FORM_STEP& s) {
    f.timeoutTimer = false;
    f.retryTimer = false;
    s.killTimeoutTimer = true;
    s.killRetryTimer = true;
}

std::string WithSeconds(LoginTextLookup lookup, const char* key, int seconds) {
    char text[512];
    // Gives the text with the count behind it, as in "text(59)"; anything beyond 511 bytes is cut.
    snprintf(text, sizeof(text), "%s(%d)", lookup(key), seconds);
    return text;
}

const char* RefusalKey(int code) {
    switch (code) {
    case 1: return "login_event_has_user";
    case 2: return "login_event_no_user";
    case 3: return "login_event_db_error";
    case 4: return "login_event_password_invalid";
    case 5: return "login_event_max_user";
    case 13: return "login_event_no_popedom";
    case 14: return "login_event_data_invalid";
    case 15: return "login_event_product_diff";
    case 19: return "login_event_loging_on_other";
    case 21: return "login_event_user_type_error";
    case 22: return "login_event_account_pending";
    case 23: return "login_event_account_disable";
    default: return nullptr;
    }
}

}  // namespace

tag_LOGIN_FORM_STEP LoginFormPress(tag_LOGIN_FORM& f, const tag_LOGIN_FORM_TIMING& t,
                                   bool hostKnown) {
    tag_LOGIN_FORM_STEP s;
    // After code 18 or 20 the form is idle while the retry countdown runs. A press then starts at
    // once, and this kill keeps the countdown from starting another attempt.
    KillBoth(f, s);
    if (f.state == LOGIN_FORM_RUNNING) {
        s.stopSession = true;
        f.lastResult = 0;
        f.retryLeft = 0;
        f.state = LOGIN_FORM_IDLE;
        return s;
    }
    f.lastResult = 0;
    f.retryLeft = 0;
    BeginTimeout(f, t, s);
    s.handOverLogin = true;
    if (hostKnown) {
        f.state = LOGIN_FORM_RUNNING;
        s.startSession = true;
    }
    return s;
}

tag_LOGIN_FORM_STEP LoginFormTick(tag_LOGIN_FORM& f, const tag_LOGIN_FORM_TIMING& t, UINT id,
                                  bool hostKnown) {
    tag_LOGIN_FORM_STEP s;
    if (id == LOGIN_TIMER_TIMEOUT && f.timeoutTimer) {
        // The attempt itself goes on; only the wait for a new one begins.
        if (--f.timeoutLeft <= 0) {
            f.lastResult = 0;
            f.timeoutTimer = false;
            s.killTimeoutTimer = true;
            // The state stays running, so the status changes from the time-out count to the
            // waiting count, which LoginStatusText prefers while it is above 0.
            f.retryLeft = t.retrySeconds;
            f.retryTimer = true;
            s.startRetryTimer = true;
        }
    } else if (id == LOGIN_TIMER_RETRY && f.retryTimer) {
        if (--f.retryLeft <= 0) {
            f.retryLeft = 0;
            // Must precede BeginTimeout, which sets the time-out flag that this clears.
            KillBoth(f, s);
            if (hostKnown) {
                // The login data handed over for the last attempt still hold.
                BeginTimeout(f, t, s);
                f.state = LOGIN_FORM_RUNNING;
                s.startSession = true;
            }
        }
    }
    return s;
}

tag_LOGIN_FORM_STEP LoginFormResult(tag_LOGIN_FORM& f, const tag_LOGIN_FORM_TIMING& t, int code) {
    tag_LOGIN_FORM_STEP s;
    f.retryLeft = 0;
    f.lastResult = code;
    const bool retry = code == 18 || code == 20;
    if (retry) {
        f.retryLeft = t.retrySeconds;
        f.timeoutLeft = 0;
        f.timeoutTimer = false;
        s.killTimeoutTimer = true;
        f.retryTimer = true;
        s.startRetryTimer = true;
    } else {
        KillBoth(f, s);
    }
    // Codes 0 and 17 stop the countdowns but leave the state as it is. Code 4 makes the form idle
    // and stops the session; code 18 makes it idle too, but keeps the session and counts down to a
    // retry.
    if (code != 0 && code != 17) {
        f.state = LOGIN_FORM_IDLE;
        s.stopSession = !retry;
    }
    return s;
}

const char* LoginFormButtonKey(const tag_LOGIN_FORM& f) {
    return f.state == LOGIN_FORM_RUNNING ? "message_window_cancel" : "login_window_message_1";
}

std::string LoginStatusText(const tag_LOGIN_FORM& f, LoginTextLookup lookup) {
    if (f.state == LOGIN_FORM_RUNNING) {
        if (f.retryLeft > 0) {
            return WithSeconds(lookup, "login_status_waiting", f.retryLeft);
        }
        if (f.timeoutLeft > 0) {
            return WithSeconds(lookup, "login_status_loging", f.timeoutLeft);
        }
        return "";
    }
    switch (f.lastResult) {
    case 0:
    case 16:
        return "";
    case 18:
        return WithSeconds(lookup, "login_event_server_offline", f.retryLeft);
    case 20:
        return WithSeconds(lookup, "login_event_login_time_out", f.retryLeft);
    default:
        break;
    }
    if (const char* key = RefusalKey(f.lastResult)) {
        return lookup(key);
    }
    // A code without a text of its own, such as 6, shows as "Login is error=6" in any language.
    char text[64];
    snprintf(text, sizeof(text), "Login is error=%d", f.lastResult);
    return text;
}

std::string LoginPasswordToSend(const std::string& typed, bool hashing, bool edited) {
    if (!hashing) {
        return typed;
    }
    // An unedited text of 16 or more characters is taken for a stored hash, and hashing it again
    // would change it. An unedited one of 8 is too short for that and is hashed.
    if (edited || typed.size() < kHashedLength) {
        return MD5ShortHex(typed.c_str());
    }
    return typed;
}

tag_LOGIN_SERVER LoginSplitServer(const std::string& text) {
    tag_LOGIN_SERVER out;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        out.host = text;
        out.port = kDefaultPort;
        return out;
    }
    // The first colon divides the text. "host" alone gets port 9901, but "host:" gets 0, not the
    // default.
    out.host = text.substr(0, colon);
    // The leading decimal number, as the text was always read ("7000" and "7000 " alike);
    // none, 0 or one above 65535 is no port at all, rather than some other port that a
    // wrapped number would name.
    size_t i = colon + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    unsigned long value = 0;
    // Stops as soon as the value passes 65535, so a long number cannot overflow: "999999" ends at
    // 99999 and gives port 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 65535; ++i) {
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    out.port = value >= 1 && value <= 65535 ? static_cast<WORD>(value) : 0;
    return out;
}

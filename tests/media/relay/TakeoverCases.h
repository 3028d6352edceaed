#pragma once
// The cases of an id take-over (a publish of a flowing stream id, a subscribe reusing a served
// receiver id) shared by the client-mode and relay-server tests: who asks, whether the link
// holding the id has gone silent, whether the check is on, and what must happen.

#include <cstddef>
#include <string>

namespace takeovertest {

// The take-over silence limit the tests run with (tag_RELAY_TIMING::dwTakeoverSilenceMs).
constexpr int kSilenceMs = 400;

struct Case {
    const char* host;  // of the second peer; the first is on 127.0.0.1
    bool silent;       // the first has sent nothing for longer than the limit
    bool check;
    bool replaced;
    std::string Name() const {
        return host + std::string(silent ? " silent" : " live") + (check ? "" : " check off");
    }
};

constexpr Case kCases[] = {
    {"127.0.0.1", false, true, true},   // a peer that reconnects
    {"127.0.0.2", false, true, false},  // an intruder: answered 2
    {"127.0.0.3", true, true, true},    // the first went silent
    {"127.0.0.4", false, false, true},  // check off (address translation)
};

}  // namespace takeovertest

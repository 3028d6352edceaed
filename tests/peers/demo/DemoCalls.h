#pragma once
// The users of the demo directory outside the meeting: the steps of the timetable that run
// from the login of the account "demo" (DemoScript.h; the second terminal of a pair, "demo2",
// stays free for the pair's own calls), played into that operator's session at the demo
// management server as relays from the user's terminal. A call rings at the operator; once
// he accepts, the caller connects with the media block of its camera (the demo publisher's
// stream of that user on the demo relay), so both pictures open; told busy (the operator is
// in the meeting or another call) it calls again 30 s later, a few times. A broadcast is the user's
// start record (its audio stream on the same relay) and its banner table. What the operator
// answers is printed, one line each.
//
// Threads: the demo server's main thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peers/FakeCmsServer.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoScript.h"

class DemoCalls {
public:
    // steps: the steps timed from the login, each naming an online user of dir (LoadCheck).
    DemoCalls(FakeCmsServer* server, const DemoDirectory* dir, uint16_t relayPort, std::vector<DemoStep> steps);
    // Whether every step names an online user of the directory; else the reason.
    static bool Check(const DemoDirectory& dir, const std::vector<DemoStep>& steps, std::string* error);
    // Main loop step: notes new logins, plays due steps, reads what operators answered.
    void Step();

private:
    struct Operator {
        std::chrono::steady_clock::time_point login;
        size_t next = 0;  // the next step
        size_t seen = 0;  // frames of the session read
        // Calls to make again after a busy answer: when, and the caller's account.
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> retries;
        int busyAnswers = 0;
    };
    void Play(size_t session, const DemoStep& step);
    void Read(size_t session, Operator& op);
    const DemoEntry* User(const std::string& account) const;

    FakeCmsServer* m_server;
    const DemoDirectory* m_dir;
    const uint16_t m_relayPort;
    const std::vector<DemoStep> m_steps;
    std::map<size_t, Operator> m_operators;  // by session
};

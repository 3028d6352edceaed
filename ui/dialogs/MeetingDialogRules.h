#pragma once
// The plain rules of the meeting dialogs, over plain values, so that they are tested without
// windows: who may lead a vote or a roll-call, the rotation interval, which audio boxes a role
// may use, and the countdowns of votes and roll-calls. The dialogs render and forward.
//
// Any thread (no state).

#include <cstdint>
#include <string>

// Own meeting roles as the meeting server gives them.
constexpr int MEETING_ROLE_CONTROLLER = 3;
constexpr int MEETING_ROLE_HOST = 4;

// A controller or a host: may start votes and roll-calls and switch full screen.
bool MeetingRoleMayLead(int role);

// [Meeting] LoopTimeSec in seconds, clamped to 5..60, as the rotation's interval in ms.
int32_t MemberRotationIntervalMs(int loopTimeSec);

// Which boxes of the audio manager a role may use.
struct tag_AUDIO_MANAGER_ENABLES {
    bool localBoxes = true;     // the four local mute boxes
    bool voiceSwitching = false;  // 1071
    bool meetingBoxes = false;  // 1080, 1072, 1078 and the speakers combo
};
tag_AUDIO_MANAGER_ENABLES AudioManagerEnables(int role);

// Seconds a vote or roll-call of the server's start and end times (seconds) still runs at
// `now`: end - now while now lies within start..end, else end - start; never below 0 nor
// above INT32_MAX (the values come from a peer).
int32_t MeetingSecondsToRun(uint64_t start, uint64_t end, uint64_t now);

// A countdown of whole seconds, stepped once a second.
struct tag_MEETING_COUNTDOWN {
    int32_t total = 0;
    int32_t elapsed = 0;
    // The seconds left; 0 or less: over.
    int32_t Left() const { return total - elapsed; }
    // One second passed; returns the seconds left.
    int32_t Tick();
};

// "<title><mm:ss>" for the seconds left.
std::string CountdownTitle(const std::string& title, int32_t left);

// The first `count` characters of an ANSI text, cut on a character boundary (a topic or a
// signature as the 250-character edit buffer holds it).
std::string FirstAnsiChars(const std::string& ansi, size_t count);

// The answer codes of votes: 0 oppose, 1 agree, anything else abstain.
constexpr int VOTE_ANSWER_OPPOSE = 0;
constexpr int VOTE_ANSWER_AGREE = 1;
constexpr int VOTE_ANSWER_ABSTAIN = 2;
struct tag_VOTE_TALLY {
    int32_t agree = 0;
    int32_t oppose = 0;
    int32_t abstain = 0;
    void Count(int answer);
};

#pragma once
// The timetable of the demo (meeting-script.txt beside the sample directory), one step a line:
// what the simulated members do once an operator has entered the room, and what users of the
// directory do once an operator has logged in (a call, a broadcast). The file's own comment
// gives its lines.

#include <cstdint>
#include <string>
#include <vector>

enum class DemoAction {
    Speak,         // member, on (1) or off (0)
    Vote,          // minutes, title: the host starts a vote (agree, oppose, abstain)
    Answer,        // member, answer code (0 oppose, 1 agree, 2 abstain)
    StopVote,      // the host ends the vote
    RollCall,      // minutes: the host starts a roll-call
    Sign,          // member, text: a member signs the roll-call
    StopRollCall,  // the host ends the roll-call
    Leave,         // member leaves the room
    Join,          // member comes back
    // Timed from the operator's login; account names a user of the directory.
    Call,           // account: the user calls the operator (video)
    Broadcast,      // account, text: the user's audio broadcast with its banner text
    StopBroadcast,  // account: the user's broadcast ends
};

struct DemoStep {
    uint32_t atMs = 0;  // after the operator entered
    DemoAction action = DemoAction::Speak;
    size_t member = 0;  // index into the members (the file counts from 1)
    int value = 0;      // on/off, minutes or answer code
    std::string text;   // vote title, signature or banner text
    std::string account;
    bool afterLogin = false;  // timed from the login, not from entering the room
};

// Parses the script's text for a room of memberCount members; the steps in the order of
// their times (steps of one time keep the file's order). False with "line N: reason" in
// *error at the first bad line.
bool ParseDemoScript(const std::string& text, size_t memberCount, std::vector<DemoStep>* out, std::string* error);
// The file read and parsed; false with the reason when it cannot be read or parsed.
bool LoadDemoScript(const std::string& path, size_t memberCount, std::vector<DemoStep>* out, std::string* error);

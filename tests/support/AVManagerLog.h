#pragma once
// What a RecordingAVManager is told to answer and what it records: every CreateChannel with
// its arguments, and what the channels it made were asked (updates, mutes, closes). The log
// may outlive the manager and its channels (the session layers delete their manager).
//
// Threads: the test thread only.

#include <cstdint>
#include <vector>

#include "media/channels/api/CAVManager.h"

struct AVManagerScript {
    bool allocFails = false;        // the installed factory makes no manager
    bool initResult = true;         // what Init answers
    bool createFails = false;       // CreateChannel records the call and answers null
    bool snapshotsSucceed = false;  // a channel's SaveSnapshot writes a small file
    double sendRate = 0.0;
    double receiveRate = 0.0;
};

struct AVChannelKey {
    DWORD type = 0;
    DWORD owner = 0;
    DWORD number = 0;
    bool operator==(const AVChannelKey&) const = default;
};

struct AVCreateCall {
    AVChannelKey key;
    DWORD mode = 0;
    HWND notifyWindow = 0;
    HWND videoWindow = 0;
    std::vector<uint8_t> info;
    int infoSize = 0;
    IAVChannelBaseEvent* event = nullptr;
};

struct AVUpdateCall {
    AVChannelKey key;
    std::vector<uint8_t> info;
};

struct AVMuteCall {
    AVChannelKey key;
    bool on = false;
    size_t afterCreates = 0;  // CreateChannel calls made before this one
    bool operator==(const AVMuteCall&) const = default;
};

struct AVManagerLog {
    AVManagerScript script;
    int managersMade = 0;
    int managersDeleted = 0;
    int inits = 0;
    int uninits = 0;
    IAVManagerOwner* owner = nullptr;
    std::vector<AVCreateCall> creates;
    std::vector<AVChannelKey> closed;  // channels closed, in order
    std::vector<AVUpdateCall> updates;
    std::vector<AVMuteCall> mutes;     // SetAudioMute calls, in order
};

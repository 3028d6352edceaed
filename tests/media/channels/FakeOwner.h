/*
 * Answers the manager's questions from public fields, which a test may change between calls, and
 * from a few fixed values.
 */
#pragma once
// A channel-manager owner whose meeting answers the test sets.

#include <cstring>

#include "media/channels/api/IAVManagerOwner.h"

class FakeOwner : public IAVManagerOwner {
public:
    // The records have no initialisers of their own; without this the getters would expose
    // indeterminate bytes.
    FakeOwner() {
        memset(&vtdu1, 0, sizeof(vtdu1));
        memset(&vtdu2, 0, sizeof(vtdu2));
    }
    const tag_VTDU_INFO* GetOwnVtduInfo1() override { return &vtdu1; }
    const tag_VTDU_INFO* GetOwnVtduInfo2() override { return &vtdu2; }
    bool GetMeetingVtduInfo(tag_VTDU_INFO* out) override {
        // In any state but 2, including the initial 0, the caller's record is left untouched.
        if (meetingState != 2) return false;
        *out = vtdu1;
        return true;
    }
    DWORD GetMeetingId() override { return meetingId; }
    int32_t GetMeetingState() override { return meetingState; }
    int32_t GetMeetingUserType(DWORD) override { return 5; }
    WORD GetMeetingMCUPort() override { return mcuPort; }
    void PreferServerHost(char[4][30]) override {}
    const char* GetOwnDisplayName() override { return "tester"; }
    DWORD GetTerminalId() override { return 9001; }
    void PostRelayStationLinkState(DWORD, BYTE) override {}

    tag_VTDU_INFO vtdu1, vtdu2;
    DWORD meetingId = 0;
    int32_t meetingState = 0;
    WORD mcuPort = 9920;
};

/*
 * Works out permissions, timer values, shortened texts and vote counts for the meeting dialogs,
 * mostly by forcing unusual numbers into a range instead of reporting an error.
 */
#include "ui/dialogs/MeetingDialogRules.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/CodePage.h"

bool MeetingRoleMayLead(int role) { return role == MEETING_ROLE_CONTROLLER || role == MEETING_ROLE_HOST; }

int32_t MemberRotationIntervalMs(int loopTimeSec) { return std::clamp(loopTimeSec, 5, 60) * 1000; }

tag_AUDIO_MANAGER_ENABLES AudioManagerEnables(int role) {
    tag_AUDIO_MANAGER_ENABLES e;
    e.voiceSwitching = MeetingRoleMayLead(role);
    e.meetingBoxes = role == MEETING_ROLE_CONTROLLER;
    return e;
}

int32_t MeetingSecondsToRun(uint64_t start, uint64_t end, uint64_t now) {
    uint64_t span = 0;
    // For 100..160, now = 130 gives 30, while now = 90 gives the full 60. An end before the start
    // gives 0, because both tests keep the unsigned subtractions from wrapping.
    if (now >= start && now <= end) {
        span = end - now;
    } else if (end > start) {
        span = end - start;
    }
    return static_cast<int32_t>(std::min<uint64_t>(span, INT32_MAX));
}

int32_t tag_MEETING_COUNTDOWN::Tick() {
    if (elapsed < INT32_MAX) {
        ++elapsed;
    }
    return Left();
}

std::string CountdownTitle(const std::string& title, int32_t left) {
    char buf[32];
    snprintf(buf, sizeof(buf), "<%02d:%02d>", left / 60, left % 60);
    return title + buf;
}

std::string FirstAnsiChars(const std::string& ansi, size_t count) {
    // Counting happens in UTF-16 units, so a double-byte ANSI character counts once. A text that
    // fits is returned untouched, without the conversion back.
    std::u16string wide = Utf8ToUtf16String(AnsiToUtf8String(ansi));
    if (wide.size() <= count) {
        return ansi;
    }
    size_t cut = count;
    // Never half of a surrogate pair.
    if (cut > 0 && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) {
        --cut;
    }
    wide.resize(cut);
    return Utf8ToAnsiString(Utf16ToUtf8String(wide));
}

void tag_VOTE_TALLY::Count(int answer) {
    if (answer == VOTE_ANSWER_OPPOSE) {
        ++oppose;
    } else if (answer == VOTE_ANSWER_AGREE) {
        ++agree;
    } else {
        ++abstain;
    }
}

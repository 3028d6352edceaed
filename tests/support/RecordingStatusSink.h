#pragma once
// The event sink of a channel for the tests: records every status text and answers the
// screen, window and title the test sets. A title of wholeTitle fills all 255 bytes with no
// terminator, for the readers that must bound it themselves.
//
// Threads: OnChannelStatus, Texts and Has from any thread; the rest on the channel's.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "media/channels/api/IAVChannelBaseEvent.h"

class RecordingStatusSink : public IAVChannelBaseEvent {
public:
    explicit RecordingStatusSink(std::string channelTitle = "cam", int screen = 0, int window = 0)
        : screenIndex(screen), windowIndex(window), title(std::move(channelTitle)) {}

    void OnChannelStatus(const char* text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.emplace_back(text ? text : "");
    }
    int GetScreenIndex() override { return screenIndex; }
    int GetWindowIndex() override { return windowIndex; }
    void GetChannelTitle(char* out) override {
        if (wholeTitle) {
            memset(out, 'x', 255);
        } else {
            snprintf(out, 256, "%s", title.c_str());
        }
    }

    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.clear();
    }
    bool Has(const std::string& text) {
        const std::vector<std::string> all = Texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    int screenIndex = 0;
    int windowIndex = 0;
    std::string title;
    bool wholeTitle = false;

private:
    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<std::string> m_texts;
};

/*
 * Runs the real skin frame without a main window behind it. The frame asks for state through
 * virtual hooks, which hand back the public fields, and reports actions through others, which add
 * to counters and lists. A test sets fields, causes a tick, a paint or a click, and then reads
 * what was recorded. CPU load is the exception: NextCpuLoad has to move the counters before the
 * tick that reads them.
 */
#pragma once
// A frame over recorded hooks for the frame's own tests: the main window's state is plain
// fields, its operations are counted, and the readings and the clock are injected.

#include <cstdint>
#include <string>
#include <vector>

#include "app/frame/CDialogMainSkin.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/DialogTemplate.h"

namespace frametest {

constexpr UINT kFrameTemplate = 60101;

inline void FrameTemplate(DialogTemplate& t) {
    t.width = 1280;
    t.height = 720;
    t.style = WS_POPUP;
}
// Inline, so every file that includes this header shares one registration, made during static
// initialisation and thus before a test creates the frame.
inline const DialogTemplateRegistrar kFrameTemplateRegistrar(kFrameTemplate, FrameTemplate);

class TestFrame : public CDialogMainSkin {
public:
    TestFrame() : CDialogMainSkin(kFrameTemplate, nullptr) {
        // The sources capture this and read the fields at each call, so later changes by a test
        // take effect, and the object must stay at its address.
        SetCpuSource([this](tag_SYSTEM_TIMES* out) {
            *out = m_times;
            return true;
        });
        SetMemorySource([this] { return memoryLoad; });
        SetBroadcastClock([this] { return now; });
    }

    // The next CPU reading is `percent` of the time since the previous one.
    void NextCpuLoad(int percent) {
        // The kernel time includes the idle time, so 1000 is the whole interval. For 49 percent
        // idle grows by 510, leaving 490 of 1000 busy. Above 100 percent idle would run backwards.
        m_times.kernel += 1000;
        m_times.idle += static_cast<uint64_t>(1000 - percent * 10);
    }

    tag_MAIN_TITLE_STATE title;
    bool inMeeting = false;
    bool fullScreen = false;
    int role = 0;
    int sendKbps = 0;
    int recvKbps = 0;
    int memoryLoad = 0;
    int64_t now = 1800000000;
    std::vector<int> titleButtons;
    std::vector<int> commands;
    int settings = 0;
    int hangUps = 0;
    int cancels = 0;
    int captionDrags = 0;

    // The buttons where the main window's layout puts them.
    void LayoutSkin() override {
        BuildBackground();
        RECT rc;
        GetClientRect(&rc);
        // Positions are measured from the right edge, so they follow the window's width: at 1280
        // the title buttons start at x 1185 and the tool buttons at 1155 and 60. The redraw comes
        // last, to show the new places.
        m_btnClose.SetButtonDrawPoint(POINT{rc.right - 95, 2});
        PlaceToolButtons(POINT{rc.right - 125, 2}, POINT{60, 2});
        Redraw();
    }

    // Only a press on the caption is counted, and each message is still passed on, so the frame
    // behaves as usual.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_NCLBUTTONDOWN && w == static_cast<WPARAM>(HTCAPTION)) {
            ++captionDrags;
        }
        return CDialogMainSkin::WindowProc(msg, w, l);
    }

protected:
    void OnTitleButton(int index) override { titleButtons.push_back(index); }
    void OnBarCommand(int command) override { commands.push_back(command); }
    void OnSettingsButton() override { ++settings; }
    void OnHangUpButton() override { ++hangUps; }
    bool IsFrameInMeeting() override { return inMeeting; }
    bool IsFrameFullScreen() override { return fullScreen; }
    void GetFrameTitleState(tag_MAIN_TITLE_STATE* s) override {
        // The caller has already filled in both names. Assigning the whole of title would
        // overwrite them, so they are kept aside and put back.
        const std::string system = s->systemName, meeting = s->meetingName;
        *s = title;
        s->systemName = system;
        s->meetingName = meeting;
    }
    int GetFrameMeetingRole() override { return role; }
    void GetFrameBitrates(int* s, int* r) override {
        *s = sendKbps;
        *r = recvKbps;
    }
    void FocusFrameScreen() override {}
    bool IsFrameReady() override { return true; }
    void OnCancel() override { ++cancels; }

private:
    tag_SYSTEM_TIMES m_times{0, 0, 0};
};

}  // namespace frametest

#pragma once
// A stand-in main window for dialog tests: it records the child-dialog notices posted to it.
#include <utility>
#include <vector>

#include "app/NuvroMessages.h"
#include "platform/window/CWnd.h"

class NoticeRecorder : public CWnd {
public:
    explicit NoticeRecorder(int width = 400, int height = 300) {
        Create("owner", WS_POPUP, RECT{0, 0, width, height}, nullptr);
    }
    ~NoticeRecorder() override { DestroyWindow(); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_CHILD_DIALOG_NOTIFY) {
            notices.push_back({w, l});
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
    std::vector<std::pair<WPARAM, LPARAM>> notices;
};

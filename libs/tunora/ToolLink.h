#pragma once
// The tool's end of its socket to the program: connects to the path in
// NUVRO_SETTING_TOOL_SOCKET, sends WM_SETTING_TOOL_NOTIFY records addressed to the page, and
// reports the end of the link: a WM_QUIT record, or the program closing its end.
//
// UI thread only (the socket is watched by the Qt event loop).

#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libs/tunora/record/SettingToolRecord.h"

class CToolLink {
public:
    explicit CToolLink(uint32_t pageWindow);
    ~CToolLink();
    CToolLink(const CToolLink&) = delete;
    CToolLink& operator=(const CToolLink&) = delete;

    // Connects to the socket at `path`; false (with the reason in *error) when it cannot.
    bool Connect(const std::string& path, std::string* error);
    // One notification (wParam, lParam) to the page; false when the link is gone.
    bool Notify(uint32_t wParam, uint32_t lParam);
    // Called once when WM_QUIT arrives or the program closes the socket.
    void SetEndHandler(std::function<void()> handler) { m_onEnd = std::move(handler); }

private:
    void OnReadable();
    void End();

    uint32_t m_dwPage;
    int m_fd = -1;
    bool m_bEnded = false;
    CSettingToolRecordBuffer m_buffer;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onEnd;
};

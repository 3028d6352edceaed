#pragma once
// What the process tests of copies share: a poll of the test thread until a condition holds, a
// plain pause, the windows a copy opens, a copy started up to its main window, the account of a copy that joins rooms, its last meeting file
// and the room's user list.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program/ProgramTerminal.h"
#include "peers/FakeCmsServer.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"

namespace stagewait {

constexpr int kWaitMs = 30000;  // generous: the machine is shared

// Polls pred every 50 ms until it holds (true) or ms have passed (false).
template <typename Pred>
[[nodiscard]] bool Until(Pred pred, int ms = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The copy's viewable top-level window of that size, waited for up to ms.
[[nodiscard]] inline bool WindowOfSize(ProgramTerminal& t, int width, int height, XWindowInfo* out,
                                       int ms = kWaitMs) {
    return Until(
        [&] {
            for (const XWindowInfo& w : t.TopLevelWindows()) {
                if (w.width == width && w.height == height) {
                    *out = w;
                    return true;
                }
            }
            return false;
        },
        ms);
}

// The ids of the copy's top-level windows now, to tell a window that opens later.
inline std::vector<Window> Ids(ProgramTerminal& t) {
    std::vector<Window> ids;
    for (const XWindowInfo& w : t.TopLevelWindows()) ids.push_back(w.id);
    return ids;
}

// A viewable top-level window of the copy that is not among known, waited for up to ms.
[[nodiscard]] inline bool WaitForNewWindow(ProgramTerminal& t, const std::vector<Window>& known, XWindowInfo* out,
                                           int ms = kWaitMs) {
    return Until(
        [&] {
            for (const XWindowInfo& w : t.TopLevelWindows()) {
                if (w.viewable && std::find(known.begin(), known.end(), w.id) == known.end()) {
                    *out = w;
                    return true;
                }
            }
            return false;
        },
        ms);
}

// Starts the copy and waits for its login at the management server (its login's index there)
// and for its main window, then gives the login's own lists a moment: false when any of it
// does not come.
[[nodiscard]] inline bool StartToMainWindow(FakeCmsServer& server, ProgramTerminal& t, size_t login,
                                            XWindowInfo* main) {
    if (t.Start() <= 0 || !server.WaitForLoginPacket(login, kWaitMs) || !t.WaitForWindow("XELT", kWaitMs, main)) {
        return false;
    }
    Pause(500);
    return true;
}

// A copy's account whose own cameras open: the login reply gives it stream keys of its own
// (id x 10 on) and `cameras` video channels; its microphone is a tone of toneHz.
inline tag_TERMINAL_ACCOUNT CameraAccount(const char* name, uint32_t id, double toneHz, uint8_t cameras = 1) {
    tag_TERMINAL_ACCOUNT a = TerminalAccount(name, id, toneHz);
    a.streamKeyBase = id * 10;
    a.videoChannels = cameras;
    return a;
}

// A copy's account whose media keys (id x 10 on) serve its meeting channels.
inline tag_TERMINAL_ACCOUNT MeetingAccount(const char* name, uint32_t id) {
    tag_TERMINAL_ACCOUNT a;
    a.account = name;
    a.terminalId = id;
    a.streamKeyBase = id * 10;
    return a;
}

// The terminal's last meeting file, so that it rejoins the room at login: login key, the
// 200-byte room record (id 0, name 4, address 156, port 172, own role 188), the port again and
// an empty password.
inline void WriteLastMeeting(ProgramTerminal& t, FakeCmsServer& cms, FakeMeetingServer& room, uint32_t roomId,
                             uint8_t role) {
    const auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const std::string key = "127.0.0.1_" + std::to_string(cms.GetPort()) + "_" + t.Account().account;
    std::vector<uint8_t> file(key.begin(), key.end());
    std::vector<uint8_t> r(200, 0);
    put(r, 0, roomId, 4);
    const std::string name = "stage room";
    std::copy(name.begin(), name.end(), r.begin() + 4);
    put(r, 156, room.GetIP(), 4);
    put(r, 172, room.GetPort(), 2);
    r[188] = role;
    file.insert(file.end(), r.begin(), r.end());
    file.resize(file.size() + 3, 0);
    put(file, file.size() - 3, room.GetPort(), 2);
    std::filesystem::create_directories(t.Home() + "/data");
    std::ofstream(t.Home() + "/data/lmp.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// The room's user list to a session: the users 109001 and 109002 (A's and B's) in the group.
inline bool SendRoomUsers(FakeMeetingServer& room, size_t session) {
    meetingwire::Buf users;
    users.U32(2);
    for (uint32_t user : {109001u, 109002u}) {
        const std::string name = "user" + std::to_string(user);
        users.U32(1).U32(user).U32(0).U8(0).U8(static_cast<uint8_t>(name.size())).U16(0).Str(name);
    }
    return room.SendFrame(session, 83004, 0, users.b);
}

}  // namespace stagewait

#pragma once
// What the process tests of the remote settings pages share: two copies in one room of the
// fake meeting server (A its host, B an attendee, both with the network-camera capture type
// listed), B's camera opened in A's wall from A's tree, and the cell menu's settings entries
// chosen by the pointer. The remote-settings window is found by its size. Test thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/program/ProgramStage.h"
#include "platform/window/XTestPointer.h"

class FakeMeetingServer;

namespace remoteroom {

constexpr uint32_t kMemberA = 501, kMemberB = 502;
constexpr uint32_t kQuery = 83019, kAnswer = 83020, kSet = 83021;
// The remote-settings window: one 560 x 400 page at (2, 36) in a 564 x 444 frame.
constexpr int kHostWidth = 564, kHostHeight = 444, kPageX = 2, kPageY = 36;

// The stage, A and B in the room, B's camera running in one of A's cells.
struct RoomPair {
    RoomPair();
    ProgramStage stage;
    ProgramTerminal* a = nullptr;
    ProgramTerminal* b = nullptr;
    XWindowInfo mainA, mainB;
    int cellOfB = -1;
    XTestPointer pointer;  // on the stage's X server
    FakeMeetingServer& Room();
};

// Starts both copies and opens B's camera in A's wall (gtest assertions on failure, also when
// the stage or the pointer is not there).
void EnterAndOpenCamera(RoomPair& p);

// Right-clicks B's cell on A and picks the settings entry (`audio` or video) of its menu;
// waits for the remote-settings window.
void OpenRemoteSettings(RoomPair& p, bool audio, XWindowInfo* host);
// How many pixels of a rectangle of the window are dark (the text of an enabled control).
size_t DarkPixels(RoomPair& p, const XWindowInfo& window, int x, int y, int width, int height);
// Opens a combo's list with a click, grabs the list (a window of its own) and closes it with a
// click on `away` (window coordinates); an empty grab when no list opened. Kept as name.ppm.
ScreenGrab ComboList(RoomPair& p, const XWindowInfo& window, int x, int y, int awayX,
                     int awayY, const char* name = nullptr);
// How many sets B's log reports refused.
size_t RefusedSets(ProgramTerminal& b);

// A button of the page (window coordinates) and whether it is enabled: its face holds the
// dark text of an enabled button.
struct ButtonRect {
    int x = 0, y = 0, width = 0, height = 0;
};
bool ButtonEnabled(RoomPair& p, const XWindowInfo& host, const ButtonRect& button);
// The whole window as A shows it, kept as name.ppm when named.
ScreenGrab GrabWindow(RoomPair& p, const XWindowInfo& window, const char* name = nullptr);

// Opens the page (`audio` or video) on A; waits for A's query {0, kind} and for B's answer to
// make `save` enabled, while `local` (the button of what runs on the terminal itself) stays
// disabled.
void OpenAnsweredPage(RoomPair& p, bool audio, const ButtonRect& save,
                      const ButtonRect& local, XWindowInfo* host);
// Stops B, so that A's query waits in B's socket and the room's fake answers in B's name; opens
// the page on A and grabs it as it waits, `save` disabled.
void OpenPageWhileBWaits(RoomPair& p, bool audio, const ButtonRect& save,
                         XWindowInfo* host, ScreenGrab* waiting);
// The fake sends A `whole` in another member's name, and cut to 500 bytes in B's: the page
// stays as it waited (disabled).
void ExpectPageStillWaits(RoomPair& p, const XWindowInfo& host, const std::vector<uint8_t>& whole,
                          const ScreenGrab& waiting, const char* name);
// The fake's answer in B's name enables `save`; `local` stays disabled.
void AnswerAsB(RoomPair& p, const XWindowInfo& host, const std::vector<uint8_t>& answer, const ButtonRect& save,
               const ButtonRect& local);
// Ends both copies (B continued first, should it be stopped).
void EndBoth(RoomPair& p);

// Waits for A's shown top-level window of that size.
[[nodiscard]] bool WaitForWindowOfA(RoomPair& p, int width, int height, XWindowInfo* out);

// A click, a wheel turn (notches > 0: down) with pauses for the program to follow.
void Click(XTestPointer& pointer, int x, int y);
void Wheel(XTestPointer& pointer, int x, int y, int notches);

// A grab of a rectangle of A's window after raising A; written beside the test as name.ppm.
ScreenGrab GrabOfA(RoomPair& p, int x, int y, int width, int height, const char* name = nullptr);

// The frames of cmd A's session sent to the room.
std::vector<std::vector<uint8_t>> SentByA(RoomPair& p, uint32_t cmd);

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v);
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v);
// A device list of 244 bytes at `at`: the count, then the names in 60-byte slots.
void PutDeviceList(std::vector<uint8_t>& b, size_t at, uint32_t count, const std::vector<std::string>& names);

}  // namespace remoteroom

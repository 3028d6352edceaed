// Two copies of the program talk to each other through the stage's fake server: a chat that
// A opens from its user tree reaches B, whose answer lands in A's history; a broadcast that A
// starts with F6 and Enter opens B's listening window, and B plays A's microphone tone only
// after A's start record reached the server, until A stops.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/ToneDetector.h"
#include "peers/CmsWire.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyEnter = 13, kKeyF6 = 117;
constexpr uint32_t kBroadcastRight = 1u << 26;
constexpr double kToneA = 700, kToneB = 1100;
constexpr char kMainWindow[] = "XELT";
constexpr uint32_t kCmdRelay = 80011, kCmdChat = 80071;
// The peer's item in a terminal's user tree: inside the frame's left border (8 px) and title
// band (70 px), below the pane's tab strip (40 px), the third row (20 px each: the own group,
// closed, the stage's group, open, then the other terminal), on its name.
constexpr int kPeerItemX = 8 + 19 + 22 + 12, kPeerItemY = 70 + 40 + 40 + 10;
// A chat window's input: the lower left of the window, above its margin.
constexpr int kChatInputX = 60, kChatInputFromBottom = 40;
// A chat window's history: the upper part, inside its margins.
constexpr int kHistoryMargin = 20, kHistoryHeight = 200;
// Fewer pixels than a line of text in the history sets.
constexpr size_t kInkOfALine = 100;
// 20 ms windows of a tone that count as heard (a second of it).
constexpr size_t kToneWindowsHeard = 50;
// How long B's output is watched after its window closed, and what of it may still drain
// from buffers that were full when the window went.
constexpr int kQuietMs = 3000, kDrainMs = 1000;
constexpr double kMinToneAmplitude = 800;

tag_TERMINAL_ACCOUNT Account(const char* name, uint32_t id, double hz, uint32_t rights = 0) {
    tag_TERMINAL_ACCOUNT a;
    a.account = name;
    a.terminalId = id;
    a.toneHz = hz;
    a.rights = rights;
    return a;
}

// Logs in by itself, with the English texts (window names are read back as Latin-1), and
// sends its microphone as it is: noise suppression, voice detection and gain control would
// take a steady tone for noise.
void Prepare(ProgramTerminal& t) {
    t.WriteAutoLogin();
    (void)IniWriteInt(t.Home() + "/data/uxora.ini", "Language", "index", 2);
    for (const char* key : {"AEC", "VAD", "NS", "AGC"}) {
        (void)IniWriteInt(t.Home() + "/data/nuvro.ini", "audio_0", key, 0);
    }
}

std::string Names(ProgramTerminal& t, Display* d) {
    std::string out;
    for (const XWindowInfo& w : t.TopLevelWindows()) {
        char* name = nullptr;
        if (XFetchName(d, w.id, &name) && name != nullptr) {
            out += std::string("'") + name + "' ";
            XFree(name);
        } else {
            out += "(unnamed) ";
        }
    }
    return out;
}

// The chat record the terminals write: u8 version 1, u8 kind 1, u32 UTC seconds, u16 n, n
// bytes of text; the seconds between `from` and `to`.
[[nodiscard]] ::testing::AssertionResult IsChatRecord(const std::vector<uint8_t>& p, const std::string& text,
                                                      uint32_t from, uint32_t to) {
    if (p.size() != 8 + text.size()) {
        return ::testing::AssertionFailure() << "record of " << p.size() << " bytes";
    }
    const uint32_t seconds = p[2] | p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24;
    const size_t n = p[6] | p[7] << 8;
    if (p[0] != 1 || p[1] != 1 || n != text.size() || seconds < from || seconds > to ||
        std::string(p.begin() + 8, p.end()) != text) {
        return ::testing::AssertionFailure() << "not the record of '" << text << "'";
    }
    return ::testing::AssertionSuccess();
}

uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }

// Pixels of another colour than the grab's first one (the history's background).
size_t CountInk(const ScreenGrab& g) {
    return g.pixels.empty() ? 0 : static_cast<size_t>(std::count_if(g.pixels.begin(), g.pixels.end(), [&](uint32_t p) {
        return p != g.pixels[0];
    }));
}

class ChatBroadcastTerminals : public ::testing::Test {
protected:
    void StartBoth(uint32_t rightsA) {
        tag_STAGE_OPTIONS options;
        options.bRelay = true;
        m_stage = std::make_unique<ProgramStage>(options);
        ASSERT_TRUE(m_stage->IsReady()) << "needs Xvfb and nuvro-relay";
        m_a = &m_stage->AddTerminal(Account("alice", 9001, kToneA, rightsA));
        m_b = &m_stage->AddTerminal(Account("bob", 9002, kToneB));
        Prepare(*m_a);
        Prepare(*m_b);
        ASSERT_GT(m_a->Start(), 0);
        ASSERT_TRUE(Server().WaitForLoginPacket(0, kStartMs));
        ASSERT_TRUE(m_a->WaitForWindow(kMainWindow, kStartMs, &m_mainA)) << m_a->ReadStderr();
        ASSERT_GT(m_b->Start(), 0);
        ASSERT_TRUE(Server().WaitForLoginPacket(1, kStartMs));
        ASSERT_TRUE(m_b->WaitForWindow(kMainWindow, kStartMs, &m_mainB)) << m_b->ReadStderr();
        ASSERT_TRUE(m_a->WaitForTopLevelCount(1, kStartMs));
        ASSERT_TRUE(m_b->WaitForTopLevelCount(1, kStartMs));
    }
    void TearDown() override { m_stage.reset(); }

    FakeCmsServer& Server() { return m_stage->Server(); }

    // Types a line into the terminal's chat window and checks the one record it sends to peer.
    void Say(ProgramTerminal& t, size_t session, const XWindowInfo& window, XTestPointer& pointer,
             const std::string& text, uint32_t peer) {
        const size_t from = Server().GetFrames(session).size();
        const uint32_t sentFrom = Now();
        ASSERT_TRUE(TypeInto(t, window, pointer, text + "\n"));
        PeerFrame sent;
        ASSERT_TRUE(Server().WaitForFrame(session, kCmdChat, kStartMs, &sent, from));
        EXPECT_EQ(sent.peer, peer);
        EXPECT_TRUE(IsChatRecord(sent.payload, text, sentFrom, Now()));
    }
    // Gives the window the keyboard (the stage's window manager does no focus), clicks into
    // its input and types.
    [[nodiscard]] bool TypeInto(ProgramTerminal& t, const XWindowInfo& w, XTestPointer& pointer,
                                const std::string& text) {
        t.Raise();
        XSetInputFocus(m_stage->GetDisplay(), w.id, RevertToParent, CurrentTime);
        XSync(m_stage->GetDisplay(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pointer.MoveTo(w.x + kChatInputX, w.y + w.height - kChatInputFromBottom);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pointer.Button(true);
        pointer.Button(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return pointer.TypeText(text);
    }
    ScreenGrab GrabHistory(const XWindowInfo& w) {
        return m_stage->Grab(w.x + kHistoryMargin, w.y + kHistoryMargin, w.width - 2 * kHistoryMargin,
                             std::min(kHistoryHeight, w.height / 2));
    }
    // The index of the first broadcast record A sent from frame `from` on whose first byte is
    // `first` (1 start, 0 stop): a relay {u32 type 10, u8 call type 2, the record}; SIZE_MAX
    // while there is none.
    size_t FindBroadcastRecord(size_t from, uint8_t first) {
        const std::vector<PeerFrame> frames = Server().GetFrames(0);
        for (size_t i = from; i < frames.size(); ++i) {
            const std::vector<uint8_t>& p = frames[i].payload;
            if (frames[i].cmd == kCmdRelay && p.size() >= 6 && p[0] == 10 && p[1] == 0 && p[2] == 0 && p[3] == 0 &&
                p[4] == 2 && p[5] == first) {
                return i;
            }
        }
        return SIZE_MAX;
    }
    // What the terminal has played so far.
    std::vector<int16_t> ReadOutput(ProgramTerminal& t) {
        std::vector<int16_t> samples;
        std::string error;
        int rate = 0;
        if (ReadToneWav(t.OutFile(), &samples, &rate, &error)) {
            m_outRate = rate;
        } else {
            samples.clear();
        }
        return samples;
    }
    // The 20 ms windows from sample `from` on that hold the tone.
    size_t ToneWindows(const std::vector<int16_t>& samples, size_t from, double hz) {
        if (from >= samples.size() || m_outRate <= 0) {
            return 0;
        }
        const std::vector<int16_t> tail(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end());
        return CountToneWindows(tail, m_outRate, hz, kMinToneAmplitude).withTone;
    }
    [[nodiscard]] bool WaitForTone(ProgramTerminal& t, size_t from, double hz, size_t windows) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (std::chrono::steady_clock::now() < end) {
            if (ToneWindows(ReadOutput(t), from, hz) >= windows) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // Waits until the terminal shows a top-level window besides its main one (the broadcast
    // window carries no name of its own), or until it shows none, as asked.
    [[nodiscard]] bool WaitForSecondWindow(ProgramTerminal& t, const XWindowInfo& main, bool shown,
                                           XWindowInfo* out = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<XWindowInfo> windows = t.TopLevelWindows();
            const auto other = std::find_if(windows.begin(), windows.end(),
                                            [&](const XWindowInfo& w) { return w.id != main.id; });
            if ((other != windows.end()) == shown) {
                if (out != nullptr && other != windows.end()) *out = *other;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string Diagnose(ProgramTerminal& t) {
        std::vector<int16_t> out = ReadOutput(t);
        int peak = 0;
        for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
        std::string r = "\noutput: " + std::to_string(out.size()) + " samples at " + std::to_string(m_outRate) +
                        " Hz, peak " + std::to_string(peak);
        for (double hz : {kToneA, kToneB}) {
            if (m_outRate > 0 && !out.empty()) {
                const ToneCount c = CountToneWindows(out, m_outRate, hz, 50);
                r += "\n" + std::to_string(hz) + " Hz: " + std::to_string(c.withTone) + " of " + std::to_string(c.windows);
            }
        }
        return r + "\nA:\n" + m_a->ReadStderr() + "\nB:\n" + m_b->ReadStderr();
    }
    // Both end on SIGTERM as on a quit, with status 0.
    void QuitBoth() {
        for (ProgramTerminal* t : {m_a, m_b}) {
            t->Kill(SIGTERM);
            EXPECT_EQ(t->WaitExit(kStartMs), 0) << t->ReadStderr();
        }
    }

    std::unique_ptr<ProgramStage> m_stage;
    ProgramTerminal* m_a = nullptr;
    ProgramTerminal* m_b = nullptr;
    XWindowInfo m_mainA, m_mainB;
    int m_outRate = 0;
};

TEST_F(ChatBroadcastTerminals, AChatOpenedFromTheUserTreeReachesTheOtherAndItsAnswerComesBack) {
    StartBoth(0);
    Display* d = m_stage->GetDisplay();
    XTestPointer pointer(m_stage->DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());

    // A double-clicks bob in its user tree: the chat window titled with his name opens.
    m_a->Raise();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pointer.MoveTo(m_mainA.x + kPeerItemX, m_mainA.y + kPeerItemY);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pointer.DoubleClick();
    XWindowInfo chatA;
    ASSERT_TRUE(m_a->WaitForWindow("bob", kStartMs, &chatA)) << Names(*m_a, d);

    ASSERT_NO_FATAL_FAILURE(Say(*m_a, 0, chatA, pointer, "hello bob", 9002));

    // B's window for alice appears by itself, with the message in its history.
    XWindowInfo chatB;
    ASSERT_TRUE(m_b->WaitForWindow("alice", kStartMs, &chatB)) << Names(*m_b, d);
    m_b->Raise();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(CountInk(GrabHistory(chatB)), kInkOfALine) << "B's history is empty";
    m_a->Raise();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ScreenGrab historyA = GrabHistory(chatA);

    ASSERT_NO_FATAL_FAILURE(Say(*m_b, 1, chatB, pointer, "hi alice", 9001));

    // The answer lands in A's one window for bob: its history area changes, and no second
    // window opens.
    bool changed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (!changed && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_a->Raise();
        changed = CountDifferentPixels(historyA, GrabHistory(chatA)) > kInkOfALine;
    }
    EXPECT_TRUE(changed) << "A's history did not change with B's answer";
    EXPECT_EQ(m_a->TopLevelWindows().size(), 2u) << Names(*m_a, d);
    // Each side sent exactly its one record.
    size_t chatsA = 0, chatsB = 0;
    for (const PeerFrame& f : Server().GetFrames(0)) chatsA += f.cmd == kCmdChat;
    for (const PeerFrame& f : Server().GetFrames(1)) chatsB += f.cmd == kCmdChat;
    EXPECT_EQ(chatsA, 1u);
    EXPECT_EQ(chatsB, 1u);
    QuitBoth();
}

TEST_F(ChatBroadcastTerminals, ABroadcastStartedWithF6AndEnterPlaysAtTheOtherUntilItStops) {
    StartBoth(kBroadcastRight);
    Display* d = m_stage->GetDisplay();

    // F6 on A opens its broadcast window; Enter presses its button.
    ASSERT_TRUE(m_a->SendKey(kKeyF6));
    XWindowInfo own;
    ASSERT_TRUE(WaitForSecondWindow(*m_a, m_mainA, true, &own)) << Names(*m_a, d);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its keyboard pane is set up
    ASSERT_TRUE(m_a->SendKey(kKeyEnter));

    // The moment A's start record reaches the server, B has played none of A's tone.
    size_t startAt = SIZE_MAX;
    size_t playedBefore = 0;
    std::vector<int16_t> before;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (startAt == SIZE_MAX && std::chrono::steady_clock::now() < end) {
        startAt = FindBroadcastRecord(0, 1);
        if (startAt == SIZE_MAX) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_NE(startAt, SIZE_MAX) << "A's start record never reached the server";
    before = ReadOutput(*m_b);
    playedBefore = before.size();
    EXPECT_EQ(ToneWindows(before, 0, kToneA), 0u) << "B played A's tone before A's start was sent";
    // To everybody: {u32 10, u8 2} and the 177 bytes {1, u32 key, the relay block A was given:
    // the stage's relay, id 1}.
    const std::vector<uint8_t> start = Server().GetFrames(0)[startAt].payload;
    EXPECT_EQ(Server().GetFrames(0)[startAt].peer, 0u);
    ASSERT_EQ(start.size(), 5u + 177u);
    EXPECT_NE(start[6] | start[7] | start[8] | start[9], 0) << "no stream key";
    EXPECT_EQ(std::vector<uint8_t>(start.begin() + 10, start.end()),
              cmswire::VtduBlock(1, "127.0.0.1", m_stage->RelayPort()));

    // B's listening window opens and its output carries A's tone.
    XWindowInfo listening;
    ASSERT_TRUE(WaitForSecondWindow(*m_b, m_mainB, true, &listening)) << Names(*m_b, d);
    EXPECT_EQ(listening.width, own.width);
    EXPECT_EQ(listening.height, own.height);
    EXPECT_TRUE(WaitForTone(*m_b, playedBefore, kToneA, kToneWindowsHeard))
        << "B's output does not carry A's tone" << Diagnose(*m_b);
    EXPECT_EQ(ToneWindows(ReadOutput(*m_b), 0, kToneB), 0u) << "B played its own microphone";

    // Enter again stops A's broadcast: the stop notice reaches the server, B's window goes
    // and A's tone ends in B's output.
    ASSERT_TRUE(m_a->SendKey(kKeyEnter));
    const auto stopEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    size_t stopAt = SIZE_MAX;
    while (stopAt == SIZE_MAX && std::chrono::steady_clock::now() < stopEnd) {
        stopAt = FindBroadcastRecord(startAt + 1, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(stopAt, SIZE_MAX) << "A's stop notice never reached the server";
    EXPECT_EQ(Server().GetFrames(0)[stopAt].payload, (std::vector<uint8_t>{10, 0, 0, 0, 2, 0}));
    ASSERT_TRUE(WaitForSecondWindow(*m_b, m_mainB, false)) << Names(*m_b, d);
    const size_t closedAt = ReadOutput(*m_b).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    const std::vector<int16_t> after = ReadOutput(*m_b);
    ASSERT_GT(after.size(), closedAt + static_cast<size_t>(m_outRate) * kQuietMs / 1000 / 2) << "B's output stopped growing";
    EXPECT_EQ(ToneWindows(after, closedAt + static_cast<size_t>(m_outRate) * kDrainMs / 1000, kToneA), 0u)
        << "A's tone went on after B's window closed";
    // A's window stays, idle.
    EXPECT_EQ(m_a->TopLevelWindows().size(), 2u) << Names(*m_a, d);
    QuitBoth();
}

}  // namespace

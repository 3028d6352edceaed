#pragma once
// A fake relay station: listens on 127.0.0.x, reads the terminal's 20-byte login and checks
// it byte by byte against what the test expects, then accepts (12-byte answer, result 0),
// refuses with a code, or never answers. Afterwards it records every framed message the
// terminal sends and sends what the test asks for: keep-alives, audio frames of any length,
// scripted framed commands, raw bytes (a bad magic, a huge length), or a close.
//
// Threads: the server thread reads; every public method may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "peers/LoopbackPeerServer.h"

struct StationSession : PeerSession {
    bool loginMatches = false;
    std::vector<uint32_t> frameTicks;  // arrival tick of each frame
};

class FakeRelayStation : public LoopbackPeerServer<StationSession> {
public:
    enum Answer { ANSWER_ACCEPT, ANSWER_REFUSE, ANSWER_NONE };

    FakeRelayStation() = default;
    ~FakeRelayStation();

    bool Start(const char* ip = "127.0.0.1");
    // What the login must hold: the tag (NUL-padded to 8), station id, terminal id, 1.
    void ExpectLogin(const std::string& tag, uint32_t stationId, uint32_t terminalId);
    // How the next logins are answered; a refusal carries `code` in the third word and the
    // station closes the link right after it.
    void SetAnswer(Answer answer, uint32_t code = 1);

    // The 20 login bytes of a session as received (empty before all arrived), and whether
    // they matched the expectation.
    std::vector<uint8_t> GetLogin(size_t session);
    bool LoginMatched(size_t session);
    // Waits until the session has sent n frames after its login.
    bool WaitForFrames(size_t session, size_t n, int timeoutMs);
    // The arrival tick (GetTickCount) of each frame of the session.
    std::vector<uint32_t> GetFrameTicks(size_t session);

    // Writers: a framed message {magic, cmd, param, len} + payload, or raw bytes.
    bool SendFrame(size_t session, uint32_t cmd, uint32_t param,
                   const std::vector<uint8_t>& payload);
    bool SendKeepAlive(size_t session) { return SendFrame(session, 1, 0, {}); }
    bool SendAudio(size_t session, size_t length, uint8_t fill = 0x55) {
        return SendFrame(session, 1007, 0, std::vector<uint8_t>(length, fill));
    }
    bool SendRaw(size_t session, const std::vector<uint8_t>& bytes);
    // The station closes the session.
    void CloseSession(size_t session);

    // The fake's own writers, from the wire table.
    static std::vector<uint8_t> Frame(uint32_t magic, uint32_t cmd, uint32_t param,
                                      uint32_t len, const std::vector<uint8_t>& payload);
    static void Put32(std::vector<uint8_t>* out, uint32_t v);

private:
    void Loop();
    void OnReadable(StationSession* s);

    std::vector<uint8_t> m_expected;  // guarded by m_mutex
    Answer m_answer = ANSWER_ACCEPT;
    uint32_t m_refuseCode = 1;
};

// Network cameras over RTSP against real servers on loopback (GStreamer's RTSP server, test
// bars in H.264 and MJPEG, without authentication, with Basic and with Digest), a listener
// that accepts and never answers, and a closed port. One table: what the server does, and
// what the capture must report. Every case ends with a timed Release.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeMjpegCamera.h"
#include "RtspCameraServer.h"
#include "VideoTestSupport.h"
#include "libs/mevik/core/MevikIni.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/NetworkCameraUrl.h"
#include "libs/mevik/video/VideoCapture.h"
#include "libs/mevik/video/VideoDecoder.h"
#include "libs/mevik/video/VideoScaler.h"
#include "platform/PathResolver.h"

namespace {

using Clock = std::chrono::steady_clock;

// The account of the Basic and Digest servers: a blank in the name, URL metacharacters in
// the password.
const char* const kUser = "op er";
const char* const kPassword = "p@ss:w/rd?#&%;=+[]";

enum class Server {
    kRtsp,         // the GStreamer servers
    kSilent,       // accepts, reads and never answers
    kClosed,       // nobody listens
};

enum class Event {
    kNone,
    kFreeze,   // SIGSTOP for longer than the limits, then SIGCONT
    kRestart,  // killed, then started again on the same ports
};

enum class Expect {
    kPictures,        // pictures that are the served bars
    kRefusedLogin,    // lost once, one readable line, FFmpeg's lines once each
    kLostAndRetried,  // lost within `lostWithinMs`, then another connection
    kLostThenBack,    // pictures, lost once after the event, pictures again
    kRefusedAtOpen,   // OpenNetworkCamera refuses; nothing connects
};

struct RtspCase {
    const char* name;
    Server server;
    RtspCameraServer::Auth auth;
    const char* scheme;  // of the URL template
    const char* mount;
    const char* user;
    const char* password;
    Event event;
    Expect expect;
    const char* readable;  // kRefusedLogin / kRefusedAtOpen: text the failure line names
    tag_VIDEO_CAPTURE_TIMING timing;
    DWORD lostWithinMs;  // kLostAndRetried: from Start; kLostThenBack: from the event
};

// Short limits for the tests; the open limit is kept long where the case shows that a
// shorter one (socket, picture) is what ends the wait.
constexpr tag_VIDEO_CAPTURE_TIMING kQuick{200, 800, 8000, 1500};
constexpr DWORD kSlackMs = 3000;
const std::string kLongPassword(45, '!');  // 2 + 135 encoded bytes: past RTSP's 127

const RtspCase kCases[] = {
    {"H264", Server::kRtsp, RtspCameraServer::kOpen, "rtsp", "h264", "", "", Event::kNone,
     Expect::kPictures, nullptr, kQuick, 0},
    {"Mjpeg", Server::kRtsp, RtspCameraServer::kOpen, "rtsp", "mjpeg", "", "", Event::kNone,
     Expect::kPictures, nullptr, kQuick, 0},
    {"DigestOddAccount", Server::kRtsp, RtspCameraServer::kDigest, "rtsp", "h264", kUser,
     kPassword, Event::kNone, Expect::kPictures, nullptr, kQuick, 0},
    {"BasicOddAccount", Server::kRtsp, RtspCameraServer::kBasic, "rtsp", "mjpeg", kUser,
     kPassword, Event::kNone, Expect::kPictures, nullptr, kQuick, 0},
    {"DigestWrongPassword", Server::kRtsp, RtspCameraServer::kDigest, "rtsp", "h264", kUser,
     "p@ss:wrong", Event::kNone, Expect::kRefusedLogin, "401", kQuick, 0},
    {"BasicWrongPassword", Server::kRtsp, RtspCameraServer::kBasic, "rtsp", "h264", kUser,
     "p@ss:wrong", Event::kNone, Expect::kRefusedLogin, "401", kQuick, 0},
    {"NoSuchMount", Server::kRtsp, RtspCameraServer::kOpen, "rtsp", "none", "", "",
     Event::kNone, Expect::kRefusedLogin, "404", kQuick, 0},
    {"PortClosed", Server::kClosed, RtspCameraServer::kOpen, "rtsp", "h264", "admin",
     "s3cretPW", Event::kNone, Expect::kRefusedLogin, "refused", kQuick, 0},
    // The socket limit, not the open limit, ends each attempt: RTSP and HTTP each take
    // their own option.
    {"SilentListenerRtsp", Server::kSilent, RtspCameraServer::kOpen, "rtsp", "h264", "", "",
     Event::kNone, Expect::kLostAndRetried, nullptr, kQuick, kQuick.dwSocketMs + kSlackMs},
    {"SilentListenerHttp", Server::kSilent, RtspCameraServer::kOpen, "http", "h264", "", "",
     Event::kNone, Expect::kLostAndRetried, nullptr, kQuick, kQuick.dwSocketMs + kSlackMs},
    // PLAY answered, then no picture: only the picture limit ends it (RTCP and the open
    // connection keep the socket busy).
    {"NoMedia", Server::kRtsp, RtspCameraServer::kOpen, "rtsp", "nomedia", "", "",
     Event::kNone, Expect::kLostAndRetried, nullptr, {200, 20000, 20000, 1000},
     1000 + kSlackMs},
    {"FrozenServer", Server::kRtsp, RtspCameraServer::kOpen, "rtsp", "h264", "", "",
     Event::kFreeze, Expect::kLostThenBack, nullptr, kQuick, kQuick.dwPictureMs + kSlackMs},
    {"FrozenDigestServer", Server::kRtsp, RtspCameraServer::kDigest, "rtsp", "mjpeg", kUser,
     kPassword, Event::kFreeze, Expect::kLostThenBack, nullptr, kQuick,
     kQuick.dwPictureMs + kSlackMs},
    {"RestartedServer", Server::kRtsp, RtspCameraServer::kOpen, "rtsp", "h264", "", "",
     Event::kRestart, Expect::kLostThenBack, nullptr, kQuick, kQuick.dwPictureMs + kSlackMs},
    {"CredentialsTooLongRtsp", Server::kSilent, RtspCameraServer::kOpen, "rtsp", "h264", "u",
     kLongPassword.c_str(), Event::kNone, Expect::kRefusedAtOpen, "137 bytes", kQuick, 0},
};

std::string PrintName(const testing::TestParamInfo<RtspCase>& info) { return info.param.name; }
void PrintTo(const RtspCase& c, std::ostream* os) { *os << c.name; }

// Waits until the recorder has seen `count` notifications; the time it took, or -1.
long WaitNotifications(CaptureRecorder& sink, size_t count, DWORD withinMs) {
    const auto t0 = Clock::now();
    while (Clock::now() - t0 < std::chrono::milliseconds(withinMs)) {
        if (sink.NotifyCodes().size() >= count)
            return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& head) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0) lines.push_back(line);
    return lines;
}

// Checks the raw and the encoded pictures against the served bars (GStreamer's are 100 %
// bars; its JPEG encoder writes them studio-range into a full-range JPEG).
void ExpectServedBars(CaptureRecorder& sink, const char* mount) {
    const BarLevels levels = std::string(mount) == "mjpeg" ? BarLevels::k100ReadAsFull
                                                            : BarLevels::k100;
    int w = 0, h = 0;
    std::vector<uint8_t> raw = sink.LastPicture(&w, &h);
    ASSERT_EQ(320, w);
    ASSERT_EQ(240, h);
    ExpectBars(raw.data(), w, h, 8.0, "captured", levels);
    CVideoDecoder decoder;
    for (const EncodedFrame& f : sink.Encoded()) (void)decoder.Decode(f.data.data(), f.data.size(), f.codec);
    ASSERT_NE(nullptr, decoder.GetPicture()) << "the encoded stream does not decode";
    CVideoScaler scaler;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(scaler.ToI420(decoder.GetPicture(), &decoded));
    ExpectBars(decoded.data(), 320, 240, 10.0, "decoded", levels);
}

class RtspCameraTest : public ::testing::TestWithParam<RtspCase> {
protected:
    void SetUp() override {
        m_dir = MakeTestDir("rtspcam");
        SetDataRootOverride(m_dir);
    }
    void TearDown() override { SetDataRootOverride(""); }
    std::string m_dir;
};

}  // namespace

TEST_P(RtspCameraTest, ReportsWhatTheCameraDoes) {
    const RtspCase& c = GetParam();
    RtspCameraServer server(kUser, kPassword, m_dir + "/rtsp-server.log");
    FakeMjpegCamera silent(FakeMjpegCamera::kSilent);
    uint16_t port = silent.GetPort();
    if (c.server == Server::kRtsp) {
        if (!server.Start()) GTEST_SKIP() << server.Error();
        port = server.Port(c.auth);
    } else if (c.server == Server::kClosed) {
        FakeMjpegCamera gone(FakeMjpegCamera::kStream);
        port = gone.GetPort();
    }
    ASSERT_TRUE(WriteIniString("Mevik", "IPC_Url_30",
                               (std::string(c.scheme) + "://{auth}{host}:{port}/" + c.mount).c_str(),
                               "data\\nuvro.ini"));

    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(1, &cap));
    static_cast<CVideoCapture*>(cap)->SetTiming(c.timing);
    testing::internal::CaptureStderr();
    const bool opened =
        cap->OpenNetworkCamera(0, 30, "127.0.0.1", port, c.user, c.password, 0, 0, &sink);
    const auto started = Clock::now();
    if (opened) {
        EXPECT_TRUE(cap->Start(0));
    }

    switch (c.expect) {
    case Expect::kPictures:
        EXPECT_TRUE(opened);
        EXPECT_TRUE(sink.WaitEncoded(15, 20)) << "no pictures";
        break;
    case Expect::kRefusedLogin:
        EXPECT_TRUE(opened);
        // About ten attempts at the shortened pause.
        EXPECT_GE(WaitNotifications(sink, 1, 15000), 0) << "the failure was never reported";
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * c.timing.dwReopenMs));
        break;
    case Expect::kLostAndRetried: {
        EXPECT_TRUE(opened);
        const long ms = WaitNotifications(sink, 1, c.lostWithinMs + 10000);
        EXPECT_GE(ms, 0) << "never reported lost";
        EXPECT_LE(ms, static_cast<long>(c.lostWithinMs)) << "reported lost too late";
        if (c.server == Server::kSilent) {
            const auto t0 = Clock::now();
            while (silent.Connections() < 2 && Clock::now() - t0 < std::chrono::seconds(15))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_GE(silent.Connections(), 2) << "no new attempt after the loss";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * c.timing.dwPictureMs));
        }
        break;
    }
    case Expect::kLostThenBack: {
        EXPECT_TRUE(opened);
        ASSERT_TRUE(sink.WaitEncoded(10, 20)) << "no pictures before the event";
        if (c.event == Event::kFreeze) {
            server.Freeze();
            const long ms = WaitNotifications(sink, 1, c.lostWithinMs + 10000);
            EXPECT_GE(ms, 0) << "a frozen server was never reported";
            EXPECT_LE(ms, static_cast<long>(c.lostWithinMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(c.timing.dwSocketMs));
            server.Resume();
        } else {
            server.Kill();
            const long ms = WaitNotifications(sink, 1, c.lostWithinMs + 10000);
            EXPECT_GE(ms, 0) << "a killed server was never reported";
            EXPECT_LE(ms, static_cast<long>(c.lostWithinMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * c.timing.dwReopenMs));
            ASSERT_TRUE(server.Start()) << server.Error();
        }
        EXPECT_GE(WaitNotifications(sink, 2, 20000), 0) << "never running again";
        EXPECT_TRUE(sink.WaitEncoded(5, 20)) << "no pictures after coming back";
        break;
    }
    case Expect::kRefusedAtOpen:
        EXPECT_FALSE(opened) << "credentials FFmpeg would cut were accepted";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(0, silent.Connections()) << "a connection was made";
        break;
    }

    const auto t0 = Clock::now();
    cap->Release();
    const long releaseMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    const std::string printed = testing::internal::GetCapturedStderr();
    std::printf("Release after %s: %ld ms (%.1f s after Start)\n", c.name, releaseMs,
                std::chrono::duration<double>(Clock::now() - started).count());
    EXPECT_LT(releaseMs, 1500) << "Release waited";

    // No credential in any output, plain or encoded.
    // (The credentials in a query string are not length-limited, so every case builds.)
    tag_NETWORK_CAMERA_URL url;
    ASSERT_TRUE(BuildNetworkCameraUrlFromTemplate("rtsp://{host}:{port}/?{user}:{password}",
                                                  "h", 1, c.user, c.password, 0, 0, &url));
    for (const std::string& secret : url.secrets) {
        if (secret.size() < 3 || secret == "u") continue;
        EXPECT_EQ(std::string::npos, printed.find(secret)) << secret << " in:\n" << printed;
    }
    for (const char* part : {"op%20er", "p%40ss", "s3cretPW", "%21%21%21"})
        EXPECT_EQ(std::string::npos, printed.find(part)) << part << " in:\n" << printed;

    const std::vector<int> codes = sink.NotifyCodes();
    switch (c.expect) {
    case Expect::kPictures:
        EXPECT_TRUE(codes.empty()) << printed;
        ExpectServedBars(sink, c.mount);
        break;
    case Expect::kRefusedLogin: {
        EXPECT_EQ(std::vector<int>{VCN_LOST}, codes) << "reported once";
        const auto ours = LinesStartingWith(printed, "Mevik: cannot open capture");
        ASSERT_EQ(1u, ours.size()) << printed;
        EXPECT_NE(std::string::npos, ours[0].find(c.readable)) << ours[0];
        EXPECT_NE(std::string::npos, ours[0].find("127.0.0.1:" + std::to_string(port)))
            << ours[0];
        EXPECT_EQ(std::string::npos, ours[0].find("error -")) << "a raw error number";
        // Every line, FFmpeg's own included, once (context addresses aside); FFmpeg's lines
        // come through the library's logger.
        const auto lines = LinesStartingWith(printed, "");
        std::set<std::string> distinct;
        for (const std::string& line : lines) {
            std::string plain = line;
            for (size_t at; (at = plain.find(" @ 0x")) != std::string::npos;)
                plain.erase(at, plain.find(']', at) - at);
            EXPECT_TRUE(distinct.insert(plain).second || plain.empty())
                << "repeated at every attempt: " << line;
        }
        for (const std::string& line : lines)
            EXPECT_TRUE(line.empty() || line.rfind("Mevik: ", 0) == 0) << "not ours: " << line;
        break;
    }
    case Expect::kLostAndRetried:
        if (c.server == Server::kSilent) {
            EXPECT_EQ(std::vector<int>{VCN_LOST}, codes) << printed;
            EXPECT_EQ(1u, LinesStartingWith(printed, "Mevik: cannot open capture").size())
                << printed;
        } else {
            // Each connection gives one picture, so the camera runs again briefly each time.
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(VCN_LOST, codes[0]);
            EXPECT_NE(std::string::npos, printed.find("no picture for 1.0 s")) << printed;
        }
        break;
    case Expect::kLostThenBack:
        EXPECT_EQ((std::vector<int>{VCN_LOST, VCN_RUNNING}), codes) << printed;
        EXPECT_EQ(1u, LinesStartingWith(printed, "Mevik: capture ").size()) << printed;
        break;
    case Expect::kRefusedAtOpen: {
        EXPECT_TRUE(codes.empty());
        const auto ours = LinesStartingWith(printed, "Mevik: network camera");
        ASSERT_EQ(1u, ours.size()) << printed;
        EXPECT_NE(std::string::npos, ours[0].find("account and password")) << ours[0];
        EXPECT_NE(std::string::npos, ours[0].find(c.readable)) << ours[0];
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraTest, ::testing::ValuesIn(kCases), PrintName);

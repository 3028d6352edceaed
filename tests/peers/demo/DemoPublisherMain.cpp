// The demo's publisher: one stream per camera channel of the sample directory (stream id =
// channel id), per simulated meeting member (stream id = its stream key) and per online user
// (demowire::UserStreamKey), each from the media library's test-pattern source with the camera's name and
// the time of day drawn on it (the camera's or the member's name), so that every picture is told apart and visibly moves.
//
//   nuvro-demo-publisher --directory FILE --port-file FILE [--relay HOST:PORT]
//
// The streams go out through the relay's local sources: subscribers reach them on the
// publisher's own relay port, written into the port file once it listens; with --relay each
// stream is also published to that relay. A camera's source and encoder run only while
// someone watches it. Runs until SIGTERM or SIGINT.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/VideoDevices.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/relay/IVideoMCUManager.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoWire.h"
#include "platform/Tick.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr int kFps = 10;
constexpr uint32_t kCodecH264 = 6;

// One camera's stream: the relay's local source and, while watched, its capture.
class DemoStream : public IVideoLocalSourceEvent, public IVideoCaptureEvent {
public:
    DemoStream(uint32_t id, std::string name) : m_id(id), m_name(std::move(name)) {}

    bool Open(IVideoMCUManager* relay, const std::string& relayHost, uint16_t relayPort) {
        if (!relay->CreateLocalSource(m_id, &m_source) || !m_source) return false;
        if (!m_source->Open(m_id, nullptr, this)) return false;
        if (!relayHost.empty()) {
            char addresses[4][RELAY_ADDRESS_SIZE] = {};
            snprintf(addresses[0], sizeof addresses[0], "%s", relayHost.c_str());
            m_source->PublishToRelay(0, m_id, addresses, 1, relayPort);
        }
        return true;
    }
    void Close(IVideoMCUManager* relay) {
        StopCapture();
        if (m_source) {
            m_source->Close();
            relay->DestroyLocalSource(m_id);
            m_source = nullptr;
        }
    }
    // Main thread: the capture follows whether anyone watches; the text follows the clock.
    void Tick(int testDevice) {
        if (m_wanted && !m_capture) StartCapture(testDevice);
        if (!m_wanted && m_capture) StopCapture();
        if (IVideoCapture* capture = m_capture.load()) {
            const std::time_t now = std::time(nullptr);
            std::tm t{};
            localtime_r(&now, &t);
            char text[160];
            snprintf(text, sizeof text, "%s  %02d.%02d.%02d", m_name.c_str(), t.tm_hour, t.tm_min, t.tm_sec);
            capture->SetOSDText(text);
        }
    }

    // IVideoLocalSourceEvent, on the relay's threads.
    void OnLocalSourceEvent(void*, uint32_t, uint32_t, uint16_t, uint32_t, uint32_t) override {}
    void OnReceiversChanged(void*, bool any) override { m_wanted = any; }
    void OnKeyFrameRequest(void*) override { m_keyRequest = true; }
    void OnTransparentData(void*, uint8_t, const uint8_t*, uint32_t) override {}

    // IVideoCaptureEvent, on the capture thread.
    void OnVideoCaptured(const void*, int, int, int, int, DWORD) override {
        IVideoCapture* capture = m_capture.load();
        if (m_keyRequest.exchange(false) && capture) capture->RequestKeyFrame();
    }
    void OnVideoEncoded(const void* data, int length, int key, int, int, int codec, DWORD) override {
        if (m_source && data && length > 0) {
            m_source->SendFrame(static_cast<const uint8_t*>(data), static_cast<uint32_t>(length),
                                static_cast<uint8_t>(100 + codec), static_cast<uint8_t>(key), kFps,
                                GetTickCount());
        }
    }
    void OnVideoCaptureNotify(int, int) override {}

private:
    void StartCapture(int testDevice) {
        IVideoCapture* capture = nullptr;
        if (!CreateIVideoCapture(0, &capture) || !capture) return;
        tag_VIDEO_CAPTURE_FORMAT format{};
        format.usWidth = 352;
        format.usHeight = 288;
        format.usFps = kFps;
        format.usColorSpace = 1;
        format.dwCodec = kCodecH264;
        format.dwKbps = 384;
        if (!capture->Open(0, testDevice, &format, this)) {
            fprintf(stderr, "demo publisher: the test source does not open for %s\n", m_name.c_str());
            capture->Release();
            return;
        }
        uint8_t font[60] = {};
        font[0] = 20;    // height
        font[16] = 0xBC;  // weight 700: bold
        font[17] = 0x02;
        memcpy(font + 28, "DejaVu Sans", 11);
        capture->SetOSDFont(font);
        capture->SetOSDColor(0x00FFFFFF);
        capture->SetOSDPosition(12, 120);
        m_capture = capture;
        Tick(testDevice);
        capture->Start(0);
        capture->RequestKeyFrame();
    }
    void StopCapture() {
        if (IVideoCapture* capture = m_capture.exchange(nullptr)) {
            capture->Release();
        }
    }

    const uint32_t m_id;
    const std::string m_name;
    IVideoLocalSource* m_source = nullptr;  // owned by the relay
    // Set and cleared on the main thread; read on the capture thread while it runs.
    std::atomic<IVideoCapture*> m_capture{nullptr};
    std::atomic<bool> m_wanted{false};
    std::atomic<bool> m_keyRequest{false};
};

}  // namespace

int main(int argc, char** argv) {
    std::string directory, portFile, relay;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--directory")) directory = argv[i + 1];
        else if (!strcmp(argv[i], "--port-file")) portFile = argv[i + 1];
        else if (!strcmp(argv[i], "--relay")) relay = argv[i + 1];
    }
    if (directory.empty() || portFile.empty()) {
        fprintf(stderr, "usage: %s --directory FILE --port-file FILE [--relay HOST:PORT]\n", argv[0]);
        return 2;
    }
    std::string relayHost;
    uint16_t relayPort = 0;
    if (!relay.empty()) {
        const size_t colon = relay.rfind(':');
        const int port = colon == std::string::npos ? 0 : atoi(relay.c_str() + colon + 1);
        if (port <= 0 || port > 65535) {
            fprintf(stderr, "demo publisher: --relay wants HOST:PORT\n");
            return 2;
        }
        relayHost = relay.substr(0, colon);
        relayPort = static_cast<uint16_t>(port);
    }
    DemoDirectory dir;
    std::string error;
    if (!LoadDemoDirectory(directory, &dir, &error)) {
        fprintf(stderr, "demo publisher: %s\n", error.c_str());
        return 1;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGPIPE, SIG_IGN);

    SetVideoTestSourceEnabled(true);
    int testDevice = -1;
    const std::vector<tag_VIDEO_DEVICE_ENTRY> devices = ListVideoCaptureDevices();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].bTestSource) testDevice = static_cast<int>(i);
    }
    IVideoMCUManager* mcu = nullptr;
    if (testDevice < 0 || !CreateIVideoMCUManager(&mcu) || !mcu || !mcu->Start(0, 0, 0, 1) ||
        mcu->GetListenPort() == 0) {
        fprintf(stderr, "demo publisher: no test source or no relay listener\n");
        if (mcu) mcu->Stop();
        return 1;
    }
    std::vector<std::unique_ptr<DemoStream>> streams;
    // The cameras under their channel ids, the meeting members' under their stream keys.
    std::vector<std::pair<uint32_t, std::string>> sources;
    for (const DemoEntry* camera : dir.Of("camera")) sources.emplace_back(camera->id, camera->name);
    for (const DemoEntry* member : dir.Of("member")) sources.emplace_back(member->parent, member->name);
    // The online users' cameras, for their calls and broadcasts.
    for (const DemoEntry* user : dir.Of("user")) {
        if (user->value != 0) sources.emplace_back(demowire::UserStreamKey(user->value), user->name);
    }
    for (const auto& [id, name] : sources) {
        auto stream = std::make_unique<DemoStream>(id, name);
        if (!stream->Open(mcu, relayHost, relayPort)) {
            fprintf(stderr, "demo publisher: no local source for %s\n", name.c_str());
            continue;
        }
        streams.push_back(std::move(stream));
    }
    if (FILE* f = fopen(portFile.c_str(), "w")) {
        fprintf(f, "%u\n", mcu->GetListenPort());
        fclose(f);
    } else {
        fprintf(stderr, "demo publisher: cannot write %s\n", portFile.c_str());
        g_stop = 1;
    }
    printf("demo publisher: %zu streams on 127.0.0.1:%u\n", streams.size(), mcu->GetListenPort());
    fflush(stdout);
    while (!g_stop) {
        for (auto& s : streams) s->Tick(testDevice);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& s : streams) s->Close(mcu);
    mcu->Stop();
    return 0;
}

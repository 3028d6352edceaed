// Tunora.exe: our own stand-in for the capture settings tool that the video and audio
// settings pages start. Usage: Tunora.exe "mode;page;preview;channel;" with the socket's
// path in NUVRO_SETTING_TOOL_SOCKET (ToolArgument.h, record/SettingToolRecord.h).
//
// Video mode (0) embeds a live preview of the channel's capture into the preview window and
// sends wParam 0 (its window id), 1 (the bit rate, kbit/s) and, once a picture shows, 2 with
// 10. Audio mode (1) captures the channel's input device and sends wParam 0 once, then the
// input level (wParam 3, 0..32768) ten times a second. Either ends on WM_QUIT, on SIGTERM
// (or SIGINT, SIGHUP), when the program closes the socket, or when the preview window goes.

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "libs/tunora/ToolArgument.h"
#include "libs/tunora/ToolAudioMeter.h"
#include "libs/tunora/ToolLink.h"
#include "libs/tunora/ToolVideoPreview.h"

namespace {

constexpr int kLevelIntervalMs = 100;
constexpr uint32_t kRepaintCode = 10;

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

bool InstallSignalPipe() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

int Fail(const std::string& what) {
    fprintf(stderr, "Tunora: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    tag_TOOL_ARGUMENT arg;
    if (argc != 2 || !ParseToolArgument(argv[1], &arg)) {
        fprintf(stderr, "usage: Tunora.exe \"mode;page;preview;channel;\" (mode 0 video, 1 audio)\n");
        return 2;
    }
    if (!InstallSignalPipe()) return Fail("no signal pipe");
    // The tool embeds into X11 windows of the program, whatever platform the caller uses.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    // Every end leaves the event loop with exit(), not quit(): quit() first asks the windows
    // to close, and the embedded preview never ended that way.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&app] { app.exit(0); });

    CToolLink link(arg.dwPage);
    std::string error;
    const char* path = getenv(kSettingToolSocketVariable);
    if (!link.Connect(path ? path : "", &error)) return Fail(error);
    link.SetEndHandler([&app] { app.exit(0); });

    std::unique_ptr<CToolVideoPreview> preview;
    std::unique_ptr<CToolAudioMeter> meter;
    std::unique_ptr<QWidget> audioWindow;
    QTimer levelTimer;
    if (arg.nMode == kToolModeVideo) {
        preview = std::make_unique<CToolVideoPreview>(arg.dwPreview, arg.nChannel);
        preview->SetFirstPaintHandler([&link] { link.Notify(2, kRepaintCode); });
        preview->SetGoneHandler([&app] { app.exit(0); });
        if (!preview->Start(&error)) return Fail(error);
        link.Notify(0, preview->GetWindowId());
        link.Notify(1, static_cast<uint32_t>(preview->GetKbps()));
    } else {
        meter = std::make_unique<CToolAudioMeter>(arg.nChannel);
        if (!meter->Start(&error)) return Fail(error);
        // The page takes a nonzero window for a running tool; this one is never shown.
        audioWindow = std::make_unique<QWidget>();
        link.Notify(0, static_cast<uint32_t>(audioWindow->winId()));
        QObject::connect(&levelTimer, &QTimer::timeout, [&] {
            link.Notify(3, static_cast<uint32_t>(meter->TakeLevel()));
        });
        levelTimer.start(kLevelIntervalMs);
    }
    app.exec();
    levelTimer.stop();
    preview.reset();
    meter.reset();
    return 0;
}

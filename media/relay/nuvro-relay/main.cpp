// nuvro-relay: the stand-alone stream relay. It reads the installation's identity
// (conf/vtdu_config.ini) and its own settings (conf/nuvro-relay.ini), starts the relay
// manager in relay-server mode, says on which port it listens and runs until SIGINT or
// SIGTERM.

#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayServerConfig.h"
#include "platform/Tick.h"

namespace {

// How long the listener has to come up.
constexpr DWORD kListenWaitMs = 5000;

// Goes to stdout when asked for with --help and to stderr after a bad argument.
void PrintUsage(FILE* out) {
    fprintf(out,
            "usage: nuvro-relay [--home DIR]\n"
            "\n"
            "Runs the stream relay: publishers send it streams, subscribers receive them.\n"
            "\n"
            "  --home DIR  the installation folder (default: $NUVRO_RELAY_HOME, else Ostrel\n"
            "              under the data root); it holds conf/vtdu_config.ini (the relay's\n"
            "              identity: announced port, centre-server address and port, account,\n"
            "              password, listen port) and conf/nuvro-relay.ini (section [Relay]:\n"
            "              Workers, Ccs, WatchdogHost, WatchdogPort)\n"
            "  --help      this text\n"
            "\n"
            "Prints \"nuvro-relay: listening on port N\" once it listens; exits 1 when it does\n"
            "not listen within 5 s. SIGINT or SIGTERM stops it (exit 0).\n");
}

// Waits up to ms for SIGINT or SIGTERM; whether one came.
bool WaitForSignal(const sigset_t& set, DWORD ms) {
    // Splits ms into whole seconds and nanoseconds, as tv_nsec must stay below one second: 1500
    // gives 1 s and 500000000 ns.
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // The signals in set must already be blocked, or their default action would end the process
    // instead. sigtimedwait returns the signal's number, or -1 on a timeout or an interruption;
    // both count as "none came", so callers ask again in a loop.
    return sigtimedwait(&set, nullptr, &t) > 0;
}

}  // namespace

// Exit codes: 0 after --help or a stop by signal, 1 when the relay does not start or listen, 2 for
// a bad argument.
int main(int argc, char** argv) {
    std::string home;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        // A --home that comes last or has an empty value does not match here and ends in the error
        // below. When it is given twice, the later folder wins.
        if (strcmp(argv[i], "--home") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            home = argv[++i];
            continue;
        }
        fprintf(stderr, "nuvro-relay: unknown or incomplete argument \"%s\"\n", argv[i]);
        PrintUsage(stderr);
        return 2;
    }

    // Sockets report a lost peer as an error, not a signal; the stop signals are taken by
    // the main thread only (every thread started from here on inherits the mask).
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::string folder = RelayInstallFolder(home);
    const tag_RELAY_PROGRAM_SETTINGS settings =
        LoadRelayProgramSettings(RelayProgramSettingsPath(folder));
    tag_VTDU_CONFIG identity;
    const bool ccsPossible = LoadVTDUConfigFile(VtduConfigPath(folder), &identity);
    fprintf(stderr, "nuvro-relay: installation %s\n", folder.c_str());
    // This only reports what to expect from the centre server; Start below gets the Ccs setting
    // itself, not this result.
    if (settings.bCcs != 0 && ccsPossible) {
        fprintf(stderr, "nuvro-relay: centre server %s:%u, account %s\n", identity.szCcsHost,
                identity.usCcsPort, identity.szAccount);
    } else {
        fprintf(stderr, "nuvro-relay: no centre-server session (%s)\n",
                settings.bCcs == 0 ? "Ccs=0" : "the identity has no complete login");
    }

    auto* relay = new VideoMCUManager();
    tag_RELAY_SERVER_SETUP setup;
    setup.installFolder = folder;
    setup.watchdogHost = settings.watchdogHost;
    setup.usWatchdogPort = settings.usWatchdogPort;
    // The setup, the take-over check and the queue limit are all handed over before Start.
    relay->SetServerSetup(setup);
    relay->SetTakeoverCheck(settings.bTakeoverCheck != 0);
    relay->SetSendQueueLimit(SendQueueLimitFromKiB(settings.nSendQueueKiB));
    if (!relay->Start(0, 1, settings.bCcs, settings.dwWorkers)) {
        fprintf(stderr, "nuvro-relay: the relay does not start (watchdog %s:%u)\n",
                settings.watchdogHost.c_str(), settings.usWatchdogPort);
        // Stop is called after a failed Start too, as on the other ways out below.
        relay->Stop();
        return 1;
    }
    const uint16_t port = relay->GetListenPort();
    const DWORD started = GetTickCount();
    bool stopped = false;
    // The listener comes up after Start has returned, so it is polled. The 20 ms signal wait
    // doubles as the sleep between polls, which lets a stop signal end the start-up at once
    // instead of after the full limit.
    while (!relay->IsListening()) {
        if (TickElapsed(started, GetTickCount()) >= kListenWaitMs) {
            fprintf(stderr,
                    "nuvro-relay: not listening on port %u after %u s (is the port in use?)\n",
                    port, kListenWaitMs / 1000);
            relay->Stop();
            return 1;
        }
        if (WaitForSignal(stopSignals, 20)) {
            // A stop during start-up skips the "listening" line but still goes through Stop and
            // exits 0.
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        printf("nuvro-relay: listening on port %u\n", port);
        // Stdout to a pipe or file is block-buffered: without the flush, a program waiting for
        // this line would not see it while the relay runs.
        fflush(stdout);
        // A signal ends the wait immediately; the 1000 ms only bound one round of the loop.
        while (!WaitForSignal(stopSignals, 1000)) {
        }
    }
    relay->Stop();
    fprintf(stderr, "nuvro-relay: stopped\n");
    return 0;
}

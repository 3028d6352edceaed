/*
 * Runs a private PulseAudio daemon as a child process, along with the command line tools that
 * record from it and play into it. The constructor writes the daemon's start script, so it comes
 * before Start, which launches the daemon on that script and waits on its socket. Unless the mode
 * is Bare, Start also launches a lasting recorder and waits for its first bytes. Recording and
 * playing then go through files in the same folder, which the tools write or read as raw 16-bit
 * samples or, for Bare playback, as a WAV file.
 */
#include "PulseServer.h"

#include "AudioTestSignals.h"
#include "peers/PeerProcess.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// A socket file can exist with nobody listening on it, so only a connection that is accepted
// counts as an answer. The connection is closed again at once.
bool CanConnect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof(a.sun_path), "%s", path.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

}  // namespace

// The stream closes when the constructor ends, so the script is complete on disk before Start can
// hand it to the daemon.
PulseServer::PulseServer(std::string dir, Mode mode) : m_strDir(std::move(dir)), m_mode(mode) {
    mkdir(m_strDir.c_str(), 0700);
    std::ofstream pa(m_strDir + "/default.pa");
    pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << m_strDir
       << "/native\n"
       << "load-module module-null-sink sink_name=nuvro_null rate=48000 "
          "sink_properties=device.description=NuvroNullSink\n"
       << "set-default-sink nuvro_null\n"
       << "set-default-source nuvro_null.monitor\n";
}

// The clients are ended before the daemon they are connected to.
PulseServer::~PulseServer() {
    EndPeerProcess(&m_player, SIGTERM);
    EndPeerProcess(&m_recorder, SIGTERM);
    EndPeerProcess(&m_keeper, SIGTERM);
    EndPeerProcess(&m_pid, SIGTERM);
}

std::string PulseServer::Address() const { return "unix:" + m_strDir + "/native"; }

pid_t PulseServer::Spawn(const std::vector<std::string>& args, const std::string& out) {
    // The daemon's and the tools' own environment: the private folder, nothing of the
    // user's session.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // rfind with position 0 matches only at the start, so this is a prefix test. A
        // PULSE_SERVER set by the test is dropped here too, which is why each tool is given its
        // --server argument.
        if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            v.rfind("PULSE_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + m_strDir);
    env.push_back("XDG_RUNTIME_DIR=" + m_strDir);
    env.push_back("PULSE_RUNTIME_PATH=" + m_strDir);
    tag_PEER_PROCESS_IO io;
    io.strStdout = out;
    io.strStderr = m_strDir + "/tools.log";
    return SpawnPeerProcess(args, env, io);
}

bool PulseServer::Start() {
    const std::string socketPath = m_strDir + "/native";
    // A socket file left in the folder by an earlier daemon, for instance after Kill, is removed
    // so that the path can only come from the new one.
    unlink(socketPath.c_str());
    // Root (as CI runs) is warned about but allowed in user mode; no real-time scheduling,
    // no D-Bus, no shared memory, no pid file, so nothing outside the folder is touched.
    m_pid = Spawn({"pulseaudio", "--daemonize=no", "--system=no", "-n", "-F",
                   m_strDir + "/default.pa", "--exit-idle-time=-1", "--disable-shm=yes",
                   "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                   "--log-target=file:" + m_strDir + "/pulse.log"},
                  "/dev/null");
    if (m_pid <= 0) {
        m_strError = "cannot run pulseaudio (package pulseaudio)";
        return false;
    }
    // One deadline covers both waits below: if the daemon needs 3 seconds to answer, the keeper
    // has 17 left to deliver samples.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < until) {
        up = CanConnect(socketPath);
        // A daemon that has already exited is reaped here, which ends the wait early. Its number
        // may then be reused by the system, so it is forgotten.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An idle null sink renders in blocks of two seconds, and a client that asks for less
    // waits for the block in progress. A recorder that asks for 20 ms and stays for the
    // server's life keeps it rendering in real time; the server counts as up once that
    // recorder gets samples.
    if (up && m_mode == Mode::Bare) return true;
    if (up) {
        const std::string kept = m_strDir + "/keeper.raw";
        m_keeper = Spawn({"parec", "--server=" + Address(), "--device=nuvro_null.monitor",
                          "--format=s16le", "--rate=8000", "--channels=1", "--raw",
                          "--latency-msec=20"},
                         kept);
        while (m_keeper > 0 && std::chrono::steady_clock::now() < until) {
            struct stat st {};
            // The file is the keeper's standard output, so a size above zero means that samples
            // have arrived.
            if (stat(kept.c_str(), &st) == 0 && st.st_size > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Both failures, no answer and no samples, end here. The daemon's log becomes the error text.
    std::ifstream log(m_strDir + "/pulse.log");
    std::stringstream text;
    text << log.rdbuf();
    m_strError = "pulseaudio did not start: " + text.str();
    EndPeerProcess(&m_keeper, SIGKILL);
    EndPeerProcess(&m_pid, SIGKILL);
    return false;
}

// Unlike in the destructor, the daemon goes first, so its clients lose it while still connected. A
// running recorder or player is left to its own Stop call or the destructor.
void PulseServer::Kill() {
    EndPeerProcess(&m_pid, SIGKILL);
    EndPeerProcess(&m_keeper, SIGTERM);
}

// True means only that the tool was launched, not that samples are arriving yet.
bool PulseServer::StartRecording() {
    m_recorder = Spawn({"parec", "--server=" + Address(), "--device=nuvro_null.monitor",
                        "--format=s16le", "--rate=" + std::to_string(kRate), "--channels=1",
                        "--raw", "--latency-msec=20"},
                       m_strDir + "/recorded.raw");
    return m_recorder > 0;
}

std::vector<int16_t> PulseServer::StopRecording() {
    EndPeerProcess(&m_recorder, SIGTERM);
    std::ifstream in(m_strDir + "/recorded.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd last byte, half a sample, is dropped by the division. The bytes are low first: 0x34
    // 0x12 gives 0x1234. The casts to uint8_t keep a byte of 0x80 or more from spreading its sign
    // over the other half.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

bool PulseServer::StartPlaying(const std::vector<int16_t>& samples) {
    if (m_mode == Mode::Bare) {
        const std::string wav = m_strDir + "/play.wav";
        if (!audiotest::WriteWav(wav, samples, kRate)) return false;
        m_player = Spawn({"paplay", "--server=" + Address(), wav}, "/dev/null");
        return m_player > 0;
    }
    const std::string path = m_strDir + "/play.raw";
    {
        // The inner block closes the file, and so flushes it, before pacat is started on it.
        std::ofstream out(path, std::ios::binary);
        for (int16_t s : samples) {
            // Low byte first, to match s16le: -2 is written as FE FF.
            const char b[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
            out.write(b, 2);
        }
    }
    m_player = Spawn({"pacat", "--server=" + Address(), "--device=nuvro_null",
                      "--format=s16le", "--rate=" + std::to_string(kRate), "--channels=1",
                      "--raw", "--latency-msec=300", path},
                     "/dev/null");
    return m_player > 0;
}

void PulseServer::StopPlaying() { EndPeerProcess(&m_player, SIGTERM); }

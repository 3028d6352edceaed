/*
 * Runs the relay as a child process and measures it from outside through /proc. Start writes a
 * configuration into a new folder, spawns the program with its standard output going to a file
 * there, and polls that file for the ready line. Stop ends the child first and removes the folder
 * afterwards. The measuring methods depend on the stored process id and give 0 when its /proc
 * entry cannot be opened.
 */
#include "relay/RelayProgram.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port is left at 0, which makes the kernel choose one; getsockname then reads the choice.
    // A failure returns 0.
    a.sin_family = AF_INET;
    socklen_t len = sizeof(a);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

RelayProgram::~RelayProgram() { Stop(); }

bool RelayProgram::Start(std::string program) {
    if (program.empty()) {
        const char* bin = getenv("NUVRO_BINARY_DIR");
        program = std::string(bin != nullptr ? bin : ".") + "/media/relay/nuvro-relay/nuvro-relay";
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char dir[] = "/tmp/nuvro-bench-relay-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    m_Home = dir;
    mkdir((m_Home + "/conf").c_str(), 0700);
    m_usPort = FreeLoopbackPort();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program is spawned.
    std::ofstream(m_Home + "/conf/vtdu_config.ini")
        << "9905 127.0.0.1 9900 local_vtdu - " << m_usPort << "\n";
    std::ofstream(m_Home + "/conf/nuvro-relay.ini") << "[Relay]\nCcs=0\nWatchdogPort=9\n";
    const std::string out = m_Home + "/out.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{program, "--home", m_Home};
    // These pointers lead into args, which must stay unchanged until posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_Pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        m_Pid = -1;
        return false;
    }
    // 500 tries 10 ms apart make the 5 s. The file is reopened each time and only its first line
    // counts. After a timeout the child is still running, and Stop or the destructor ends it.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(out);
        std::string line;
        if (std::getline(in, line) && line.find("listening") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void RelayProgram::Stop() {
    if (m_Pid > 0) {
        kill(m_Pid, SIGTERM);
        // Waits without a limit until the child is gone, so it no longer uses the folder removed
        // below.
        waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }
    if (!m_Home.empty()) {
        const std::string cmd = "rm -rf '" + m_Home + "'";  // the run's own folder
        if (system(cmd.c_str()) != 0) std::fprintf(stderr, "left %s\n", m_Home.c_str());
        m_Home.clear();
    }
}

long RelayProgram::RssKiB() const {
    long pages = 0, resident = 0;
    const std::string path = "/proc/" + std::to_string(m_Pid) + "/statm";
    if (FILE* f = fopen(path.c_str(), "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    // The second number in statm is in pages: 1000 pages of 4096 bytes give 4000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double RelayProgram::CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(m_Pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or a ')', so the search
    // runs from the end.
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> f;
    size_t pos = close + 2;
    while (pos < s.size()) {
        const size_t sp = s.find(' ', pos);
        f.push_back(s.substr(pos, sp - pos));
        if (sp == std::string::npos) break;
        pos = sp + 1;
    }
    // Fields after the name start at the state (3rd field): utime is 14th, stime 15th.
    if (f.size() < 13) return 0;
    // Index 0 is the 3rd field, so the 14th is index 11. At 100 ticks a second, 250 + 50 ticks
    // give 3 s.
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int RelayProgram::Threads() const {
    int n = 0;
    const std::string path = "/proc/" + std::to_string(m_Pid) + "/task";
    if (DIR* d = opendir(path.c_str())) {
        // The task folder has one entry for each thread, besides "." and "..".
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') ++n;
        }
        closedir(d);
    }
    return n;
}

/*
 * Starts a child by fork and exec with its standard streams redirected, and later ends it by
 * signal and reaps it. The caller holds the pid between the two calls. A failure after the fork
 * shows only as exit status 127, because the pid has already been returned.
 */
#include "PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

pid_t SpawnPeerProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const tag_PEER_PROCESS_IO& io) {
    if (argv.empty()) return -1;
    // Everything the child needs is built before fork: after it, only system calls.
    std::vector<std::string> args = argv, vars = env;
    // These point into args and vars, which must not change before the exec.
    std::vector<char*> cargv, cenv;
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& v : vars) cenv.push_back(v.data());
    cenv.push_back(nullptr);
    char* const* envp = env.empty() ? environ : cenv.data();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl would trigger no death signal, so the parent id is compared
    // afterwards.
    if (getppid() != parent) _exit(127);  // the parent is gone already
    const int in = open("/dev/null", O_RDONLY);
    const int out = io.stdoutFd >= 0 ? io.stdoutFd
                                     : open(io.strStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(io.strStderr.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvpe(cargv[0], cargv.data(), envp);
    _exit(127);
}

void EndPeerProcess(pid_t* pid, int sig) {
    // kill would take 0 or a negative id as a process group or as many processes.
    if (pid == nullptr || *pid <= 0) return;
    kill(*pid, sig);
    // 200 polls of 10 ms make the 2 s of grace.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
            *pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
}

#include "platform/window/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

// Xvfb writes its display number to the descriptor given with -displayfd once it accepts
// clients. It dies with the thread that started it, so a test process that is killed (a
// time-out of the test runner) leaves no X server behind.
pid_t StartXvfbServer(std::string* name) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    char program[] = "/usr/bin/Xvfb";
    char fdArg[] = "-displayfd", fdNum[] = "3", screenArg[] = "-screen", screenNum[] = "0",
         geometry[] = "1920x1080x24", noListen[] = "-nolisten", tcp[] = "tcp";
    char* argv[] = {program, fdArg, fdNum, screenArg, screenNum, geometry, noListen, tcp, nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only system calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // dup2 onto itself would keep the close-on-exec flag.
        const bool fdReady = fds[1] == 3 ? fcntl(3, F_SETFD, 0) == 0 : dup2(fds[1], 3) == 3;
        if (getppid() != parent || !fdReady) {
            _exit(127);
        }
        execve(program, argv, environ);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *name = ":" + number;
    return pid;
}

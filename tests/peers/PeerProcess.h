#pragma once
// Peers that run as processes of their own (a sound server, an RTSP server, their tools):
// started with an argument vector (never a shell) and ended by their process id. A peer also
// dies with the thread that started it, so a test that crashes leaves no daemon behind.

#include <sys/types.h>

#include <string>
#include <vector>

struct tag_PEER_PROCESS_IO {
    std::string strStdout = "/dev/null";  // file to write (truncated), unless stdoutFd >= 0
    int stdoutFd = -1;                    // e.g. the write end of a pipe
    std::string strStderr = "/dev/null";  // file to append to
};

// Runs argv[0] (looked up on PATH) with `env` as its environment (empty: the caller's).
// Returns the process id, or -1.
pid_t SpawnPeerProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const tag_PEER_PROCESS_IO& io);

// Sends `sig`, waits up to 2 s, then kills; sets *pid to -1. Harmless for -1.
void EndPeerProcess(pid_t* pid, int sig);

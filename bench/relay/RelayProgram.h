#pragma once
// The program nuvro-relay as a benchmark runs it: spawned with a temporary installation
// folder (no centre server, listening on a free port), read from /proc (CPU, resident
// memory, threads) and ended by its process id.

#include <sys/types.h>

#include <cstdint>
#include <string>

class RelayProgram {
public:
    RelayProgram() = default;
    // Ends the program and removes its folder.
    ~RelayProgram();
    RelayProgram(const RelayProgram&) = delete;
    RelayProgram& operator=(const RelayProgram&) = delete;

    // Spawns program (empty: the build's own, from $NUVRO_BINARY_DIR) and waits for its
    // "listening" line; false when it does not start or listen within 5 s.
    bool Start(std::string program);
    void Stop();

    uint16_t GetPort() const { return m_usPort; }
    pid_t GetPid() const { return m_Pid; }
    long RssKiB() const;
    double CpuSeconds() const;
    int Threads() const;

private:
    pid_t m_Pid = -1;
    uint16_t m_usPort = 0;
    std::string m_Home;
};

// A free TCP port on the loopback address (closed again; another process may take it).
uint16_t FreeLoopbackPort();

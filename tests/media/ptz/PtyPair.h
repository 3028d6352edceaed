#pragma once
// A pseudo-terminal pair standing in for a serial port: the code under test opens the slave
// side through a path, the test reads what arrives on the master side.

#include <chrono>
#include <string>
#include <vector>

#include "platform/Win32Types.h"

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && m_slave >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    // A descriptor of the slave held open for the whole test, so that its line settings
    // persist between the writer's opens and can be read back.
    int SlaveFd() const { return m_slave; }

    struct Arrival {
        BYTE byte;
        std::chrono::steady_clock::time_point at;
    };
    // Reads until `count` bytes have arrived or `timeoutMs` passed without a new byte.
    std::vector<Arrival> ReadTimed(size_t count, int timeoutMs = 3000);
    // Reads whatever arrives until the line is quiet for `quietMs`.
    std::vector<BYTE> ReadAll(int quietMs = 50);

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// "FF 01 0A" -> bytes; blanks and slashes separate bytes.
std::vector<BYTE> Hex(const std::string& text);
std::string ToHex(const std::vector<BYTE>& bytes);

// The line settings of a terminal as the driver holds them (termios2, which shows rates that
// have no Bnnn code).
struct LineReadback {
    unsigned cflag;
    unsigned ospeed;
};
LineReadback ReadLine2(int fd);

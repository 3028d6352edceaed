#pragma once
// A serial port for PTZSendCommand: the port pattern setting points into a test folder whose
// "tty<N>" entries link to pseudo-terminals.

#include <memory>
#include <string>

#include "media/ptz/PtyPair.h"
#include "platform/TestTempDir.h"

class PtzLines {
public:
    PtzLines();
    ~PtzLines();

    // Makes COM<index + 1> the slave of a new pseudo-terminal and returns it.
    PtyPair& Attach(unsigned index);
    // The path the pattern gives COM<index + 1>.
    std::string PortPath(unsigned index) const;
    const TestTempDir& Dir() const { return m_dir; }

private:
    TestTempDir m_dir;
    std::unique_ptr<PtyPair> m_ptys[8];
};

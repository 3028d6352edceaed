#pragma once
// Serial ports: one frame written to a termios device and the port closed again.
//
// A COM port of the system (COM1, COM2, ...) is a device path built from a pattern setting
// with the port index (COM1 is index 0): the default pattern "/dev/ttyS%u" makes COM3
// "/dev/ttyS2"; "/dev/ttyUSB%u" serves USB adapters, and tests point the pattern at
// pseudo-terminals. The index is a number; no text from elsewhere reaches the path.
//
// Every function may be called from any thread.

#include <cstddef>
#include <string>

#include "platform/Win32Types.h"

// The pattern used when the setting is missing or unusable.
constexpr const char kDefaultSerialPortPattern[] = "/dev/ttyS%u";

// Whether `pattern` holds exactly one "%u" and no other '%'.
bool IsValidSerialPortPattern(const std::string& pattern);
// The pattern with "%u" replaced by the decimal port index; the default pattern is used when
// `pattern` is not valid.
std::string SerialPortPath(const std::string& pattern, DWORD portIndex);

// The line of one frame, as the system's serial writer is given it.
struct SerialLineSettings {
    DWORD dwBaudRate = 9600;  // any rate above 0; rates without a Bnnn code are set exactly
    BYTE byDataBits = 8;      // 5..8; any other value gives 8
    BYTE byStopCode = 1;      // 1 one stop bit, 2 one and a half (two here), 3 two; other one
    char cParity = 'N';       // 'N' none, 'O' odd, 'E' even, 'M' mark, 'S' space; other none
    bool bKeepParity = false; // leave the port's current parity as it is
};

// The control flags (termios c_cflag) a frame's line gives a port whose flags are `current`:
// rate code, data bits, parity, stop bits; CLOCAL set and CRTSCTS cleared.
unsigned SerialControlFlags(unsigned current, const SerialLineSettings& line);

enum class SerialWriteResult {
    Written,      // the whole frame went out and was drained
    OpenFailed,   // the device could not be opened (missing, busy, not permitted)
    SetupFailed,  // the device is no terminal or refused the line settings
    WriteFailed,  // the write failed or did not finish in time; the port is closed again
};

// Opens `devicePath` for writing only (no controlling terminal, exclusive while open), reads
// its current settings, sets the line, writes the frame once, waits until it has left the
// port and closes the port. Output passes unchanged (no newline translation) and waits on no
// flow control or modem line, so a frame never hangs the calling thread. `errorOut`, when
// given, receives the errno of a failure.
SerialWriteResult SerialWriteFrame(const std::string& devicePath, const SerialLineSettings& line,
                                   const BYTE* data, size_t length, int* errorOut = nullptr);

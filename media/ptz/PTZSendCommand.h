#pragma once
// The entry of the serial PTZ: a capture channel hands over one command with the [video_N]
// PTZ settings of its camera.

#include "platform/Win32Types.h"

// Any thread; never waits for the port. Builds the frames of `command` in the encoder of
// `protocol` (a PTZ_PROTOCOL id) and queues them to the worker of COM<portIndex + 1>, which
// writes them at `baud`. Protocol 0, unknown ids, port indexes above 255 and the commands a
// protocol has no frame for send nothing.
void PTZSendCommand(DWORD protocol, DWORD portIndex, DWORD baud, DWORD address, BYTE speed,
                    DWORD command, DWORD param);

// Any thread. Waits up to ms until every queued command is on its line; true when done.
bool PTZWaitIdle(DWORD ms);
// Any thread. Stops the workers at program end; later commands are dropped.
void PTZShutdown();

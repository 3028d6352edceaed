#pragma once
// The record layer, the top of the feature chain: the recording of what the wall shows.
// Nothing records before the recording work, so stopping finds nothing to stop and no window
// marker is written.
//
// UI thread only.

#include "app/layers/CNUVROBroadcast.h"

class CNUVRORecord : public CNUVROBroadcast {
public:
    virtual bool StartRecord();
    virtual void StopRecord();
    virtual bool IsRecording() { return false; }

    void WriteWindowMarker(int action, DWORD firstId, DWORD secondId, int screen, int cell) override;
};

#pragma once
// The user-call layer: calls between users and their pop-ups. Until its dialogs exist no call
// runs, so a hang-up ends nothing and every pop-up answer goes on to the meeting layer.
//
// UI thread only.

#include "app/layers/CNUVROMeeting.h"

class CNUVROUserCall : public CNUVROMeeting {
public:
    // Ends the running call; `notify` tells the peer, `closeWindows` closes its cells.
    virtual void HangUpCall(bool notify, bool closeWindows);
    virtual void CloseCallDialog();

    void OnPopupMessageResult(int result) override;
};

#pragma once
// The audio broadcast layer; its dialog comes with the broadcast work, so there is none to
// close yet.
//
// UI thread only.

#include "app/layers/CNUVROUserChat.h"

class CNUVROBroadcast : public CNUVROUserChat {
public:
    virtual void CloseBroadcastDialog();
};

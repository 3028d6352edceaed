#pragma once
// The chat layer: one chat window per peer. No chat window is open before the chat library
// is reached, so closing them all has nothing to close.
//
// UI thread only.

#include "app/layers/CNUVROUserCall.h"

class CNUVROUserChat : public CNUVROUserCall {
public:
    virtual void CloseAllChatWindows();
    // DLGCODE_CHAT: the chat window of that peer closed.
    virtual void ReleaseChat(DWORD peerUserId);
};

#pragma once
// The chat layer: one chat window per peer user, made by the chat library. This layer
// creates the chat objects, feeds them the chat data that arrives (CMS_MSG_CHAT), sends what
// their windows send, and is their event sink. An object lives from its first use (our own
// open or the peer's first message) until its window closes (DLGCODE_CHAT), logout or
// teardown.
//
// UI thread only.

#include <map>
#include <memory>

#include "app/layers/CNUVROUserCall.h"
#include "libs/parlix/IUserChat.h"

class CNUVROUserChat : public CNUVROUserCall, public IUserChatEvent {
public:
    ~CNUVROUserChat() override;

    // Opens (creating on first use) the chat window with that user. False for ourselves,
    // while we or the peer are not online, and when the library fails.
    bool OpenUserChat(DWORD peer);
    // The chat object of that peer, or null.
    IUserChat* FindUserChat(DWORD peer);
    // DLGCODE_CHAT: releases that peer's object, so a later message opens a fresh window.
    virtual void ReleaseUserChat(DWORD peer);
    // Logout and teardown: releases every object.
    virtual void CloseAllChats();

    // Overrides
    void OnChatMessage(DWORD peer, const BYTE* data, int32_t len) override;
    void OnSendChatMessage(DWORD peer, const BYTE* data, DWORD length) override;
    void OnChatWindowClosed(DWORD peer) override;

protected:
    // The library's factory; tests put a failing one in its place.
    virtual bool CreateChatObject(IUserChat** chat);

private:
    struct ChatRelease {
        void operator()(IUserChat* chat) const { chat->Release(); }
    };
    // Creates, initialises and sets up the peer's object; null when the library fails.
    IUserChat* CreateChat(DWORD peer);

    std::map<DWORD, std::unique_ptr<IUserChat, ChatRelease>> m_Chats;
};

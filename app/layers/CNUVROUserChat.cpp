/*
 * Keeps one chat object per peer in a map and passes data between those objects and the call layer
 * below. Opening a chat and receiving a message both look in the map first and create the object
 * on a miss. Outgoing data comes back through the event methods, and a closed window is reported
 * by a posted message.
 */
#include "app/layers/CNUVROUserChat.h"

#include "app/NuvroMessages.h"
#include "platform/window/CWnd.h"

// The chats hold this object as their event sink, so they are released while it still exists.
CNUVROUserChat::~CNUVROUserChat() { m_Chats.clear(); }

bool CNUVROUserChat::OpenUserChat(DWORD peer) {
    // Our own entry must exist too, as its account and name are handed to the new chat.
    if (IsSelf(peer) || FindUser(GetOwnTerminalID()) == nullptr || FindUser(peer) == nullptr) {
        return false;
    }
    IUserChat* chat = FindUserChat(peer);
    if (chat == nullptr && (chat = CreateChat(peer)) == nullptr) {
        return false;
    }
    chat->ShowChatWindow(1);
    return true;
}

IUserChat* CNUVROUserChat::FindUserChat(DWORD peer) {
    const auto it = m_Chats.find(peer);
    return it != m_Chats.end() ? it->second.get() : nullptr;
}

void CNUVROUserChat::ReleaseUserChat(DWORD peer) { m_Chats.erase(peer); }

void CNUVROUserChat::CloseAllChats() { m_Chats.clear(); }

IUserChat* CNUVROUserChat::CreateChat(DWORD peer) {
    const tag_CMS_USER_ENTRY* user = FindUser(peer);
    if (user == nullptr) {
        return nullptr;
    }
    IUserChat* raw = nullptr;
    if (!CreateChatObject(&raw) || raw == nullptr) {
        return nullptr;
    }
    // Owned from here on, so a failed Initialize releases the object on return.
    std::unique_ptr<IUserChat, ChatRelease> chat(raw);
    if (!chat->Initialize(CWnd::FromHandle(m_hNotifyWnd), peer, user->info.dwValue, this)) {
        return nullptr;
    }
    const tag_CMS_USER_ENTRY* own = FindUser(GetOwnTerminalID());
    chat->SetOwnAccount(own != nullptr ? own->info.szAccount : "");
    chat->SetOwnName(own != nullptr ? own->info.szName : "");
    chat->SetPeerName(user->info.szName);
    chat->SetOption04(1);
    chat->SetOption03(1);
    // Stored only when fully set up; callers come here after a failed lookup, so no live chat is
    // replaced.
    return (m_Chats[peer] = std::move(chat)).get();
}

bool CNUVROUserChat::CreateChatObject(IUserChat** chat) { return CreateParlix(chat); }

// Overrides

void CNUVROUserChat::OnChatMessage(DWORD peer, const BYTE* data, int32_t len) {
    CNUVROUserCall::OnChatMessage(peer, data, len);
    const tag_CMS_USER_ENTRY* sender = FindUser(peer);
    if (sender == nullptr || len < 0) {
        return;
    }
    // Delivers without calling ShowChatWindow, unlike OpenUserChat.
    IUserChat* chat = FindUserChat(peer);
    if (chat == nullptr && (chat = CreateChat(peer)) == nullptr) {
        return;
    }
    chat->DeliverMessage(sender->info.szName, 0, data, static_cast<DWORD>(len));
    chat->AfterDelivery();
}

void CNUVROUserChat::OnSendChatMessage(DWORD peer, const BYTE* data, DWORD length) {
    SendChatMessage(peer, data, static_cast<int32_t>(length));
}

// Posted, not erased here, because the chat object may still be running the call that led to this
// event.
void CNUVROUserChat::OnChatWindowClosed(DWORD peer) {
    ::PostMessage(m_hNotifyWnd, WM_CHILD_DIALOG_NOTIFY, DLGCODE_CHAT, static_cast<LPARAM>(peer));
}

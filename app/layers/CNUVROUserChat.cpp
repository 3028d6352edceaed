#include "app/layers/CNUVROUserChat.h"

void CNUVROUserChat::CloseAllChatWindows() {}

void CNUVROUserChat::ReleaseChat(DWORD) {}

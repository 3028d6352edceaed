#pragma once
// The chat record: what one chat message is on the wire, inside CMS_MSG_CHAT (80071).
//   offset 0  u8  version (1)
//   offset 1  u8  kind (1 = text)
//   offset 2  u32 UTC seconds at the sender
//   offset 6  u16 n, at most kChatTextMax
//   offset 8  n bytes of UTF-8 text
// The record is exactly 8 + n bytes. Any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kChatHeaderSize = 8;
constexpr size_t kChatTextMax = 4000;
constexpr uint8_t kChatVersion = 1;
constexpr uint8_t kChatKindText = 1;

struct ChatMessage {
    uint32_t utcSeconds = 0;
    std::string textUtf8;
};

// The longest prefix of `utf8` of at most `maxBytes` that does not end inside a character.
std::string_view CutUtf8(std::string_view utf8, size_t maxBytes);
// The record of a text, cut to kChatTextMax bytes on a character boundary.
std::vector<uint8_t> EncodeChatRecord(std::string_view textUtf8, uint32_t utcSeconds);
// Nothing for a record of another version or kind, a short block, a text longer than
// kChatTextMax, or a length that does not match the block.
std::optional<ChatMessage> DecodeChatRecord(const uint8_t* data, size_t length);

#pragma once
// The last joined meeting, kept in "data\lmp.dat" for the automatic rejoin, as bytes:
//   login key ("host_port_account", no terminator, no length), the 200-byte room record,
//   u16 meeting-control port, then the password:
//     u8 0xFE, u16 length, that many bytes of the protected store's text (ours; the whole
//     password, however long);
//     u8 n in 1..10, n readable password bytes (files of older terminals; read, used, and
//     rewritten protected at the next join);
//     any other u8 (0 included): no password.
// A reader that knows only the readable form sees 0xFE as a length outside 1..10 and so
// joins without a password; the password itself never lands in the file readable.
//
// Plain functions over bytes; any thread.

#include <string>
#include <vector>

#include "cms/CMeetingRecords.h"

// The length byte that marks the protected form.
constexpr BYTE LAST_MEETING_PROTECTED = 0xFE;
// The readable form's longest password.
constexpr size_t LAST_MEETING_READABLE_MAX = 10;

struct tag_LAST_MEETING {
    tag_MEETING_ROOM_INFO room{};
    WORD port = 0;
    std::string password;
    // The password came readable: the file is to be rewritten protected.
    bool readablePassword = false;
};

// False for another login key, a short file, or a protected password that the store refuses.
bool ParseLastMeeting(const std::vector<BYTE>& bytes, const std::string& loginKey,
                      tag_LAST_MEETING* out);
// The file's bytes; the password goes through the protected store (left out, with length 0,
// when the store has no key).
std::vector<BYTE> BuildLastMeeting(const std::string& loginKey, const tag_MEETING_ROOM_INFO& room,
                                   WORD port, const std::string& password);
// Room id, first server address and port all non-zero.
bool IsRejoinable(const tag_LAST_MEETING& last);

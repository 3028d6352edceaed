/*
 * Reads and writes the record of the last joined meeting as a plain byte sequence. Parsing walks
 * it front to back through a bounded reader, login key first, so a record of another login is
 * refused before its room is looked at. Building appends the same fields in the same order and
 * writes a password only in protected form.
 */
#include "app/layers/LastMeetingFile.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/ProtectedStore.h"

namespace {

// A bounded reader: every take checks what is left.
class Reader {
public:
    // Keeps a reference, so the vector must outlive the reader and the pointers it gives out.
    explicit Reader(const std::vector<BYTE>& b) : m_b(b) {}
    bool Take(size_t n, const BYTE** out) {
        // The position never passes the size, so this subtraction cannot wrap, whereas adding a
        // huge n to the position could.
        if (m_b.size() - m_pos < n) {
            return false;
        }
        *out = m_b.data() + m_pos;
        m_pos += n;
        return true;
    }

private:
    const std::vector<BYTE>& m_b;
    size_t m_pos = 0;
};

}  // namespace

bool ParseLastMeeting(const std::vector<BYTE>& bytes, const std::string& loginKey,
                      tag_LAST_MEETING* out) {
    *out = tag_LAST_MEETING{};
    Reader r(bytes);
    const BYTE* p = nullptr;
    if (loginKey.empty() || !r.Take(loginKey.size(), &p) || memcmp(p, loginKey.data(), loginKey.size()) != 0) {
        return false;
    }
    if (!r.Take(sizeof(tag_MEETING_ROOM_INFO), &p)) {
        return false;
    }
    memcpy(&out->room, p, sizeof(tag_MEETING_ROOM_INFO));
    // From here on a false return leaves the room filled in, so callers must go by the result.
    if (!r.Take(2, &p)) {
        return false;
    }
    out->port = GetU16LE(p);
    if (!r.Take(1, &p)) {
        return false;
    }
    const BYTE n = *p;
    // Tested before the signed reading below, where 0xFE would be -2 and count as no password.
    if (n == LAST_MEETING_PROTECTED) {
        if (!r.Take(2, &p)) {
            return false;
        }
        const size_t len = GetU16LE(p);
        if (!r.Take(len, &p)) {
            return false;
        }
        const std::string stored(reinterpret_cast<const char*>(p), len);
        // Only a protected value counts here: readable text in this form is damage.
        return IsProtected(stored) && UnprotectString(stored, &out->password, nullptr);
    }
    const auto signedLength = static_cast<int8_t>(n);
    if (signedLength < 1 || signedLength > static_cast<int8_t>(LAST_MEETING_READABLE_MAX)) {
        // No password is still a valid record: 0, 11 and 200 (-56 when signed) all end here.
        return true;
    }
    if (!r.Take(n, &p)) {
        return false;
    }
    out->password.assign(reinterpret_cast<const char*>(p), n);
    out->readablePassword = true;
    return true;
}

std::vector<BYTE> BuildLastMeeting(const std::string& loginKey, const tag_MEETING_ROOM_INFO& room,
                                   WORD port, const std::string& password) {
    // With a 20-byte key and no password the result is 20 + 200 + 2 + 1 = 223 bytes.
    std::vector<BYTE> out(loginKey.begin(), loginKey.end());
    const auto* r = reinterpret_cast<const BYTE*>(&room);
    out.insert(out.end(), r, r + sizeof(room));
    BYTE word[2];
    PutU16LE(word, port);
    out.insert(out.end(), word, word + 2);
    std::string stored;
    // The length field has 16 bits, so a longer protected text is left out rather than cut.
    if (password.empty() || !ProtectString(password, &stored) || stored.size() > 0xFFFF) {
        out.push_back(0);
        return out;
    }
    out.push_back(LAST_MEETING_PROTECTED);
    PutU16LE(word, static_cast<uint16_t>(stored.size()));
    out.insert(out.end(), word, word + 2);
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

bool IsRejoinable(const tag_LAST_MEETING& last) {
    return last.room.RoomID != 0 && last.room.ServerIP[0] != 0 && last.port != 0;
}

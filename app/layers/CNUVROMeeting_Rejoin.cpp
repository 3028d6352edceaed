// The meeting layer's last meeting ("data\lmp.dat", LastMeetingFile.h) and its rejoin.
#include "app/layers/CNUVROMeeting.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/layers/LastMeetingFile.h"
#include "cms/CMSTypes.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "platform/PathResolver.h"
#include "ui/settings/GeneralSettings.h"

namespace {

constexpr const char* kFile = "data\\lmp.dat";

}  // namespace

// Room, password and port are written only after the whole file has parsed, so a false result
// leaves them as they were. The login key is needed to parse, hence no key means no last meeting.
// The last argument may be null.
bool CNUVROMeeting::ReadLastMeeting(tag_MEETING_ROOM_INFO* room, std::string* password, WORD* port,
                                    bool* readable) {
    char key[256] = {};
    if (!GetLoginKey(key)) {
        return false;
    }
    std::ifstream in(ResolveDataPath(kFile), std::ios::binary);
    if (!in) {
        return false;
    }
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tag_LAST_MEETING last;
    if (!ParseLastMeeting(bytes, key, &last)) {
        return false;
    }
    *room = last.room;
    *password = last.password;
    *port = last.port;
    if (readable != nullptr) {
        *readable = last.readablePassword;
    }
    return true;
}

void CNUVROMeeting::WriteLastMeeting(const tag_MEETING_ROOM_INFO& room, const std::string& password, WORD port) {
    char key[256] = {};
    if (!GetLoginKey(key)) {
        return;
    }
    const std::string path = ResolveDataPath(kFile);
    if (!CreateParentDirs(path)) {
        return;
    }
    const std::vector<BYTE> bytes = BuildLastMeeting(key, room, port, password);
    // Written beside and renamed over: a reader never sees half a file.
    const std::string temp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so the data has been handed over
        // and the file is no longer held open. A failed write removes the temporary file and
        // leaves the stored meeting alone.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
            std::remove(temp.c_str());
            return;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
    }
}

void CNUVROMeeting::RejoinLastMeeting() {
    tag_LAST_MEETING last;
    if (!ReadLastMeeting(&last.room, &last.password, &last.port, &last.readablePassword) ||
        !IsRejoinable(last)) {
        return;
    }
    m_JoinedRoom = last.room;
    // A password an older terminal left readable is rewritten protected by this join.
    JoinRoom(last.password, last.port, last.readablePassword);
}

// Meant to be called repeatedly. It acts only when logged in, idle and with the flag that JoinRoom
// sets. A tick of 0 starts the wait now; otherwise the unsigned difference stays right across a
// tick wrap. JoinRoom renews the tick, which spaces the attempts by rejoinMs.
void CNUVROMeeting::AutoRejoinStep() {
    if (GetState() != CMS_STATE_LOGGED_IN || GetMeetingState() != MEETING_STATE_IDLE || m_bRejoinFlag == 0) {
        return;
    }
    const DWORD now = Now();
    if (m_dwRejoinTick == 0) {
        m_dwRejoinTick = now;
    }
    if (now - m_dwRejoinTick >= m_LayerTiming.rejoinMs) {
        RejoinLastMeeting();
    }
}

void CNUVROMeeting::LeaveMeetingForGood() {
    // Cleared before leaving, otherwise AutoRejoinStep would find the idle state and bring the
    // terminal back into the room.
    m_bRejoinFlag = 0;
    LeaveMeeting();
}

void CNUVROMeeting::OnServerReady() {
    CNUVROMonitor::OnServerReady();
    if (ReadAutoJoinMeeting()) {
        RejoinLastMeeting();
    }
}

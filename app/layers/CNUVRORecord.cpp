/*
 * Turns the wall's meeting state and layout into a timestamped recording file and keeps a marker
 * stream beside the media. StartRecord finds a folder, opens the recorder, creates the marker
 * stream, writes the first layout marker and only then lets the channel manager attach its
 * channels. StopRecord undoes this in reverse, so nothing still writes when the recorder closes.
 * The two marker methods pack their values into fixed records and share WriteMarker. The recorder
 * and marker stream pointers are the state: null means not recording, or recording without
 * markers.
 */
#include "app/layers/CNUVRORecord.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/NuvroMessages.h"
#include "app/wall/VideoLayoutManager.h"
#include "media/record/IAVMediaRecord.h"
#include "platform/Tick.h"
#include "platform/window/CWnd.h"

namespace {

// The recorder's file kind for a recording of the terminal.
constexpr uint32_t kRecordKind = 3;

// "<folder>/[Meeting]YYYY_MM_DD_hh_mm_ss.con"; when that file exists (a stop and a new start
// within one second) "_1", "_2", ... before ".con", so no recording overwrites another.
std::string MakeRecordPath(const std::string& folder, bool meeting, const std::tm& t) {
    char stem[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 in a meeting give
    // "Meeting2024_03_...".
    snprintf(stem, sizeof stem, "%s%d_%02d_%02d_%02d_%02d_%02d", meeting ? "Meeting" : "",
             t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::string base = folder + "/" + stem;
    std::string path = base + ".con";
    std::error_code ec;
    // The error_code overload does not throw; a failed check counts as "not there" and ends the
    // search with the current name.
    for (unsigned n = 1; std::filesystem::exists(path, ec); ++n) {
        path = base + "_" + std::to_string(n) + ".con";
    }
    return path;
}

}  // namespace

CNUVRORecord::CNUVRORecord() = default;

CNUVRORecord::~CNUVRORecord() {
    // The main window stops the recording at teardown; a layer destroyed without that still
    // completes the file.
    if (m_pRecord) {
        // Inside a destructor the virtual call resolves to this class's StopRecord, never to an
        // override further down.
        StopRecord();
    }
}

bool CNUVRORecord::StartRecord() {
    if (m_pRecord) {
        return true;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    char folder[kRecordFolderSize] = {};
    // An empty query must not be passed on, so the one-argument form is used unless a test has set
    // one.
    const bool found = m_SpaceQuery ? GetRecordFolder(folder, m_SpaceQuery) : GetRecordFolder(folder);
    if (!found) {
        fprintf(stderr, "Record: no record root with %llu MB free\n",
                static_cast<unsigned long long>(kRecordMinFreeMB));
        RepaintMainWindow();
        return false;
    }
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
        // Open below fails and reports it.
        fprintf(stderr, "Record: cannot create the record folder (errno %d)\n", errno);
    }
    const std::string path = MakeRecordPath(folder, GetMeetingState() == 2, local);

    IAVMediaRecord* record = nullptr;
    if (!CreateIAVMediaRecord(&record) || !record) {
        RepaintMainWindow();
        return false;
    }
    // The layer itself is not declared as a window, so the cast looks at the complete object;
    // without a CWnd part the recorder gets handle 0.
    CWnd* wnd = dynamic_cast<CWnd*>(this);
    // A file that cannot be created would otherwise show "<REC>" while nothing is written.
    if (!record->Open(path.c_str(), "", kRecordKind, wnd ? wnd->GetSafeHwnd() : 0, WM_RECORD_NOTIFY)) {
        fprintf(stderr, "Record: cannot create %s\n", path.c_str());
        // The recorder is not yet in m_pRecord, so StopRecord would not reach it and it has to be
        // closed here.
        record->Close();
        RepaintMainWindow();
        return false;
    }
    m_pRecord = record;
    m_strRecordPath = path;
    // A recording without its marker stream still goes on; the null pointer makes both marker
    // methods return early.
    if (!m_pRecord->CreateStream(RECORD_MARKER_STREAM, 0, 0, &m_pMarkerStream)) {
        m_pMarkerStream = nullptr;
    }
    WriteLayoutMarker();
    if (CAVManager* manager = GetAVManager()) {
        manager->StartRecord(m_pRecord);
    }
    RepaintMainWindow();
    return true;
}

void CNUVRORecord::StopRecord() {
    if (m_pMarkerStream) {
        m_pMarkerStream->Close();
        m_pMarkerStream = nullptr;
    }
    if (CAVManager* manager = GetAVManager()) {
        manager->StopRecord();
    }
    if (m_pRecord) {
        m_pRecord->Close();
        m_pRecord = nullptr;
    }
    m_strRecordPath.clear();
    RepaintMainWindow();
}

void CNUVRORecord::WriteLayoutMarker() {
    const int screen = GetMeetingScreen();
    if (screen < 0 || screen >= GetScreenCount() || !m_pMarkerStream) {
        return;
    }
    const VideoLayoutManager* manager = GetScreen(screen);
    if (!manager) {
        return;
    }
    const tag_VIDEO_WINDOWS_LAYOUT& layout = manager->GetLayout();
    const BYTE marker[RECORD_MARKER_SIZE] = {
        0,
        static_cast<BYTE>(layout.Type & 0xFF),
        static_cast<BYTE>(layout.Type >> 8),
        static_cast<BYTE>(layout.Number & 0xFF),
        static_cast<BYTE>(layout.Number >> 8),
        layout.PINP,
        static_cast<BYTE>(layout.Screen),
        static_cast<BYTE>(layout.Reserved & 0xFF),
        static_cast<BYTE>(layout.Reserved >> 8),
    };
    WriteMarker(marker);
}

void CNUVRORecord::WriteWindowMarker(int action, DWORD firstId, DWORD secondId, int screen, int cell) {
    if (!m_pMarkerStream) {
        return;
    }
    // The casts keep low bytes: firstId 0x11223344 is stored as 44 33 22 11, secondId 300 as 44,
    // and a screen or cell of -1 as 255.
    const BYTE marker[RECORD_MARKER_SIZE] = {
        1,
        static_cast<BYTE>(action),
        static_cast<BYTE>(firstId & 0xFF),
        static_cast<BYTE>(firstId >> 8),
        static_cast<BYTE>(firstId >> 16),
        static_cast<BYTE>(firstId >> 24),
        static_cast<BYTE>(secondId),
        static_cast<BYTE>(screen),
        static_cast<BYTE>(cell),
    };
    WriteMarker(marker);
}

// Uses the stream without a check, so callers must have tested m_pMarkerStream first.
void CNUVRORecord::WriteMarker(const BYTE (&marker)[RECORD_MARKER_SIZE]) {
    m_pMarkerStream->WriteFrame(marker, RECORD_MARKER_SIZE, RECORD_MARKER_PAYLOAD, 1, GetTickCount());
}

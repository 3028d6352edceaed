#pragma once
// The record layer, the top of the feature chain: one ".con" recording of what the terminal
// receives and sends. It opens the recorder, has the channel manager attach every channel's
// audio and video to it, and writes marker records on an annotation stream of its own (type
// 104, owner 0, channel 0) that describe the wall's layout and window changes, so that a
// player can rebuild the picture.
//
// Marker records, 9 bytes each, little-endian, one frame of payload type 100 and key 1 with
// the tick count as timestamp:
//   layout: u8 0, then the meeting screen's 8-byte layout record;
//   window: u8 1, u8 action, u32 window id, u8 sub (channel), u8 screen, u8 cell.
//
// UI thread only.

#include <string>

#include "app/layers/CNUVROBroadcast.h"
#include "media/record/RecordFolder.h"

class IAVMediaRecord;
class IAVMediaStream;

// Size of a marker record.
constexpr uint32_t RECORD_MARKER_SIZE = 9;
// The annotation stream's type and its records' payload type.
constexpr uint8_t RECORD_MARKER_STREAM = 104;
constexpr uint8_t RECORD_MARKER_PAYLOAD = 100;

class CNUVRORecord : public CNUVROBroadcast {
public:
    CNUVRORecord();
    ~CNUVRORecord() override;

    // Starts a recording into a new file of the record folder; nothing when one runs. False
    // when no recording runs afterwards (no folder with room, no recorder, the file cannot be
    // created). The main window is repainted in every case but the first.
    bool StartRecord() override;
    // Ends the recording (the file's header is completed) and repaints; with none running
    // it still detaches the channels and repaints.
    void StopRecord() override;
    bool IsRecording() override { return m_pRecord != nullptr; }
    // The meeting screen's layout, when that screen exists and a recording runs.
    virtual void WriteLayoutMarker();
    // A window change, when a recording runs.
    void WriteWindowMarker(int action, DWORD firstId, DWORD secondId, int screen, int cell) override;
    // The chain's last two slots; nothing uses them.
    virtual void ReservedRecordSlot1() {}
    virtual void ReservedRecordSlot2() {}

    // The file of the running recording; empty when none runs.
    const std::string& GetRecordPath() const { return m_strRecordPath; }
    // Tests: the free-space query of the record roots.
    void SetRecordSpaceQuery(RecordSpaceQuery query) { m_SpaceQuery = std::move(query); }

private:
    void WriteMarker(const BYTE (&marker)[RECORD_MARKER_SIZE]);
    // Owned; ends with its own Close. Null when not recording.
    IAVMediaRecord* m_pRecord = nullptr;
    // Owned by the recording; ends with its own Close. Null when not recording.
    IAVMediaStream* m_pMarkerStream = nullptr;
    std::string m_strRecordPath;
    RecordSpaceQuery m_SpaceQuery;
};

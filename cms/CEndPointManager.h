#pragma once
// The table of conference endpoints of the joined meeting room, by endpoint id. The meeting
// link adds and updates records from its receive path; the meeting layer and the dialogs look
// them up on the UI thread.
//
// Threads: any thread. Every walk, insert and removal holds the table lock. FindEndPoint
// returns a pointer into the table: a caller keeps it only for the current step on the UI
// thread, and a writer that copies into a found record holds GetEndPointLock around the copy.

#include <map>
#include <memory>

#include "cms/CMSH323Records.h"
#include "framework/runtime/ZRCritSec.h"

class CEndPointManager {
public:
    CEndPointManager();
    // The owning link empties the table first (ClearEndPoints).
    virtual ~CEndPointManager();
    CEndPointManager(const CEndPointManager&) = delete;
    CEndPointManager& operator=(const CEndPointManager&) = delete;

    // Overwrites the stored record of that ID with all 344 bytes, or stores a copy; true.
    // False only for a null record.
    bool SetEndPoint(const tag_H323_ENDPOINT_INFO* info);
    // The stored record itself, or null.
    tag_H323_ENDPOINT_INFO* FindEndPoint(DWORD id);
    // In ascending id order, the first record whose Name or Address contains text
    // (case-sensitive) is copied to out. False for a null text or out, or when none matches.
    // The fields are searched only up to their own size.
    bool FindEndPointByName(const char* text, tag_H323_ENDPOINT_INFO* out);
    // Frees that record; nothing when absent.
    void RemoveEndPoint(DWORD id);
    void ClearEndPoints();
    size_t GetEndPointCount();

    // Held around a copy into a record found with FindEndPoint.
    ZRCritSec& GetEndPointLock() { return m_csEndPoints; }

private:
    ZRCritSec m_csEndPoints;
    std::map<DWORD, std::unique_ptr<tag_H323_ENDPOINT_INFO>> m_EndPoints;
    size_t m_nEndPoints = 0;
};

/*
 * Turns a wall cell into a dialog title in two steps. CellTitleSource reads the cell's kind and
 * ids and looks up the name; BuildCellDialogTitle then formats that plain record without touching
 * the cell or the session. A missing session leaves the name empty, but the number is still set
 * for the kinds that show one.
 */
#include "ui/dialogs/CellDialogTitle.h"

#include <cstdio>

#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CCMSSessionMgr.h"
#include "cms/CMSTypes.h"
#include "libs/uxora/Language.h"

namespace {

constexpr size_t kTitleMax = 255;

// Null becomes an empty string, so the label and name lookups below need no check of their own.
std::string Bounded(const char* text, size_t max) {
    if (text == nullptr) return {};
    std::string s(text);
    return s.size() > max ? s.substr(0, max) : s;
}

}  // namespace

tag_CELL_TITLE_SOURCE CellTitleSource(const VideoLayoutWindow* cell, CCMSSessionMgr* session) {
    tag_CELL_TITLE_SOURCE s;
    if (cell == nullptr) return s;
    s.kind = cell->GetKind();
    const int second = static_cast<int>(cell->GetSecondId());
    switch (s.kind) {
    case VWK_DEVICE:
        if (session != nullptr) s.name = Bounded(session->GetChannelLabel(cell->GetChannelId()), kTitleMax);
        s.number = second + 1;
        break;
    case VWK_LOCAL:
        s.name = Bounded(g_szUserName, sizeof(g_szUserName));
        s.number = second + 1;
        break;
    case VWK_USER:
        if (session != nullptr) s.name = Bounded(session->GetUserName(cell->GetFirstId()), kTitleMax);
        s.number = second + 1;
        break;
    case VWK_MEETING:
        if (session != nullptr) {
            if (const tag_MEETING_AV_CHANNEL* ch = session->GetAVChannel(second)) {
                // strnlen stops at 31 bytes, so the copy ends there even when no NUL comes
                // earlier.
                s.name = std::string(ch->Name, strnlen(ch->Name, 31));
            }
        }
        break;
    case VWK_GATEWAY:
        if (session != nullptr) {
            if (const tag_H323_ENDPOINT_INFO* ep = session->FindH323Endpoint(cell->GetFirstId())) {
                s.name = std::string(ep->Name, strnlen(ep->Name, sizeof(ep->Name)));
            }
        }
        // Kept zero-based, unlike the cameras above: second id 0 gives "name(channel0)", while a
        // user's camera 0 is shown as 1.
        s.number = second;
        break;
    default:
        break;
    }
    return s;
}

std::string BuildCellDialogTitle(const char* key, const tag_CELL_TITLE_SOURCE& source) {
    char title[kTitleMax + 1] = {};
    switch (source.kind) {
    case VWK_DEVICE:
    case VWK_LOCAL:
    case VWK_USER:
        return Bounded(FormatLanguageString("NUVRO", key, "sd", source.name.c_str(), source.number).c_str(), kTitleMax);
    case VWK_MEETING:
        return source.name;
    case VWK_GATEWAY:
        std::snprintf(title, sizeof(title), "%s(channel%d)", source.name.c_str(), source.number);
        return title;
    default:
        return GetLanguageString("NUVRO", "window_no_video");
    }
}

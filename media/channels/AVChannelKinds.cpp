/*
 * Maps a channel type to the function that makes such a channel, through a fixed table searched
 * from the top. Rows are never added or removed; only a row's constructor pointer is swapped,
 * atomically.
 */
#include "media/channels/AVChannelKinds.h"

#include <atomic>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CDeviceChannel.h"
#include "media/channels/CDeviceTalkChannel.h"
#include "media/channels/CMeetingChannel.h"
#include "media/channels/CMyChannel.h"
#include "media/channels/CUserChannel.h"
#include "media/channels/CZJTSession.h"

namespace {

struct KindRow {
    DWORD type;
    std::atomic<AVChannelConstructor> constructor;
};

// One row per kind, each filled by the work that builds that kind.
KindRow g_kinds[] = {
    {AV_CHANNEL_DEVICE, &NewDeviceChannel},
    {AV_CHANNEL_USER, &NewUserChannel},
    {AV_CHANNEL_MY, &NewMyChannel},
    {AV_CHANNEL_ZJT, &CreateZJTSession},
    {AV_CHANNEL_MEETING, &CMeetingChannel::Create},
    {AV_CHANNEL_DEVICE_TALK, &CreateDeviceTalkChannel},
};

KindRow* FindRow(DWORD type) {
    for (KindRow& row : g_kinds) {
        if (row.type == type) return &row;
    }
    // Both accessors turn this into a null constructor, so their callers cannot tell an unknown
    // type from an empty row.
    return nullptr;
}

}  // namespace

AVChannelConstructor GetAVChannelConstructor(DWORD type) {
    KindRow* row = FindRow(type);
    return row ? row->constructor.load() : nullptr;
}

AVChannelConstructor SetAVChannelConstructor(DWORD type, AVChannelConstructor constructor) {
    KindRow* row = FindRow(type);
    // The exchange stores and fetches in one step, so a caller can put the returned constructor
    // back later.
    return row ? row->constructor.exchange(constructor) : nullptr;
}

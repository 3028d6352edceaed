#pragma once
// The relay entries a receive source works through, built from the records the management
// server delivers and the terminal's own two relay blocks. Plain functions over the records,
// shared by the device, user and device talk channels.
//
// A relay is "shared" with the terminal when its id is non-zero and equals the id of one of
// the terminal's own blocks: two unset relays (id 0) are never the same relay. Address texts
// are copied bounded: at most 29 characters of a slot, always NUL-terminated, so a slot
// without a terminator never runs into the next field.
//
// Threads: any; no state.

#include <cstdint>

#include "cms/CMSRelayRecords.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/relay/RelayRecords.h"

// One relay as the builder reads it: its id, its four address slots and its port.
struct RelayListRelay {
    DWORD id = 0;
    const char (*address)[30] = nullptr;
    uint16_t port = 0;
};

RelayListRelay RelayOf(const tag_VTDU_ADDRESS& relay);
RelayListRelay RelayOf(const tag_VTDU_INFO& relay);

// The one entry for a stream the relays first and second hold. first shared -> B = first;
// else second shared -> B = second; else directOnly -> B = first; else the cascade: A = first
// (which has the stream), B = own1 (the terminal's relay, which pulls it from A).
tag_RELAY_SERVER BuildRelayEntry(const RelayListRelay& first, const RelayListRelay& second,
                                 bool directOnly, const tag_VTDU_INFO& own1,
                                 const tag_VTDU_INFO& own2);

// The list of a device channel: a direct entry to the device when DirectOnly is 0 and it has
// a port, then the relay entry (DirectOnly 1 takes the device's first relay as it is).
// Returns the number of entries written (1 or 2).
int BuildDeviceRelayList(const tag_DEVICE_CHANNEL_INFO& info, const tag_VTDU_INFO& own1,
                         const tag_VTDU_INFO& own2, tag_RELAY_SERVER out[2]);

// The one entry of a user channel: the peer's two blocks against the terminal's.
tag_RELAY_SERVER BuildUserRelayEntry(const tag_VTDU_INFO& peer1, const tag_VTDU_INFO& peer2,
                                     const tag_VTDU_INFO& own1, const tag_VTDU_INFO& own2);

// Copies a 348-byte media address record (a user or local capture channel's Init record);
// false for another size or a null record.
bool ReadMediaAddressRecord(const void* info, int size, tag_MEDIA_ADDRESS_INFO* out);

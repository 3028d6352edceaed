/*
 * Turns relay records into entries with an A side and a B side. Both RelayOf overloads reduce
 * their record to one common view, so device and user channels share the same choice in
 * BuildRelayEntry. The view borrows the record's address slots, and the record must therefore
 * outlive it. Entries start zeroed, and side A is filled only in the cascade.
 */
#include "media/channels/RelayList.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kSlotText = RELAY_ADDRESS_SIZE - 1;

void CopySlots(char (*to)[RELAY_ADDRESS_SIZE], const char (*from)[30]) {
    for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
        // Zeroing first supplies the terminator and leaves all slots empty when there is no
        // source.
        memset(to[i], 0, RELAY_ADDRESS_SIZE);
        if (!from) continue;
        const size_t n = strnlen(from[i], kSlotText);
        memcpy(to[i], from[i], n);
    }
}

bool IsShared(DWORD id, const tag_VTDU_INFO& own1, const tag_VTDU_INFO& own2) {
    return id != 0 && (id == own1.ID || id == own2.ID);
}

void SetSideB(tag_RELAY_SERVER* entry, const RelayListRelay& relay) {
    CopySlots(entry->AddressB, relay.address);
    entry->PortB = relay.port;
}

}  // namespace

RelayListRelay RelayOf(const tag_VTDU_ADDRESS& relay) {
    return {relay.ID, relay.Address, static_cast<uint16_t>(relay.Port & 0xFFFF)};
}

RelayListRelay RelayOf(const tag_VTDU_INFO& relay) {
    return {relay.ID, relay.Address, relay.Port};
}

tag_RELAY_SERVER BuildRelayEntry(const RelayListRelay& first, const RelayListRelay& second,
                                 bool directOnly, const tag_VTDU_INFO& own1,
                                 const tag_VTDU_INFO& own2) {
    tag_RELAY_SERVER entry{};
    // The order decides: with own ids 5 and 9, first 7 and second 9 give B = second and an empty
    // A. With second 8 instead and directOnly false, A is relay 7 and B is own1.
    if (IsShared(first.id, own1, own2)) {
        SetSideB(&entry, first);
    } else if (IsShared(second.id, own1, own2)) {
        SetSideB(&entry, second);
    } else if (directOnly) {
        SetSideB(&entry, first);
    } else {
        CopySlots(entry.AddressA, first.address);
        entry.PortA = first.port;
        SetSideB(&entry, RelayOf(own1));
    }
    return entry;
}

int BuildDeviceRelayList(const tag_DEVICE_CHANNEL_INFO& info, const tag_VTDU_INFO& own1,
                         const tag_VTDU_INFO& own2, tag_RELAY_SERVER out[2]) {
    int count = 0;
    // A DirectOnly value other than 0 or 1 gets no direct entry here and no directOnly choice
    // below, so it can still end in the cascade.
    if (info.DirectOnly == 0 && info.DevicePort != 0) {
        tag_RELAY_SERVER& direct = out[count++];
        direct = tag_RELAY_SERVER{};
        for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
            const DWORD ip = info.DeviceIP[i];
            // An unset address stays an empty slot: "0.0.0.0" would reach this machine.
            if (ip == 0) continue;
            snprintf(direct.AddressB[i], RELAY_ADDRESS_SIZE, "%u.%u.%u.%u", (ip >> 24) & 0xFF,
                     (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
        }
        direct.PortB = static_cast<uint16_t>(info.DevicePort & 0xFFFF);
    }
    // Lands in out[1] behind a direct entry, otherwise in out[0].
    out[count++] = BuildRelayEntry(RelayOf(info.VTDU[0]), RelayOf(info.VTDU[1]),
                                   info.DirectOnly == 1, own1, own2);
    return count;
}

tag_RELAY_SERVER BuildUserRelayEntry(const tag_VTDU_INFO& peer1, const tag_VTDU_INFO& peer2,
                                     const tag_VTDU_INFO& own1, const tag_VTDU_INFO& own2) {
    return BuildRelayEntry(RelayOf(peer1), RelayOf(peer2), false, own1, own2);
}

bool ReadMediaAddressRecord(const void* info, int size, tag_MEDIA_ADDRESS_INFO* out) {
    // The size must match exactly; on false, out is left untouched.
    if (info == nullptr || out == nullptr ||
        size != static_cast<int>(sizeof(tag_MEDIA_ADDRESS_INFO))) {
        return false;
    }
    memcpy(out, info, sizeof(*out));
    return true;
}

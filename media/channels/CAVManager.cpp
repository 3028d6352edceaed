/*
 * Holds the factory pointer behind CreateAVManager and a base manager that keeps no channels, so
 * creating, finding and destroying one all answer null or false. ReleaseChannel reads a channel's
 * type, owner id and number and passes them to the virtual DestroyChannel, and Uninit calls the
 * virtual DestroyAllChannels before it forgets the owner, so an override of those two also serves
 * these callers.
 */
#include "media/channels/CAVManager.h"

#include <atomic>
#include <new>

namespace {
CAVManager* MakeDefaultManager() { return new (std::nothrow) CAVManager(); }

std::atomic<AVManagerFactory> g_avManagerFactory{&MakeDefaultManager};
}  // namespace

CAVManager* CreateAVManager() { return g_avManagerFactory.load()(); }

AVManagerFactory SetAVManagerFactory(AVManagerFactory factory) {
    // Swaps in one atomic step, so no other installation can slip between reading the old factory
    // and storing the new one. Null is replaced first because CreateAVManager calls the pointer
    // unchecked.
    return g_avManagerFactory.exchange(factory ? factory : &MakeDefaultManager);
}

CAVManager::CAVManager() = default;
CAVManager::~CAVManager() = default;

bool CAVManager::Init(CCMSMonitorMgr* owner) {
    m_pOwner = owner;
    return true;
}

void CAVManager::Uninit() {
    DestroyAllChannels();
    m_pOwner = nullptr;
}

IAVChannelBase* CAVManager::CreateChannel(DWORD /*type*/, DWORD /*mode*/, DWORD /*ownerId*/,
                                          DWORD /*channelNumber*/, HWND /*notifyWindow*/,
                                          HWND /*videoWindow*/, const void* /*info*/,
                                          int /*infoSize*/, IAVChannelBaseEvent* /*event*/) {
    return nullptr;
}

IAVChannelBase* CAVManager::FindChannel(DWORD /*type*/, DWORD /*ownerId*/,
                                        DWORD /*channelNumber*/) {
    return nullptr;
}

bool CAVManager::DestroyChannel(DWORD /*type*/, DWORD /*ownerId*/, DWORD /*channelNumber*/) {
    return false;
}

bool CAVManager::ReleaseChannel(IAVChannelBase* channel) {
    if (!channel) {
        return false;
    }
    return DestroyChannel(channel->GetChannelType(), channel->GetOwnerID(),
                          channel->GetChannelNumber());
}

void CAVManager::DestroyAllChannels() {}

void CAVManager::SetMeetingMute(BYTE on) { m_byMeetingMute = on; }

double CAVManager::GetSendBitrate() { return 0.0; }

double CAVManager::GetReceiveBitrate() { return 0.0; }

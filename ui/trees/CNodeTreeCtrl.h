#pragma once
// The device tree of the monitor tab: departments (areas) as a hierarchy, the devices of
// each area, the channels of each multi-channel device, and under relay stations their talk
// groups with the radio terminals of each. Children of an area or a device are asked for
// the first time the item is selected, once. Opens and closes channels (double click, Enter,
// menus, drags onto the video wall) and shows each channel's state as dots on its icon.
//
// Every add and lookup goes through indexes by id kept on every insert and delete, so a
// fill of tens of thousands of items stays linear; a status change only marks the tree for
// repainting, so a storm of them costs one paint per pass of the event loop, and a paint
// draws the visible rows only.
//
// UI thread only.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "ui/trees/CNavTreeCtrl.h"

struct tag_CMS_DEVICE_INFO;

// What an item of the device tree is.
enum NODE_ITEM_KIND : int {
    NIK_NONE = 0,
    NIK_AREA,
    NIK_DEVICE,               // multi-channel device (also a relay station, see below)
    NIK_SINGLE_DEVICE,        // single-channel device, standing for its first channel
    NIK_RELAY_STATION,
    NIK_CHANNEL,
    NIK_TALK_GROUP,
    NIK_RADIO_TERMINAL,
};

class CNodeTreeCtrl : public CNavTreeCtrl {
public:
    bool AddAreaItem(DWORD areaId, DWORD parentAreaId, const char* nameAnsi);
    bool AddDeviceItem(DWORD deviceId, DWORD areaId, const char* nameAnsi);
    // `type` is the channel record's Type byte.
    bool AddChannelItem(BYTE type, DWORD channelId, DWORD deviceId, DWORD channelNo,
                        const char* nameAnsi);
    bool AddRelayGroupItem(DWORD deviceId, DWORD talkGroupId);
    // A state of the id changed: the tree is repainted within kStatusRepaintMs, once for all
    // the changes of that time.
    void UpdateStatus(DWORD id);
    static constexpr int kStatusRepaintMs = 40;
    void SelectChannelItem(DWORD channelId);
    void SelectDeviceItem(DWORD deviceId);

    HTREEITEM FindAreaItem(DWORD id) const;
    HTREEITEM FindDeviceItem(DWORD id) const;
    HTREEITEM FindChannelItem(DWORD id) const;
    HTREEITEM FindTalkGroupItem(DWORD id) const;
    HTREEITEM FindRadioTerminalItem(DWORD id) const;
    DWORD GetTalkGroupStation(DWORD talkGroupId) const;
    DWORD GetRadioTerminalStation(DWORD terminalId) const;

    NODE_ITEM_KIND KindOf(HTREEITEM item) const;
    // The channel an item stands for: a channel's id, a single-channel device's first
    // channel; 0 otherwise.
    DWORD ChannelOf(HTREEITEM item);
    // Writes the drag record of the item into the share buffer; false when the item does not
    // drag (or the operator may not, in a meeting without managing it).
    bool FillDragData(HTREEITEM item);

    // Hides the base's: the indexes go with the items.
    BOOL DeleteAllItems();
    BOOL DestroyWindow() override;

    void OnItemSelected(HTREEITEM item) override;
    void OnItemActivate(HTREEITEM item) override;
    bool PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) override;
    void OnMenuCommand(UINT id, HTREEITEM item) override;
    void DrawItemState(const RECT& rect, HTREEITEM item, CDC* pDC, bool selected) override;
    bool CanDragItem(HTREEITEM item) override;

private:
    int ImageOf(HTREEITEM item) const;
    tag_CMS_DEVICE_INFO* Device(DWORD id) const;
    bool MayOpen();
    void ToggleChannel(DWORD channelId);
    void PrepareChannelMenu(CMenu* m, DWORD channelId);
    void ChannelCommand(UINT command, DWORD channelId);
    bool DeviceCommand(UINT command, DWORD deviceId);
    DWORD StationOf(HTREEITEM item) const;
    // Expands or collapses every area below the parent (the root for null), not the devices.
    void ExpandAreas(HTREEITEM parent, bool expand);
    void InsertIndexed(std::map<DWORD, HTREEITEM>& index, DWORD id, HTREEITEM item);

    std::map<DWORD, HTREEITEM> m_areas;
    std::map<DWORD, HTREEITEM> m_devices;
    std::map<DWORD, HTREEITEM> m_channels;   // channels and talk groups
    // Radio terminals may stand under several talk groups; in order of insertion.
    std::map<DWORD, std::vector<HTREEITEM>> m_terminals;
    // First channels of single-channel devices as the directory gave them; the directory
    // finds them by a walk of every channel, too slow for every painted row. Emptied
    // whenever a channel arrives.
    std::map<DWORD, DWORD> m_firstChannel;
    // Areas (kind 0) and devices (kind 1) whose children were asked for since the tree was
    // last emptied: a click, a second click and a double click on the same empty item ask
    // once.
    std::set<std::pair<BYTE, DWORD>> m_askedChildren;
    bool m_bStatusRepaintQueued = false;
};

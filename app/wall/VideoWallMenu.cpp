/*
 * Builds the right-click menu of a wall cell in two stages: static tables describe four sub-menus,
 * and BuildCellMenu turns one of them into a model by applying rules to a CellMenuState. The model
 * is plain data, so the rules run without a real menu; ApplyCellMenu then writes it into one. The
 * same tables feed the template that RegisterVideoWindowMenu registers, which has to happen before
 * the menu is loaded. The order of kSubMenus ties the parts together, as the model refers to its
 * sub-menu by index.
 */
#include "app/wall/VideoWallMenu.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/wall/VideoWallTypes.h"
#include "platform/CodePage.h"
#include "platform/window/CMenu.h"

namespace {

constexpr UINT kSeparator = 0;
// A placeholder in the tables, never a command: ItemsOf replaces it by an entry with children and
// id 0. No real command may have this value.
constexpr UINT kBufferPopup = 1;  // the "播放缓冲" sub-menu of the remote sub-menu

struct TemplateEntry {
    UINT id;
    const char* text;  // UTF-8
};
// A group of entries; the groups of a sub-menu stand apart by separators.
using Group = std::initializer_list<TemplateEntry>;

// SubMenuTemplate keeps pointers to these lists. That works because they are namespace-scope
// objects whose elements live as long as the program; a list local to a function would leave the
// pointer dangling.
const Group kLayoutGroup = {{IDM_CELL_LAYOUT_SETTING, "画面设置"}};
const Group kPictureGroup = {{IDM_CELL_MUTE, "静音"}, {IDM_CELL_MAXIMIZE, "全屏"}, {IDM_CELL_SNAPSHOT, "抓拍"}};
const Group kViewGroup = {{IDM_CELL_TITLE, "显示标题"}, {IDM_CELL_STREAM_LOG, "网络信息"}};
const Group kDialogGroup = {{IDM_CELL_PTZ, "云台控制"}, {IDM_CELL_CHANNEL_CONTROL, "通道控制"}, {IDM_CELL_MOVE_TO, "移动到..."}};
const Group kScreenGroup = {{IDM_CELL_ONE_SCREEN, "单屏显示"}, {IDM_CELL_OWN_DISPLAY, "显示到物理屏幕"}};
const Group kJoinScreenGroup = {{IDM_CELL_ONE_SCREEN, "单屏显示"}, {IDM_CELL_OWN_DISPLAY, "显示到物理屏幕"},
                                {IDM_CELL_FULLSCREEN_JOIN, "全屏拼接"}};
const Group kCloseGroup = {{IDM_CELL_CLOSE, "关闭"}};
const Group kSettingGroup = {{IDM_CELL_VIDEO_SETTING, "视频设置"}, {IDM_CELL_AUDIO_SETTING, "音频设置"}};
const Group kOwnSettingGroup = {{IDM_CELL_VIDEO_SETTING, "视频设置"}, {IDM_CELL_AUDIO_SETTING, "音频设置"},
                                {IDM_CELL_VIDEO_ADJUST, "视频调整"}, {IDM_CELL_VIDEO_INPUT, "视频输入"},
                                {IDM_CELL_VIDEO_FLIP, "视频颠倒"}};
const Group kReceiveGroup = {{IDM_CELL_SPEAK, "用户发言"}, {IDM_CELL_RECEIVE_VIDEO, "接收视频"},
                             {kBufferPopup, "播放缓冲"}, {IDM_CELL_VOLUME, "音量调节"}};
const Group kBuffer = {{IDM_CELL_DELAY_10, "10毫秒"},   {IDM_CELL_DELAY_100, "100毫秒"}, {IDM_CELL_DELAY_200, "200毫秒"},
                       {IDM_CELL_DELAY_300, "300毫秒"}, {IDM_CELL_DELAY_500, "500毫秒"}, {IDM_CELL_DELAY_1000, "1秒"}};
const Group kPttGroup = {{IDM_CELL_PTT_REQUEST, "PTT请求"}, {IDM_CELL_PTT_END, "PTT结束"}};
const Group kStationGroup = {{IDM_CELL_HANG_UP, "挂机"}, {IDM_CELL_REREGISTER, "重新注册"}};
const Group kStationLayoutGroup = {{IDM_CELL_LAYOUT_SETTING, "画面设置"}, {IDM_CELL_ONE_SCREEN, "单屏显示"},
                                   {IDM_CELL_OWN_DISPLAY, "显示到物理屏幕"}};

struct SubMenuTemplate {
    const char* title;
    std::vector<const Group*> groups;
};

// The position is a contract: SubMenuOf returns these indexes, and BuildCellMenu tests for 2, the
// remote sub-menu. Insert or move a row only together with both.
const SubMenuTemplate kSubMenus[] = {
    {"空窗口", {&kLayoutGroup, &kScreenGroup}},
    {"我的视频", {&kPictureGroup, &kOwnSettingGroup, &kViewGroup, &kDialogGroup, &kJoinScreenGroup, &kCloseGroup}},
    {"远端视频",
     {&kPictureGroup, &kReceiveGroup, &kSettingGroup, &kViewGroup, &kDialogGroup, &kJoinScreenGroup, &kCloseGroup}},
    {"空窗口", {&kPttGroup, &kStationGroup, &kStationLayoutGroup, &kCloseGroup}},
};

std::vector<CellMenuItem> ItemsOf(const Group& group) {
    std::vector<CellMenuItem> items;
    for (const TemplateEntry& entry : group) {
        CellMenuItem item;
        // The popup entry shares id 0 with separators. What tells them apart is that a separator
        // has no children, so code that looks for separators must test both.
        item.id = entry.id == kBufferPopup ? 0 : entry.id;
        item.label = AnsiLiteral(entry.text);
        // Goes one level deep, since kBuffer holds no placeholder itself.
        if (entry.id == kBufferPopup) item.children = ItemsOf(kBuffer);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<CellMenuItem> ItemsOf(const SubMenuTemplate& sub) {
    std::vector<CellMenuItem> items;
    for (const Group* group : sub.groups) {
        // Added before every group but the first, so the list neither starts nor ends with a
        // separator.
        if (!items.empty()) items.emplace_back();  // a separator
        for (CellMenuItem& item : ItemsOf(*group)) items.push_back(std::move(item));
    }
    return items;
}

// Children are tested before the id, because a popup also has id 0 and would otherwise turn into a
// separator. Each nested menu is filled first and then handed over to its parent, which takes
// ownership.
void AppendItems(CMenu& menu, const std::vector<CellMenuItem>& items) {
    for (const CellMenuItem& item : items) {
        if (!item.children.empty()) {
            auto sub = std::make_unique<CMenu>();
            sub->CreatePopupMenu();
            AppendItems(*sub, item.children);
            menu.AppendPopup(item.label.c_str(), std::move(sub));
        } else if (item.id == kSeparator) {
            menu.AppendMenu(MF_SEPARATOR);
        } else {
            UINT flags = MF_STRING;
            if (!item.enabled) flags |= MF_GRAYED;
            if (item.checked) flags |= MF_CHECKED;
            menu.AppendMenu(flags, item.id, item.label.c_str());
        }
    }
}

// Produces the unedited bar with all entries. OnContextMenu replaces the content of the one
// sub-menu it shows through ApplyCellMenu.
void BuildBar(CMenu& bar) {
    for (const SubMenuTemplate& sub : kSubMenus) {
        auto menu = std::make_unique<CMenu>();
        menu->CreatePopupMenu();
        AppendItems(*menu, ItemsOf(sub));
        bar.AppendPopup(AnsiLiteral(sub.title), std::move(menu));
    }
}

// Searches depth first, so the delay entries inside the buffer popup are found too. Id 0 matches
// nothing, which protects separators and popups from edits. The pointer holds only until the list
// is changed.
CellMenuItem* FindIn(std::vector<CellMenuItem>& items, UINT id) {
    for (CellMenuItem& item : items) {
        if (item.id == id && id != kSeparator) return &item;
        if (CellMenuItem* found = FindIn(item.children, id)) return found;
    }
    return nullptr;
}

// The edits the rules make, by command id; an id the sub-menu lacks is left alone.
class Editor {
public:
    // Keeps a reference, so edits land directly in the caller's list, which must outlive the
    // editor.
    explicit Editor(std::vector<CellMenuItem>& items) : m_items(items) {}
    void Enable(UINT id, bool on) {
        if (CellMenuItem* item = FindIn(m_items, id)) item->enabled = on;
    }
    void Disable(std::initializer_list<UINT> ids) {
        for (UINT id : ids) Enable(id, false);
    }
    void Check(UINT id, bool on) {
        if (CellMenuItem* item = FindIn(m_items, id)) item->checked = on;
    }
    void Label(UINT id, const std::string& text) {
        if (CellMenuItem* item = FindIn(m_items, id)) item->label = text;
    }
    void Remove(std::initializer_list<UINT> ids) {
        for (UINT id : ids) {
            // Works on the top level only; entries inside a popup are not removed.
            m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                         [id](const CellMenuItem& i) { return i.id == id && id != kSeparator; }),
                          m_items.end());
        }
    }
    // Separators left at the ends or next to each other by removals go too.
    void TidySeparators() {
        // A separator is dropped if nothing or another separator precedes it, and the loop after
        // this one strips those at the end. With "|" for a separator, the list | A | | B | becomes
        // A | B.
        std::vector<CellMenuItem> kept;
        for (CellMenuItem& item : m_items) {
            const bool separator = item.id == kSeparator && item.children.empty();
            if (separator && (kept.empty() || (kept.back().id == kSeparator && kept.back().children.empty()))) continue;
            kept.push_back(std::move(item));
        }
        while (!kept.empty() && kept.back().id == kSeparator && kept.back().children.empty()) kept.pop_back();
        m_items = std::move(kept);
    }

private:
    std::vector<CellMenuItem>& m_items;
};

// Maps the cell's kind to its row in kSubMenus. Kinds without a menu give -1, on which
// BuildCellMenu stops.
int SubMenuOf(int kind) {
    switch (kind) {
    case VWK_NONE: return 0;
    case VWK_LOCAL: return 1;
    case VWK_DEVICE: case VWK_USER: case VWK_MEETING: case VWK_GATEWAY: return 2;
    case VWK_RELAY_STATION: return 3;
    default: return -1;
    }
}

}  // namespace

int CellMenuDelayOf(UINT command) {
    switch (command) {
    case IDM_CELL_DELAY_10: return 10;
    case IDM_CELL_DELAY_100: return 100;
    case IDM_CELL_DELAY_200: return 200;
    case IDM_CELL_DELAY_300: return 300;
    case IDM_CELL_DELAY_500: return 500;
    case IDM_CELL_DELAY_1000: return 1000;
    default: return 0;
    }
}

// Picks the smallest step that is not below the delay, so values set elsewhere also get a mark:
// 150 marks the 200 entry, and anything above 500 marks the 1000 entry.
UINT CellMenuDelayItem(int delayMs) {
    if (delayMs < 11) return IDM_CELL_DELAY_10;
    if (delayMs < 101) return IDM_CELL_DELAY_100;
    if (delayMs < 201) return IDM_CELL_DELAY_200;
    if (delayMs < 301) return IDM_CELL_DELAY_300;
    if (delayMs < 501) return IDM_CELL_DELAY_500;
    return IDM_CELL_DELAY_1000;
}

const CellMenuItem* CellMenuModel::Find(UINT id) const {
    // The cast only lets the const lookup share FindIn, which changes nothing; the result is const
    // again for the caller.
    return FindIn(const_cast<std::vector<CellMenuItem>&>(items), id);
}

// Depends on the state alone. The early returns leave show unset, so the caller opens no menu.
// After them the steps run in a fixed order: copy the template, set marks, disable or remove
// entries, tidy the separators.
CellMenuModel BuildCellMenu(const CellMenuState& s) {
    CellMenuModel model;
    // Roles 3 and 4 count as manager, and only during a meeting.
    const bool manager = s.inMeeting && (s.ownRole == 3 || s.ownRole == 4);
    if (s.remoteControl || s.kind == VWK_WHITEBOARD) return model;
    // An empty cell offers layout and screen commands only, which in a meeting are left to the
    // manager.
    if (s.kind == VWK_NONE && s.inMeeting && !manager) return model;
    const int sub = SubMenuOf(s.kind);
    if (sub < 0) return model;
    // For a manager the user's entries act on the member's record, so a cell without one, or with
    // a channel above 7, gets no menu.
    if (manager && s.kind == VWK_USER && (!s.memberRecord || s.secondId > 7)) return model;
    if (manager && s.kind == VWK_MEETING && !s.avChannelRecord) return model;

    model.subMenu = sub;
    model.items = ItemsOf(kSubMenus[sub]);
    Editor e(model.items);

    // Check marks.
    e.Check(IDM_CELL_MUTE, s.hasChannel && s.muted);
    e.Check(IDM_CELL_MAXIMIZE, s.maximized);
    e.Check(IDM_CELL_TITLE, s.titleShown);
    e.Check(IDM_CELL_STREAM_LOG, s.streamLogVisible);
    e.Check(IDM_CELL_PTZ, s.ptzOpen);
    e.Check(IDM_CELL_CHANNEL_CONTROL, s.channelControlOpen);
    e.Check(IDM_CELL_MOVE_TO, s.moveToOpen);
    if (sub == 2) e.Check(CellMenuDelayItem(s.receiveDelay), true);

    // Enable rules.
    const bool ownCamera = s.kind == VWK_LOCAL;
    // Used outside meetings and also for a manager's own, device, station and empty cells, where
    // there is no meeting member to give the floor to.
    auto outsideRule = [&] {
        e.Disable({IDM_CELL_SPEAK});
        if (!ownCamera) e.Disable({IDM_CELL_VIDEO_SETTING, IDM_CELL_AUDIO_SETTING});
    };
    if (!s.inMeeting) {
        outsideRule();
    } else if (!manager) {
        // An ordinary participant may not rearrange, mute, enlarge or close cells during a
        // meeting.
        e.Disable({IDM_CELL_MOVE_TO, IDM_CELL_MUTE, IDM_CELL_MAXIMIZE, IDM_CELL_CLOSE, IDM_CELL_SPEAK});
        if (!ownCamera) e.Disable({IDM_CELL_VIDEO_SETTING, IDM_CELL_AUDIO_SETTING});
        // Bit 0 of the user's own permissions decides on PTZ control: permissions 2 disable the
        // entry, permissions 3 leave it enabled.
        if ((s.ownPermissions & 1) == 0) e.Disable({IDM_CELL_PTZ});
    } else if (s.kind == VWK_USER) {
        e.Check(IDM_CELL_SPEAK, s.memberAudioOn);
    } else if (s.kind == VWK_MEETING) {
        e.Check(IDM_CELL_SPEAK, s.avChannelAudioOn);
        e.Remove({IDM_CELL_SPEAK, IDM_CELL_AUDIO_SETTING});
    } else if (s.kind == VWK_GATEWAY) {
        e.Remove({IDM_CELL_SPEAK, IDM_CELL_AUDIO_SETTING, IDM_CELL_VIDEO_SETTING});
    } else {
        outsideRule();
    }
    if (s.kind != VWK_LOCAL && s.kind != VWK_USER && s.kind != VWK_MEETING && s.kind != VWK_GATEWAY) {
        e.Disable({IDM_CELL_VIDEO_SETTING, IDM_CELL_AUDIO_SETTING});
    }
    if (s.kind == VWK_MEETING || s.kind == VWK_GATEWAY) e.Remove({IDM_CELL_PTZ});

    // The one-screen entry names the mode it switches to.
    if (s.showInOneScreen == 0 && !s.oneScreenText.empty()) e.Label(IDM_CELL_ONE_SCREEN, s.oneScreenText);

    // A screen moves to its own display only while none of its cells shows anything.
    const bool displayOfItsOwn = s.screen >= 1 && s.screen < s.displays;
    if (!displayOfItsOwn || !s.hasManager || s.screenHasContent) {
        e.Enable(IDM_CELL_OWN_DISPLAY, false);
    } else {
        e.Check(IDM_CELL_OWN_DISPLAY, s.screenOnOwnDisplay);
    }

    // Joining needs at least two displays and a channel to show.
    if (s.displays < 2 || !s.hasChannel) {
        e.Enable(IDM_CELL_FULLSCREEN_JOIN, false);
    } else {
        e.Check(IDM_CELL_FULLSCREEN_JOIN, s.fullScreenJoin);
    }
    if (!s.hasChannel) {
        e.Enable(IDM_CELL_RECEIVE_VIDEO, false);
    } else {
        e.Check(IDM_CELL_RECEIVE_VIDEO, s.receiveVideo);
    }

    if (s.kind == VWK_MEETING) {
        e.Check(IDM_CELL_VIDEO_SETTING, s.meetingChannelManagerOpen);
        if (!manager) e.Enable(IDM_CELL_VIDEO_SETTING, false);
    }

    // A station that is in no call has nothing to talk over: no PTT entries, no hang-up.
    if (s.kind == VWK_RELAY_STATION && s.hasChannel && s.stationStatus && s.stationGroup == 0 &&
        s.stationPeer == 0) {
        e.Enable(IDM_CELL_HANG_UP, false);
        // The three items are the two PTT entries and the separator after them. This counts on
        // kPttGroup being first in the station's sub-menu and on no earlier rule having removed an
        // entry there; changing that group means changing the count.
        model.items.erase(model.items.begin(), model.items.begin() + std::min<size_t>(3, model.items.size()));
    }

    // RunMenuCommand makes the same test and starts remote control instead of toggling the PTZ
    // bar, so the two conditions must stay alike.
    if (s.kind == VWK_USER && s.secondId == 7) e.Label(IDM_CELL_PTZ, AnsiLiteral("远程控制"));

    // Runs after the last removal, since every one of them can leave separators at an end or side
    // by side.
    e.TidySeparators();
    model.show = true;
    return model;
}

// Empties the sub-menu by deleting position 0 until nothing is left, as the remaining entries move
// up each time, and then fills it from the model. A null sub-menu is ignored.
void ApplyCellMenu(CMenu* sub, const CellMenuModel& model) {
    if (!sub) return;
    while (sub->GetMenuItemCount() > 0) sub->DeleteMenu(0, MF_BYPOSITION);
    AppendItems(*sub, model.items);
}

void RegisterVideoWindowMenu() {
    static std::once_flag once;
    // Called at every right click, but the template is registered at the first one only.
    std::call_once(once, [] { RegisterMenuTemplate(IDR_VIDEO_WINDOW_MENU, &BuildBar); });
}

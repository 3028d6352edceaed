/*
 * Describes the context menus as tables of command ids and texts, and registers one builder
 * function for each menu id. A builder appends its popups to a menu bar in a fixed order, and that
 * order is the sub-menu index by which the rest of the program picks a popup. Texts come either
 * from the language table by key or from fixed UTF-8 strings converted to ANSI. LoadTreeMenu is
 * the way in and accepts just the ids registered here.
 */
#include "ui/trees/TreeMenus.h"

#include <memory>

#include "libs/uxora/Language.h"
#include "platform/CodePage.h"
#include "platform/window/CMenu.h"

namespace {

struct MenuEntry {
    UINT id;  // 0: a separator
    const char* key;
};

// Builds one popup from a table and hands its ownership to the caller, which passes it on to
// AppendPopup. The order of the table is the order on screen.
std::unique_ptr<CMenu> Sub(std::initializer_list<MenuEntry> entries) {
    auto sub = std::make_unique<CMenu>();
    sub->CreatePopupMenu();
    for (const MenuEntry& e : entries) {
        // Tested before the key is used, so the null key of a {0, nullptr} entry never reaches
        // GetLanguageString.
        if (e.id == 0) {
            sub->AppendMenu(MF_SEPARATOR);
        } else {
            sub->AppendMenu(MF_STRING, e.id, GetLanguageString("NUVRO", e.key));
        }
    }
    return sub;
}

// Separators take up positions too: they stand at 4 and 8, which puts the invite entry at 9. Code
// that addresses entries by position rather than by id must count them.
void UserMenu(CMenu& bar) {
    bar.AppendPopup("", Sub({{ID_USER_VIDEO_CALL, "main_user_call"},
                             {ID_USER_VOICE_CALL, "main_user_audio"},
                             {ID_USER_DISPATCH_CALL, "tree_menu_dispatch_call"},
                             {ID_USER_MESSAGE, "tree_menu_message"},
                             {0, nullptr},
                             {ID_OPEN_VIDEO, "main_user_open"},
                             {ID_MUTE, "main_user_mute"},
                             {ID_USER_CONTROL, "main_user_control"},
                             {0, nullptr},
                             {ID_USER_INVITE, "tree_menu_invite"}}));
}

// The calls below must stay in the order of TREE_MENU_SUB: the first popup is TMS_AREA (0), the
// last TMS_SINGLE_CHANNEL_DEVICE (7). A popup inserted in between would shift the ones after it,
// and items would open the wrong menu.
void TreeMenu(CMenu& bar) {
    bar.AppendPopup("", Sub({{ID_EXPAND_ALL, "tree_menu_expand_all"},
                             {ID_COLLAPSE_ALL, "tree_menu_collapse_all"},
                             {ID_REFRESH, "tree_menu_refresh"}}));
    // ID_MUTE and ID_OPEN_VIDEO are reused here with device-wide meanings, so a command handler
    // needs the kind of the item as well as the id.
    bar.AppendPopup("", Sub({{ID_MAIN_STREAM, "tree_menu_open_all"},
                             {ID_CLOSE_ALL, "tree_menu_close_all"},
                             {ID_MUTE, "tree_menu_listen_all"},
                             {ID_OPEN_VIDEO, "tree_menu_mute_all"},
                             {0, nullptr},
                             {ID_DEVICE_TALK, "tree_menu_voice_talk"},
                             {ID_TRACK_LIVE, "tree_menu_track_live"},
                             {ID_TRACK_HISTORY, "tree_menu_track_history"},
                             {ID_DEVICE_RESTART, "tree_menu_restart"}}));
    // ID_CHANNEL_CONTROL (32793) borrows the text key of the user menu's ID_USER_CONTROL (32776),
    // yet the two remain separate commands.
    bar.AppendPopup("", Sub({{ID_MAIN_STREAM, "tree_menu_main_stream"},
                             {ID_SUB_STREAM, "tree_menu_sub_stream"},
                             {ID_MUTE, "tree_menu_listen"},
                             {ID_CHANNEL_BROADCAST, "tree_menu_broadcast"},
                             {ID_CHANNEL_CONTROL, "main_user_control"}}));
    // An empty popup that holds index 3. Without it the relay station's menu would move from 4 to
    // 3 and no longer match TMS_RELAY_STATION.
    bar.AppendPopup("", Sub({}));
    bar.AppendPopup("", Sub({{ID_STATION_OPEN, "tree_menu_station_open"},
                             {ID_STATION_HANG_UP, "tree_menu_hang_up"},
                             {ID_STATION_SHARE_MEETING, "tree_menu_share_meeting"},
                             {0, nullptr},
                             {ID_TRACK_LIVE, "tree_menu_track_live"},
                             {ID_TRACK_HISTORY, "tree_menu_track_history"},
                             {ID_DEVICE_RESTART, "tree_menu_restart"}}));
    bar.AppendPopup("", Sub({{ID_STATION_CALL, "tree_menu_talk_call"},
                             {ID_STATION_HANG_UP, "tree_menu_hang_up"},
                             {ID_STATION_TEXT, "tree_menu_text"},
                             {ID_STATION_ALARM, "tree_menu_alarm"},
                             {ID_CURRENT_GROUP, "tree_menu_current_group"}}));
    // Shares its call, hang-up and text ids with the talk group's popup above, so the selected
    // item decides whom they address.
    bar.AppendPopup("", Sub({{ID_STATION_CALL, "tree_menu_talk_call"},
                             {ID_STATION_HANG_UP, "tree_menu_hang_up"},
                             {ID_STATION_TEXT, "tree_menu_text"},
                             {ID_TERMINAL_STUN, "tree_menu_stun"},
                             {ID_TERMINAL_REVIVE, "tree_menu_revive"},
                             {0, nullptr},
                             {ID_TRACK_LIVE, "tree_menu_track_live"},
                             {ID_TRACK_HISTORY, "tree_menu_track_history"}}));
    // Joins the channel's five entries with the device's last four, since one tree item stands for
    // both. ID_MUTE therefore has the channel's meaning here, listening to one channel, and not
    // the device's.
    bar.AppendPopup("", Sub({{ID_MAIN_STREAM, "tree_menu_main_stream"},
                             {ID_SUB_STREAM, "tree_menu_sub_stream"},
                             {ID_MUTE, "tree_menu_listen"},
                             {ID_CHANNEL_BROADCAST, "tree_menu_broadcast"},
                             {ID_CHANNEL_CONTROL, "main_user_control"},
                             {0, nullptr},
                             {ID_DEVICE_TALK, "tree_menu_voice_talk"},
                             {ID_TRACK_LIVE, "tree_menu_track_live"},
                             {ID_TRACK_HISTORY, "tree_menu_track_history"},
                             {ID_DEVICE_RESTART, "tree_menu_restart"}}));
}

// Menu 3054 carries the system's own fixed texts (UTF-8 here, ANSI in the menu).
struct FixedEntry {
    UINT id;
    const char* textUtf8;
};

// The counterpart of Sub for fixed texts. It has no separator case, so its tables hold real
// commands only.
std::unique_ptr<CMenu> FixedSub(std::initializer_list<FixedEntry> entries) {
    auto sub = std::make_unique<CMenu>();
    sub->CreatePopupMenu();
    for (const FixedEntry& e : entries) {
        // The converted string is a temporary that lives until the AppendMenu call ends, which is
        // long enough for its c_str() pointer.
        sub->AppendMenu(MF_STRING, e.id, Utf8ToAnsiString(e.textUtf8).c_str());
    }
    return sub;
}

// Numeric ids in these tables can coincide with named ones: 32774 is ID_MUTE, 32775 is
// ID_OPEN_VIDEO and 32776 is ID_USER_CONTROL. Changing one of those constants would not change
// this menu.
void MeetingTreeMenu(CMenu& bar) {
    bar.AppendPopup(Utf8ToAnsiString("用户").c_str(),
                    FixedSub({{32775, "打开视频"},
                              {32774, "用户静音"},
                              {32796, "用户发言"},
                              {32799, "远程静音"},
                              {32800, "允许控制云台"},
                              {32797, "启动屏幕"},
                              {32801, "允许控制屏幕"},
                              {32776, "用户控制"},
                              {32798, "请出会议"}}));
    // Repeats four ids of the user popup, with 32776 under another text.
    bar.AppendPopup(Utf8ToAnsiString("通道").c_str(), FixedSub({{32775, "打开视频"},
                                                               {32774, "用户静音"},
                                                               {32796, "用户发言"},
                                                               {32776, "通道控制"}}));
    bar.AppendPopup(Utf8ToAnsiString("会议通道").c_str(),
                    FixedSub({{32808, "打开通道(主码流)"},
                              {32822, "打开通道(子码流)"},
                              {32809, "关闭通道"},
                              {32870, "开始远程录像"},
                              {32869, "停止远程录像"}}));
    bar.AppendPopup(Utf8ToAnsiString("H323网关").c_str(),
                    FixedSub({{32860, "呼叫\"H323终端\""},
                              {32813, "添加\"H323终端\"加入会议"},
                              {32821, "重新获取\"H323终端\""}}));
    bar.AppendPopup(Utf8ToAnsiString("H323终端").c_str(),
                    FixedSub({{32816, "呼叫"},
                              {32817, "挂断"},
                              {32853, "用户输入"},
                              {32818, "打开主流"},
                              {32854, "打开双流"},
                              {32855, "开始发送双流"},
                              {32856, "停止发送双流"},
                              {32820, "编辑"},
                              {32819, "删除"}}));
    // This refresh is 32868, a different command from ID_REFRESH (32871) in the tree menu.
    bar.AppendPopup(Utf8ToAnsiString("分组").c_str(), FixedSub({{32868, "刷新"}}));
}

// Two ids here have a second meaning in the tree menu: ID_GROUP_DELETE equals ID_TRACK_LIVE
// (32863) and ID_GROUP_CALL equals ID_TRACK_HISTORY (32864). A handler must know which menu was
// shown before it acts on either.
void GroupMenu(CMenu& bar) {
    bar.AppendPopup("", Sub({{ID_GROUP_CALL, "tree_menu_group_call"},
                             {ID_GROUP_EDIT, "tree_menu_group_edit"},
                             {ID_GROUP_DELETE, "tree_menu_group_delete"},
                             {0, nullptr},
                             {ID_GROUP_ADD, "tree_menu_group_add"}}));
}

// Nothing refers to these objects by name; constructing them is what ties each id to its builder.
// They share a source file with LoadTreeMenu, so a program that links that function gets them too.
const MenuTemplateRegistrar kGroupMenu(IDR_MENU_GROUP, GroupMenu);
const MenuTemplateRegistrar kUserMenu(IDR_MENU_USER, UserMenu);
const MenuTemplateRegistrar kMeetingTreeMenu(IDR_MENU_MEETING, MeetingTreeMenu);
const MenuTemplateRegistrar kTreeMenu(IDR_MENU_TREE, TreeMenu);

}  // namespace

bool LoadTreeMenu(CMenu& menu, UINT menuId) {
    // A new menu needs its id in this test as well as a registrar above. For an id outside the
    // list, such as 3055, the function returns before it touches the menu.
    if (menuId != IDR_MENU_USER && menuId != IDR_MENU_TREE && menuId != IDR_MENU_MEETING && menuId != IDR_MENU_GROUP) {
        return false;
    }
    return menu.LoadMenu(menuId) != 0;
}
